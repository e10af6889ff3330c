#pragma once
// A render buffer of an older renderer on the CPU device for the seam corrections' tests: its
// delegate and writer record what they hear, and frames are dual-track EAC or dual-lens pixel
// buffers drawn from a pattern.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "OmniraKit/Legacy/LegacyTestBed.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "OmniraKit/Seams/ShearedStripPattern.h"

namespace seamtest {

// What the buffer's delegate and writer heard, in order.
class Recorder : public ZVSphericalRenderBufferCompletionDelegate, public ZVWriterProvider {
 public:
  void renderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>&, const platform::ErrorPtr& error) override {
    std::lock_guard lock(mutex_);
    events_.push_back("delegate " + code(error));
  }
  void nadirFixBuffer(const platform::gpu::BufferPtr& buffer) override {
    std::lock_guard lock(mutex_);
    events_.push_back("fix buffer");
    fixBuffer_ = buffer;
  }
  platform::Size pixelBufferSize() override { return {64, 32}; }
  platform::media::PixelBufferPtr createPixelBuffer() override {
    platform::media::PixelBufferAttributes attributes;
    attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
    attributes.width = 64;
    attributes.height = 32;
    return platform::media::PixelBuffer::create(attributes);
  }
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& buffer, const platform::ErrorPtr& error) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::string("writer ") + (buffer ? "buffer " : "no buffer ") + code(error));
  }

  static std::string code(const platform::ErrorPtr& error) {
    return error ? std::to_string(error->code()) : "none";
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  platform::gpu::BufferPtr fixBuffer() {
    std::lock_guard lock(mutex_);
    return fixBuffer_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
  platform::gpu::BufferPtr fixBuffer_;
};

// Options with nothing after a one-level blend, and the nadir correction as asked.
inline platform::Value seamOptions(bool nadir) {
  platform::Value options = platform::Value::dictionary({});
  for (std::string_view key : {kZVRendererIQPartBKey, kZVRendererStabilizationKey, kZVRendererMultibandKey})
    (*options.dictionaryPtr())[key] = platform::Value(false);
  (*options.dictionaryPtr())[kZVRendererNadirFixKey] = platform::Value(nadir);
  return options;
}

// A copy of the bundle's library in which the compute kernel `kernel` fails its pass (and the
// other compute kernels are missing, so they draw nothing).
inline platform::gpu::LibraryPtr failingKernelLibrary(const std::string& name, const std::string& kernel) {
  auto library = legacytest::libraryCopy(name, {});
  platform::gpu::ShaderLibraryRegistry::shared().registerFunction(
      name, platform::gpu::Function::kernel(kernel, [](const platform::gpu::ArgumentTable& a,
                                                       const platform::gpu::ComputeRows&) { a.fail("kernel failed"); }));
  return library;
}

struct Bed {
  Bed(int64_t projection, uint64_t stitchLevel, const platform::Value& options, bool withWriter,
      std::shared_ptr<ZVSphericalGeometryCalibrationProvider> calibration = nullptr,
      platform::gpu::LibraryPtr library = nullptr, bool recording = false)
      : recorder(std::make_shared<Recorder>()), source(std::make_shared<legacytest::ScriptedSource>()) {
    source->projection = projection;
    state = legacytest::metalState(recording, std::move(library));
    manager = legacytest::manager(state, source, stitchLevel, options, 0, withWriter ? recorder : nullptr, nullptr,
                                  std::move(calibration));
    legacytest::drainStitchQueue(*state);
    snapshot = manager->getRendererState();
    buffer = ZVSphericalNewRenderBuffer::initWithState(snapshot);
    buffer->setCompletionDelegate(recorder);
    buffer->setCommandQueue(state->device()->newCommandQueue());
  }
  // Waits until everything committed to the buffer's queue has run.
  void drain() {
    auto cb = buffer->commandQueue()->commandBuffer();
    cb->commit();
    cb->waitUntilCompleted();
  }

  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<legacytest::ScriptedSource> source;
  std::shared_ptr<ZVRendererMetalState> state;
  std::shared_ptr<ZVRendererStateManagerOld> manager;
  std::shared_ptr<ZVRendererStateOld> snapshot;
  std::shared_ptr<ZVSphericalNewRenderBuffer> buffer;
};

// A frame of `format` buffers whose every pixel's channel c (plane 0 byte c, or the Y plane) is
// `channel(x, y, c)`; CbCr planes are neutral.
inline platform::media::PixelBufferPtr patternBuffer(platform::media::FourCharCode format, int32_t width,
                                                     int32_t height,
                                                     const std::function<uint8_t(int, int, int)>& channel) {
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = format;
  attributes.width = width;
  attributes.height = height;
  auto buffer = platform::media::PixelBuffer::create(attributes);
  if (!buffer) return nullptr;
  const bool planar = buffer->planeCount() == 2;
  const size_t bytesPerPixel = planar ? 1 : 4;
  uint8_t* base = buffer->baseAddressOfPlane(0) ? buffer->baseAddressOfPlane(0) : buffer->baseAddress();
  const size_t stride = planar ? buffer->bytesPerRowOfPlane(0) : buffer->bytesPerRow();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (size_t c = 0; c < bytesPerPixel; ++c)
        base[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bytesPerPixel + c] =
            channel(x, y, static_cast<int>(c));
  if (planar)
    for (int y = 0; y < buffer->heightOfPlane(1); ++y)
      std::memset(buffer->baseAddressOfPlane(1) + static_cast<size_t>(y) * buffer->bytesPerRowOfPlane(1), 128,
                  buffer->bytesPerRowOfPlane(1));
  return buffer;
}

inline std::shared_ptr<ZVFrameData> frameOf(std::vector<platform::media::PixelBufferPtr> buffers) {
  const auto count = static_cast<int32_t>(buffers.size());
  return std::make_shared<ZVFrameData>(std::move(buffers), count, platform::simd_float4x4{}, std::nullopt, std::nullopt,
                                       std::nullopt, platform::simd_float4x4{}, nullptr);
}

// Every byte of the six faces of a cube texture.
inline std::vector<uint8_t> faces(const platform::gpu::TexturePtr& cube) {
  std::vector<uint8_t> out;
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < cube->height(); ++y)
      out.insert(out.end(), cube->row(y, face), cube->row(y, face) + 4 * cube->width());
  return out;
}

// Overlapped EAC tracks of 1000 × 400 whose seam strip lies on columns 452 … 548: the top track
// seen on its left half, the bottom track (moved `shift` rows down) on its right half.
inline constexpr int kTrackWidth = 1000, kTrackHeight = 400, kOverlapSize = 40;

inline platform::Value overlapScales(int overlapSize = kOverlapSize) {
  return platform::Value(platform::Value::Array{platform::Value(1.0 / 3.0), platform::Value(0.0),
                                                platform::Value(1.0 / 3.0), platform::Value(overlapSize),
                                                platform::Value(kTrackWidth)});
}

inline std::shared_ptr<ZVFrameData> shearedTracks(platform::media::FourCharCode format, int shift,
                                                  int height = kTrackHeight, bool flat = false) {
  const auto side = [shift, flat](bool top) {
    return [=](int, int y, int c) { return flat ? uint8_t{90} : shearedStripChannel(top ? 0 : 2, y, 2, shift, c); };
  };
  return frameOf({patternBuffer(format, kTrackWidth, height, side(true)),
                  patternBuffer(format, kTrackWidth, height, side(false))});
}

// A version 1 calibration whose back lens sits 2.5 mm left, 0.25 mm forward and 4 mm up.
inline std::shared_ptr<ZVSphericalGeometryCalibrationProvider> offsetLenses() {
  auto provider = ZVSphericalGeometryCalibrationProvider::initWithDummyData();
  LensCalibrationV1 front = provider->frontCalibration(), back = provider->backCalibration();
  back.poseshiftXmm = -2.5f;
  back.poseshiftYmm = 0.25f;
  back.poseshiftZmm = 4.0f;
  provider->setFrontCalibration(front);
  provider->setBackCalibration(back);
  provider->setVersion(1);
  return provider;
}

// A 128 × 128 lens picture of rings, so that the warp bands have gradients to compare; the two
// lenses' rings differ in pitch.
inline platform::media::PixelBufferPtr ringLens(platform::media::FourCharCode format, bool front) {
  return patternBuffer(format, 128, 128, [front](int x, int y, int c) {
    const double r = std::hypot(x - 63.5, y - 63.5);
    return c == 3 ? uint8_t{255} : static_cast<uint8_t>(128 + 100 * std::sin(r * (front ? 0.4 : 0.45)));
  });
}

}  // namespace seamtest
