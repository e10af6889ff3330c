#pragma once
// Shared by the data-file exporter tests (the newer and the older exporter): a recorder of every
// progress report, and a source that sets up at once without any file.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

namespace datafiletest {

struct Report {
  int32_t frame = 0;
  std::optional<platform::URL> url;
  bool finished = false;
  platform::ErrorPtr error;
  double progress = -1;
};

// Every call of an exporter's progress handler, in order.
template <class Exporter>
struct Reports {
  typename Exporter::ProgressHandler handler() {
    return [this](const std::shared_ptr<Exporter>&, int32_t frame, const std::optional<platform::URL>& url,
                  bool finished, const platform::ErrorPtr& error, double progress) {
      std::lock_guard lock(mutex);
      all.push_back({frame, url, finished, error, progress});
    };
  }
  std::vector<Report> ends() { return where(true); }
  std::vector<Report> frames() { return where(false); }
  size_t count() {
    std::lock_guard lock(mutex);
    return all.size();
  }
  // A wide net only a hung run reaches.
  bool waitForEnd(std::chrono::milliseconds net = std::chrono::seconds(30)) {
    return platform::DispatchQueue::runMainUntil([&] { return !ends().empty(); }, net);
  }
  std::mutex mutex;
  std::vector<Report> all;

 private:
  std::vector<Report> where(bool finished) {
    std::lock_guard lock(mutex);
    std::vector<Report> out;
    for (const auto& r : all)
      if (r.finished == finished) out.push_back(r);
    return out;
  }
};

// A source that sets up at once without any file: it has no reader, so a run cannot start.
struct FilelessProvider : ZVSphericalVideoAssetProvider {
  void setupAssets(SetupCompletion completion) override {
    if (completion) completion(nullptr);
  }
};

inline std::shared_ptr<ZVSphericalVideoAssetProvider> fileless(int buffers = 2, int64_t projection = 1) {
  auto provider = std::make_shared<FilelessProvider>();
  provider->setNumberOfPixelBuffers(buffers);
  provider->setAssetProjection(projection);
  provider->setAssetSize({64, 64});
  provider->setFrameRate(25);
  return provider;
}

}  // namespace datafiletest
