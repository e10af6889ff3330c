/*
 * Copies packets from ranges of movie files into one new QuickTime file without decoding them.
 * Adding a segment only records it; exportSynchronously opens the sources, creates the output,
 * makes one stream per kind, then reads the pieces in the order they were added, moving each kept
 * packet's timestamps from their place in the source to their place in the output. The
 * asynchronous form runs the same work on a global queue. Destructors close the files and remove
 * an unfinished output however the export ends.
 */
#include "platform/media/AssetExportSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/URLAsset.h"

namespace platform::media {

namespace {

ErrorPtr exportError(const std::string& message, ErrorPtr underlying = nullptr) {
  return makeAssetError(kAssetErrorUnknown, message, std::move(underlying));
}

struct InputFree {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputFree>;

// Takes regular files only, and only through the mov demuxer. The whitelist limits FFmpeg to its
// file protocol, so a movie that refers to network media does not make it connect.
InputPtr openInput(const std::filesystem::path& file) {
  struct stat facts {};
  if (::stat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return nullptr;
  const AVInputFormat* mov = av_find_input_format("mov");
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* context = nullptr;
  const int opened = avformat_open_input(&context, file.c_str(), mov, &options);
  av_dict_free(&options);
  if (opened < 0) return nullptr;
  InputPtr input(context);
  if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
  return input;
}

int firstStream(AVFormatContext* context, AVMediaType type) {
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (context->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
  }
  return -1;
}

// Converts a time to units of base, rounding to the nearest: 300/600 s in a base of 1/30000 gives
// 15000. Positive infinity becomes INT64_MAX, any other non-numeric time 0.
int64_t ticks(const Time& time, AVRational base) {
  if (!time.isNumeric()) return time.isPositiveInfinity() ? INT64_MAX : 0;
  return av_rescale_q_rnd(time.value(), AVRational{1, time.timescale()}, base,
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// The output file and its muxer.
struct Output {
  ~Output() { closeQuickTimeOutput(context, fd); }
  int fd = -1;
  AVFormatContext* context = nullptr;
};

}  // namespace

std::shared_ptr<AssetExportSession> AssetExportSession::passthrough(URL outputURL) {
  return std::shared_ptr<AssetExportSession>(new AssetExportSession(std::move(outputURL)));
}

void AssetExportSession::addVideoSegment(std::filesystem::path file, TimeRange range, Time at) {
  segments_.push_back(Segment{std::move(file), true, range, at});
}

void AssetExportSession::addAudioSegment(std::filesystem::path file, TimeRange range, Time at) {
  segments_.push_back(Segment{std::move(file), false, range, at});
}

void AssetExportSession::exportAsynchronously(Completion completion) {
  // Holding self keeps the session alive until the queued work ends. The completion runs on the
  // queue, not on the caller's thread.
  auto self = shared_from_this();
  DispatchQueue::global(QueuePriority::Default)->async([self, completion = std::move(completion)] {
    auto error = self->exportSynchronously();
    if (completion) completion(std::move(error));
  });
}

ErrorPtr AssetExportSession::exportSynchronously() {
  if (outputURL_.scheme() != "file") return exportError("only movie files can be written");
  const std::string path = outputURL_.path();
  struct stat facts {};
  // lstat does not follow links, so a symbolic link here is refused instead of being replaced.
  if (::lstat(path.c_str(), &facts) == 0) {
    if (!S_ISREG(facts.st_mode)) return exportError("something other than a movie file is at the output path");
    ::unlink(path.c_str());
  }

  // Every packet of every piece, in each output stream's time base, by decode time.
  struct Piece {
    InputPtr input;
    int stream = -1;
    // Points into segments_, so no segment may be added while an export runs.
    const Segment* segment = nullptr;
  };
  std::vector<Piece> pieces;
  for (const auto& segment : segments_) {
    InputPtr input = openInput(segment.file);
    if (!input) return exportError("can't open " + segment.file.filename().string());
    const int stream = firstStream(input.get(), segment.video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO);
    if (stream < 0) return exportError("no track of that kind in " + segment.file.filename().string());
    pieces.push_back(Piece{std::move(input), stream, &segment});
  }
  if (pieces.empty()) return exportError("nothing to export");

  Output out;
  // A movie that could not be finished does not stay behind.
  struct RemoveUnlessFinished {
    const std::string& path;
    bool finished = false;
    ~RemoveUnlessFinished() {
      if (!finished) ::unlink(path.c_str());
    }
  };
  out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out.fd < 0) return exportError("can't create the movie file", Error::fromErrno(errno, path));
  // Armed only once open has created the file: if something else appears at the path first, O_EXCL
  // makes open fail and that file is not removed.
  RemoveUnlessFinished partial{path};
  out.context = openQuickTimeOutput(&out.fd);
  if (!out.context) return exportError("can't open the QuickTime muxer");
  // One output stream per kind, shaped like its first piece.
  std::map<bool, AVStream*> streams;
  // Later pieces of a kind share this stream, so their packets must fit the first piece's codec
  // parameters.
  for (const auto& piece : pieces) {
    if (streams.count(piece.segment->video)) continue;
    const AVStream* source = piece.input->streams[piece.stream];
    AVStream* stream = avformat_new_stream(out.context, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, source->codecpar) < 0) return exportError("out of memory");
    // Zero lets the muxer choose the tag itself.
    stream->codecpar->codec_tag = 0;
    // Only a request: avformat_write_header may pick another base, so packets are rescaled to
    // target->time_base below.
    stream->time_base = source->time_base;
    if (piece.segment->video) {
      // Tells players how to turn the picture; without it a rotated recording would play unturned.
      if (const auto* matrix = av_stream_get_side_data(source, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        if (uint8_t* copy = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t))) {
          memcpy(copy, matrix, 9 * sizeof(int32_t));
        }
      }
    }
    streams[piece.segment->video] = stream;
  }
  if (const int written = avformat_write_header(out.context, nullptr); written < 0) {
    return exportError("can't write the movie header: " + describeAVError(written));
  }

  AVPacketPtr packet(av_packet_alloc());
  if (!packet) return exportError("out of memory");
  for (auto& piece : pieces) {
    AVFormatContext* input = piece.input.get();
    const AVStream* source = input->streams[piece.stream];
    AVStream* target = streams[piece.segment->video];
    const int64_t start = ticks(piece.segment->range.start, source->time_base);
    const int64_t end = piece.segment->range.duration.isPositiveInfinity()
                            ? INT64_MAX
                            : ticks(piece.segment->range.end(), source->time_base);
    // Added to the timestamps of kept packets. In a base of 1/600, a range from 2 s placed at 5 s
    // gives 3000 - 1200 = 1800, so a packet at 1500 moves to 3300, which is 5.5 s.
    const int64_t shift = ticks(piece.segment->at, source->time_base) - start;
    // The seek aims at or before start, so the loop below still has to drop earlier packets.
    if (start > 0) av_seek_frame(input, piece.stream, start, AVSEEK_FLAG_BACKWARD);
    while (av_read_frame(input, packet.get()) >= 0) {
      const bool ours = packet->stream_index == piece.stream;
      const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (!ours || pts == AV_NOPTS_VALUE || pts < start) {
        av_packet_unref(packet.get());
        continue;
      }
      if (pts >= end) {
        av_packet_unref(packet.get());
        break;
      }
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
      packet->stream_index = target->index;
      packet->pos = -1;
      av_packet_rescale_ts(packet.get(), source->time_base, target->time_base);
      // Queues packets to interleave the streams by decode time. Within a stream decode times must
      // not go back, so segments of a kind have to be added in order of `at`.
      const int wrote = av_interleaved_write_frame(out.context, packet.get());
      av_packet_unref(packet.get());
      if (wrote < 0) return exportError("can't write a packet: " + describeAVError(wrote));
    }
  }
  // Also writes out the packets still queued for interleaving, so the movie counts as finished
  // only after this succeeds.
  if (const int trailer = av_write_trailer(out.context); trailer < 0) {
    return exportError("can't finish the movie: " + describeAVError(trailer));
  }
  partial.finished = true;
  return nullptr;
}

}  // namespace platform::media
