/*
 * Wires a buffer source through a parsed filter description to a sink, and folds failures of those
 * steps into one flag. Callers check ok() before filling frame() or calling run(), since a failed
 * build can leave the filters or the picture buffers missing.
 */
#pragma once
// An FFmpeg filter graph of one thread for the benchmarks' references: frames of one size and
// pixel format in, the graph's description between, every output frame dropped. The input frame
// is filled once through frame(); each run() sends it again.

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

class OneThreadFilterGraph {
 public:
  OneThreadFilterGraph(int width, int height, AVPixelFormat format, const std::string& description) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = 1;
    char args[128];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/30:pixel_aspect=1/1", width, height,
                  format);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    ok_ = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_) >= 0 &&
          avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) >= 0;
    // The lists are named from outside the description: its open input links to "in", the source's
    // output, so the source goes in outputs and the sink in inputs.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    ok_ = ok_ && avfilter_graph_parse_ptr(graph_, description.c_str(), &inputs, &outputs, nullptr) >= 0 &&
          avfilter_graph_config(graph_, nullptr) >= 0;
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    frame_ = av_frame_alloc();
    frame_->format = format;
    frame_->width = width;
    frame_->height = height;
    // Format and size must be set first, as the buffer sizes are worked out from them.
    ok_ = ok_ && av_frame_get_buffer(frame_, 64) >= 0;
    out_ = av_frame_alloc();
  }
  ~OneThreadFilterGraph() {
    av_frame_free(&frame_);
    av_frame_free(&out_);
    // Frees source_ and sink_ too, which the graph owns.
    avfilter_graph_free(&graph_);
  }
  OneThreadFilterGraph(const OneThreadFilterGraph&) = delete;
  OneThreadFilterGraph& operator=(const OneThreadFilterGraph&) = delete;

  bool ok() const { return ok_; }
  AVFrame* frame() { return frame_; }
  bool run() {
    // Counts in the 1/30 time base: frame 3 stands at 0.1 s.
    frame_->pts = pts_++;
    // Without KEEP_REF the source would take the frame's buffers and reset it, leaving the next
    // run nothing to send.
    if (av_buffersrc_add_frame_flags(source_, frame_, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
    const bool got = av_buffersink_get_frame(sink_, out_) >= 0;
    av_frame_unref(out_);
    return got;
  }

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* out_ = nullptr;
  int64_t pts_ = 0;
  bool ok_ = false;
};
