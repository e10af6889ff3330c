#include "platform/media/AssetWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/URLAsset.h"

namespace platform::media {

namespace {

ErrorPtr writerError(const std::string& message, ErrorPtr underlying = nullptr) {
  return makeAssetError(kAssetErrorUnknown, message, std::move(underlying));
}

using PacketPtr = AVPacketPtr;

}  // namespace

struct AssetWriter::Muxer {
  struct Pending {
    const AssetWriterInput* input;
    PacketPtr packet;
    AVRational timeBase;
  };

  ~Muxer() { close(); }

  void close() { closeQuickTimeOutput(context, fd); }

  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  AVFormatContext* context = nullptr;
  std::vector<std::pair<const AssetWriterInput*, AVStream*>> streams;
  std::deque<Pending> pending;
  bool headerWritten = false;
};

AssetWriter::AssetWriter(URL url, int fd) : url_(std::move(url)), muxer_(std::make_unique<Muxer>()) {
  muxer_->fd = fd;
  struct stat facts {};
  if (::fstat(fd, &facts) == 0) {
    muxer_->device = facts.st_dev;
    muxer_->inode = facts.st_ino;
  }
}

AssetWriter::~AssetWriter() = default;

std::shared_ptr<AssetWriter> AssetWriter::create(const URL& url, std::string_view fileType, ErrorPtr* error) {
  if (fileType != kFileTypeQuickTimeMovie || url.scheme() != "file") {
    if (error) *error = writerError("only QuickTime movie files can be written");
    return nullptr;
  }
  const int fd = ::open(url.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = writerError("can't create the movie file", Error::fromErrno(errno, url.path()));
    return nullptr;
  }
  return std::shared_ptr<AssetWriter>(new AssetWriter(url, fd));
}

bool AssetWriter::canAddInput(const AssetWriterInput& input) const {
  std::lock_guard lock(mutex_);
  if (status_ != AssetWriterStatus::Unknown) return false;
  for (const auto& present : inputs_) {
    if (present.get() == &input || present->mediaType() == input.mediaType()) return false;
  }
  return input.mediaType() == MediaType::Video || input.mediaType() == MediaType::Audio;
}

void AssetWriter::addInput(std::shared_ptr<AssetWriterInput> input) {
  if (!input || !canAddInput(*input)) return;
  input->attach(weak_from_this());
  std::lock_guard lock(mutex_);
  inputs_.push_back(std::move(input));
}

bool AssetWriter::startWriting() {
  std::vector<std::shared_ptr<AssetWriterInput>> inputs;
  {
    std::lock_guard lock(mutex_);
    if (status_ != AssetWriterStatus::Unknown) return false;
    muxer_->context = openQuickTimeOutput(&muxer_->fd);
    if (!muxer_->context) {
      failLocked(writerError("can't open the QuickTime muxer"));
      return false;
    }
    status_ = AssetWriterStatus::Writing;
    inputs = inputs_;
  }
  for (const auto& input : inputs) input->started();
  inputReady();
  return true;
}

void AssetWriter::startSessionAtSourceTime(Time time) {
  std::lock_guard lock(mutex_);
  if (time.isNumeric()) sessionStart_ = time;
}

Time AssetWriter::sessionStart() const {
  std::lock_guard lock(mutex_);
  return sessionStart_;
}

bool AssetWriter::isWriting() const {
  std::lock_guard lock(mutex_);
  return status_ == AssetWriterStatus::Writing;
}

std::shared_ptr<AssetWriterInput> AssetWriter::inputWithMediaType(MediaType type) const {
  std::lock_guard lock(mutex_);
  for (const auto& input : inputs_) {
    if (input->mediaType() == type) return input;
  }
  return nullptr;
}

AssetWriterStatus AssetWriter::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

ErrorPtr AssetWriter::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AssetWriter::failLocked(ErrorPtr error) {
  if (status_ == AssetWriterStatus::Failed || status_ == AssetWriterStatus::Cancelled || status_ == AssetWriterStatus::Completed) return;
  status_ = AssetWriterStatus::Failed;
  error_ = std::move(error);
  muxer_->pending.clear();
}

bool AssetWriter::writeHeaderLocked() {
  Muxer& m = *muxer_;
  // Video first, then audio, whatever order they were added or became known in.
  for (MediaType type : {MediaType::Video, MediaType::Audio}) {
    for (const auto& input : inputs_) {
      if (input->mediaType() != type || !input->knowsFormat()) continue;
      AVStream* stream = avformat_new_stream(m.context, nullptr);
      if (!stream || !input->describeStream(stream)) {
        failLocked(writerError("can't describe a track of the movie"));
        return false;
      }
      m.streams.emplace_back(input.get(), stream);
    }
  }
  // Every video track says its colours in a 'colr' atom, whatever its codec keeps in its stream.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+write_colr", 0);
  const int wrote = avformat_write_header(m.context, &options);
  av_dict_free(&options);
  if (wrote < 0) {
    failLocked(writerError("can't write the movie header: " + describeAVError(wrote)));
    return false;
  }
  m.headerWritten = true;
  while (!m.pending.empty()) {
    Muxer::Pending next = std::move(m.pending.front());
    m.pending.pop_front();
    for (const auto& [input, stream] : m.streams) {
      if (input != next.input) continue;
      av_packet_rescale_ts(next.packet.get(), next.timeBase, stream->time_base);
      next.packet->stream_index = stream->index;
      if (const int wrote = av_interleaved_write_frame(m.context, next.packet.get()); wrote < 0) {
        failLocked(writerError("can't write to the movie: " + describeAVError(wrote)));
        return false;
      }
    }
  }
  return true;
}

void AssetWriter::inputReady() {
  std::lock_guard lock(mutex_);
  if (status_ != AssetWriterStatus::Writing || muxer_->headerWritten) return;
  for (const auto& input : inputs_) {
    if (!input->knowsFormat() && !input->isFinished()) return;
  }
  writeHeaderLocked();
}

void AssetWriter::writePacket(const AssetWriterInput& input, void* rawPacket, int timeBaseNum, int timeBaseDen) {
  PacketPtr packet(static_cast<AVPacket*>(rawPacket));
  std::lock_guard lock(mutex_);
  if (status_ != AssetWriterStatus::Writing) return;
  Muxer& m = *muxer_;
  const AVRational timeBase{timeBaseNum, timeBaseDen};
  if (!m.headerWritten) {
    m.pending.push_back(Muxer::Pending{&input, std::move(packet), timeBase});
    return;
  }
  for (const auto& [owner, stream] : m.streams) {
    if (owner != &input) continue;
    av_packet_rescale_ts(packet.get(), timeBase, stream->time_base);
    packet->stream_index = stream->index;
    if (const int wrote = av_interleaved_write_frame(m.context, packet.get()); wrote < 0) {
      failLocked(writerError("can't write to the movie: " + describeAVError(wrote)));
    }
    return;
  }
}

void AssetWriter::finishWritingWithCompletionHandler(std::function<void()> handler) {
  {
    std::lock_guard lock(mutex_);
    if (finishing_ || status_ != AssetWriterStatus::Writing) {
      if (handler) DispatchQueue::global(QueuePriority::Default)->async(std::move(handler));
      return;
    }
    finishing_ = true;
  }
  auto self = shared_from_this();
  DispatchQueue::global(QueuePriority::Default)->async([self, handler = std::move(handler)] {
    std::vector<std::shared_ptr<AssetWriterInput>> inputs;
    {
      std::lock_guard lock(self->mutex_);
      inputs = self->inputs_;
    }
    for (const auto& input : inputs) {
      input->flush();
      input->markAsFinished();
    }
    {
      std::lock_guard lock(self->mutex_);
      Muxer& m = *self->muxer_;
      if (self->status_ == AssetWriterStatus::Writing && (m.headerWritten || self->writeHeaderLocked())) {
        if (const int wrote = av_write_trailer(m.context); wrote < 0) {
          self->failLocked(writerError("can't finish the movie: " + describeAVError(wrote)));
        } else if (self->status_ == AssetWriterStatus::Writing) {
          avio_flush(m.context->pb);
          if (m.context->pb->error < 0 || ::fsync(m.fd) != 0) {
            self->failLocked(writerError("can't write the movie file"));
          } else {
            self->status_ = AssetWriterStatus::Completed;
          }
        }
      }
      m.close();
    }
    if (handler) handler();
  });
}

void AssetWriter::cancelWriting() {
  std::lock_guard lock(mutex_);
  if (status_ == AssetWriterStatus::Completed || status_ == AssetWriterStatus::Cancelled) return;
  status_ = AssetWriterStatus::Cancelled;
  Muxer& m = *muxer_;
  m.pending.clear();
  m.close();
  // The unfinished file goes, if what is at the path is still the file made here.
  struct stat facts {};
  if (::lstat(url_.path().c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_dev == m.device &&
      facts.st_ino == m.inode) {
    ::unlink(url_.path().c_str());
  }
}

}  // namespace platform::media
