#pragma once
// The benchmarks' FFmpeg reference loop: demux a movie's best video stream and decode every
// frame, handing each to `each` before it is released. `threads` 0 leaves the thread count to
// libavcodec. Answers the frames decoded (0 when the movie can't be opened).

#include <cstddef>
#include <filesystem>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace benchffmpeg {

inline size_t decodeEveryFrame(const std::filesystem::path& movie, int threads,
                               const std::function<void(AVFrame&)>& each) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, movie.c_str(), av_find_input_format("mov"), nullptr) < 0) return 0;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
  if (threads > 0) decoder->thread_count = threads;
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  size_t frames = 0;
  const auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      each(*frame);
      ++frames;
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(decoder, packet);
      receive();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return frames;
}

}  // namespace benchffmpeg
