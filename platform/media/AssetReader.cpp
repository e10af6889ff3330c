/*
 * Demuxes one movie file for several track outputs that are drained independently. create() opens
 * the file and lists its tracks, addOutput() gives each wanted stream a queue, and startReading()
 * seeks and prepares the outputs. After that the outputs pull: nextPacket() reads the file forward
 * until the asked stream has a packet, parking packets of other streams in their queues. The
 * queues, the status and the error are guarded by mutex_, while cancelled_ is atomic so that it
 * can be set during a read.
 */
#include "platform/media/AssetReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <deque>
#include <map>

#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/URLAsset.h"

namespace platform::media {

namespace {

// Packets queued for one output that its consumer has not taken yet. An output that is never
// drained while others are (one track of a two-track file read alone) would otherwise hold the
// whole file in memory: past this many bytes it is failed instead.
constexpr size_t kMaxQueuedBytes = 64u << 20;

ErrorPtr readerError(int64_t code, const std::string& message) { return makeAssetError(code, message); }

// An unset or senseless rate becomes 0, which create() takes as a sign to try the other rate.
float rateOf(AVRational rate) { return rate.num > 0 && rate.den > 0 ? static_cast<float>(av_q2d(rate)) : 0.0f; }

using PacketPtr = AVPacketPtr;

}  // namespace

// Has no lock of its own: once reading has begun, its queues and endOfFile are touched under the
// reader's mutex_.
struct AssetReader::Demuxer {
  // bytes is the sum of the sizes of the packets held, and a finished queue holds none.
  struct Queue {
    std::deque<PacketPtr> packets;
    size_t bytes = 0;
    bool finished = false;  // its output wants nothing more
  };

  ~Demuxer() { avformat_close_input(&context); }

  AVFormatContext* context = nullptr;
  std::map<int, Queue> queues;  // by stream index, one per output
  bool endOfFile = false;
};

AssetReader::AssetReader() : demuxer_(std::make_unique<Demuxer>()) {
  timeRange_ = TimeRange::make(Time::zero(), Time::positiveInfinity());
}

// Defined here because destroying the unique_ptr needs the complete Demuxer, which the header only
// declares.
AssetReader::~AssetReader() = default;

std::shared_ptr<AssetReader> AssetReader::create(const URL& url, ErrorPtr* error) {
  // Returning through this also drops the reader once it exists, and its Demuxer then closes the
  // file.
  const auto fail = [&](const std::string& message) -> std::shared_ptr<AssetReader> {
    if (error) *error = readerError(kAssetErrorUnknown, message);
    return nullptr;
  };
  if (url.scheme() != "file") return fail("only files can be read");
  const AVInputFormat* mov = av_find_input_format("mov");
  if (!mov) return fail("no QuickTime demuxer");

  std::shared_ptr<AssetReader> reader(new AssetReader());
  AVDictionary* options = nullptr;
  // Nothing the file names may be opened besides the file itself.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "enable_drefs", "0", 0);
  const int opened = avformat_open_input(&reader->demuxer_->context, url.path().c_str(), mov, &options);
  // Opening leaves unused entries in the dictionary, so it is freed whether or not the open
  // succeeded.
  av_dict_free(&options);
  if (opened < 0) return fail("can't open the movie: " + describeAVError(opened));
  AVFormatContext* context = reader->demuxer_->context;
  if (const int found = avformat_find_stream_info(context, nullptr); found < 0) {
    return fail("can't read the movie: " + describeAVError(found));
  }

  // The container's duration counts in microseconds, so 2500000 is 2.5 s. An unknown one is
  // negative and becomes zero.
  reader->duration_ = context->duration > 0 ? Time::make(context->duration, AV_TIME_BASE) : Time::zero();
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    stream->discard = AVDISCARD_ALL;  // until an output wants it
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    AssetReaderTrack track;
    // Streams without an id of their own are numbered from 1, so stream 0 becomes track 1.
    track.trackID = stream->id != 0 ? stream->id : static_cast<int32_t>(i + 1);
    track.streamIndex = static_cast<int>(i);
    switch (stream->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO: track.mediaType = MediaType::Video; break;
      case AVMEDIA_TYPE_AUDIO: track.mediaType = MediaType::Audio; break;
      case AVMEDIA_TYPE_SUBTITLE: track.mediaType = MediaType::Subtitle; break;
      case AVMEDIA_TYPE_DATA: track.mediaType = MediaType::Data; break;
      default: track.mediaType = MediaType::Other; break;
    }
    if (track.mediaType == MediaType::Video) {
      const int64_t width = stream->codecpar->width, height = stream->codecpar->height;
      // The sides are tested before the product, and in 64 bits, so it can't overflow. 16384x4096
      // is exactly the largest area and passes; 16384x4097 refuses the whole file, not just the
      // track.
      if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
          width * height > kMaxPictureArea) {
        return fail("a video track's picture size is out of bounds");
      }
      track.naturalWidth = static_cast<double>(width);
      track.naturalHeight = static_cast<double>(height);
      track.nominalFrameRate = rateOf(stream->avg_frame_rate);
      if (track.nominalFrameRate == 0) track.nominalFrameRate = rateOf(stream->r_frame_rate);
    }
    reader->tracks_.push_back(track);
  }
  return reader;
}

std::vector<AssetReaderTrack> AssetReader::tracksWithMediaType(MediaType type) const {
  std::vector<AssetReaderTrack> result;
  std::copy_if(tracks_.begin(), tracks_.end(), std::back_inserter(result),
               [type](const AssetReaderTrack& track) { return track.mediaType == type; });
  return result;
}

void AssetReader::setTimeRange(TimeRange range) {
  std::lock_guard lock(mutex_);
  // Ignored once reading has started, as the seek and the outputs' preparation have already used
  // the range.
  if (status_ == AssetReaderStatus::Unknown) timeRange_ = range;
}

bool AssetReader::canAddOutput(const AssetReaderTrackOutput& output) const {
  std::lock_guard lock(mutex_);
  if (status_ != AssetReaderStatus::Unknown) return false;
  const int index = output.track().streamIndex;
  // Both the stream index and the track ID must match a listed track, which keeps out cover
  // pictures and streams the file doesn't have.
  const bool ours = std::any_of(tracks_.begin(), tracks_.end(),
                                [&](const AssetReaderTrack& t) { return t.streamIndex == index && t.trackID == output.track().trackID; });
  return ours && !demuxer_->queues.count(index);
}

void AssetReader::addOutput(std::shared_ptr<AssetReaderTrackOutput> output) {
  // The check takes mutex_ itself and so has to come before the lock below: a std::mutex can't be
  // locked twice by one thread.
  if (!output || !canAddOutput(*output)) return;
  std::lock_guard lock(mutex_);
  // Creates the empty queue. Its presence marks the stream as wanted in nextPacket() and as taken
  // in canAddOutput().
  demuxer_->queues[output->track().streamIndex];
  outputs_.push_back(std::move(output));
}

bool AssetReader::startReading() {
  std::unique_lock lock(mutex_);
  if (status_ != AssetReaderStatus::Unknown || cancelled_) {
    if (!error_) error_ = readerError(kAssetErrorUnknown, "reading was started or cancelled already");
    return false;
  }
  const auto fail = [&](ErrorPtr error) {
    status_ = AssetReaderStatus::Failed;
    error_ = std::move(error);
    return false;
  };
  if (!timeRange_.isValid()) return fail(readerError(kAssetErrorUnknown, "the time range is not valid"));
  AVFormatContext* context = demuxer_->context;
  // Undoes the discarding set in create(), for streams with an output only; the demuxer goes on
  // skipping the rest.
  for (const auto& output : outputs_) context->streams[output->track().streamIndex]->discard = AVDISCARD_DEFAULT;

  if (timeRange_.start > Time::zero() && timeRange_.start.isNumeric()) {
    // With stream index -1 the seek target counts in AV_TIME_BASE units, so a start of 4 s becomes
    // 4000000.
    const int64_t target = timeRange_.start.convertScale(AV_TIME_BASE).value();
    // The key frame at or before the start; decoding runs up to the start from there.
    if (const int sought = av_seek_frame(context, -1, target, AVSEEK_FLAG_BACKWARD); sought < 0) {
      return fail(readerError(kAssetErrorUnknown, "can't seek to the start: " + describeAVError(sought)));
    }
  }
  for (const auto& output : outputs_) {
    const AVStream* stream = context->streams[output->track().streamIndex];
    ErrorPtr error;
    // Let go while the output prepares, since it is handed a reference to this reader and a call
    // back into a locking method would deadlock.
    lock.unlock();
    const bool prepared = output->prepare(weak_from_this(), stream->codecpar, stream->time_base.num,
                                          stream->time_base.den, timeRange_, &error);
    lock.lock();
    if (!prepared) return fail(error);
  }
  // Without outputs nobody would ever report the end, so the reader is complete at once.
  status_ = outputs_.empty() ? AssetReaderStatus::Completed : AssetReaderStatus::Reading;
  return true;
}

void AssetReader::cancelReading() {
  // Set before waiting for the mutex, which nextPacket() holds while it reads the file: its loop
  // sees the flag on the next pass and gives the lock up.
  cancelled_ = true;
  std::lock_guard lock(mutex_);
  if (status_ == AssetReaderStatus::Unknown || status_ == AssetReaderStatus::Reading) status_ = AssetReaderStatus::Cancelled;
}

AssetReaderStatus AssetReader::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

ErrorPtr AssetReader::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AssetReader::fail(ErrorPtr error) {
  std::lock_guard lock(mutex_);
  // Only the first outcome counts: a failure reported after completion, cancellation or another
  // failure changes nothing.
  if (status_ != AssetReaderStatus::Reading) return;
  status_ = AssetReaderStatus::Failed;
  error_ = std::move(error);
}

void AssetReader::outputFinished(int streamIndex) {
  std::lock_guard lock(mutex_);
  auto found = demuxer_->queues.find(streamIndex);
  if (found == demuxer_->queues.end()) return;
  Demuxer::Queue& queue = found->second;
  queue.finished = true;
  queue.packets.clear();
  queue.bytes = 0;
  // The demuxer skips this stream from now on, so the remaining outputs don't pay for its packets.
  demuxer_->context->streams[streamIndex]->discard = AVDISCARD_ALL;
  // Queues given up in nextPacket() for holding too much count as finished here too.
  const bool all = std::all_of(demuxer_->queues.begin(), demuxer_->queues.end(),
                               [](const auto& entry) { return entry.second.finished; });
  if (all && status_ == AssetReaderStatus::Reading) status_ = AssetReaderStatus::Completed;
}

void* AssetReader::nextPacket(int streamIndex) {
  std::lock_guard lock(mutex_);
  // Packets still queued are not handed out after a failure or a cancel. None can mean the end, a
  // failure or a cancel, and status() tells them apart only in part, since the end of the file
  // doesn't change it here.
  if (status_ != AssetReaderStatus::Reading || cancelled_) return nullptr;
  auto found = demuxer_->queues.find(streamIndex);
  if (found == demuxer_->queues.end() || found->second.finished) return nullptr;
  // The reference stays good through the loop because a std::map doesn't move its entries and none
  // is erased.
  Demuxer::Queue& wanted = found->second;
  while (wanted.packets.empty()) {
    // The end is remembered for all outputs: each still gets what its queue holds, then none,
    // without another read.
    if (demuxer_->endOfFile || cancelled_) return nullptr;
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
      status_ = AssetReaderStatus::Failed;
      error_ = readerError(kAssetErrorUnknown, "out of memory");
      return nullptr;
    }
    const int read = av_read_frame(demuxer_->context, packet.get());
    if (read == AVERROR_EOF) {
      demuxer_->endOfFile = true;
      return nullptr;
    }
    if (read < 0) {
      if (read == AVERROR_INVALIDDATA) continue;  // a damaged packet: the demuxer resyncs past it
      status_ = AssetReaderStatus::Failed;
      error_ = readerError(kAssetErrorUnknown, "can't read the movie: " + describeAVError(read));
      return nullptr;
    }
    auto target = demuxer_->queues.find(packet->stream_index);
    // Packets nobody wants are freed here as the pointer goes out of scope.
    if (target == demuxer_->queues.end() || target->second.finished) continue;
    Demuxer::Queue& queue = target->second;
    // Counted before the push, which moves the packet away.
    queue.bytes += static_cast<size_t>(packet->size);
    queue.packets.push_back(std::move(packet));
    // The queue being asked for is exempt, as it was empty and its packet is taken right after the
    // loop. Another queue at 67000000 bytes that receives 200000 more passes the limit of 67108864
    // and is emptied.
    if (queue.bytes > kMaxQueuedBytes && &queue != &wanted) {
      // This output is not being drained: give it up rather than hold the file in memory.
      queue.finished = true;
      queue.packets.clear();
      queue.bytes = 0;
      demuxer_->context->streams[target->first]->discard = AVDISCARD_ALL;
    }
  }
  PacketPtr packet = std::move(wanted.packets.front());
  wanted.packets.pop_front();
  wanted.bytes -= static_cast<size_t>(packet->size);
  // Ownership passes to the caller as a plain pointer, because the header keeps FFmpeg's types out
  // of its signature.
  return packet.release();
}

}  // namespace platform::media
