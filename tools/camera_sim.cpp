// The simulated camera as a program, for the demo: its HTTP control API (the webcam's description
// and commands, and the media list of one folder of files with the files themselves) on
// 127.0.0.1, and, with --stream-port, its live stream: keep-alives heard on --keepalive-port
// (8554 unless given), the stream sent to the host's --stream-port.
//   zelvo-camera-sim --port <n> --media <folder> [--folder-name <name>] [--stream-port <n> [--keepalive-port <n>]]
// It logs every request to standard error and runs until it is stopped.

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PrintableText.h"
#include "platform/foundation/Value.h"
#include "platform/net/PercentEncoding.h"
#include "tools/CameraHTTPSimulator.h"

namespace fs = std::filesystem;
using test_support::CameraHTTPSimulator;
using test_support::SimulatedRequest;
using test_support::SimulatedResponse;

namespace {

int usage() {
  std::cerr << "usage: zelvo-camera-sim --port <n> --media <folder> [--folder-name <name>] [--stream-port <n> "
               "[--keepalive-port <n>]]\n";
  return 2;
}

// The plain files of `folder`, by name.
std::vector<std::string> mediaFiles(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 0;
  uint16_t streamPort = 0;
  uint16_t keepAlivePort = 8554;
  fs::path media;
  std::string folderName = "100ZELVO";
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--port" || args[i] == "--stream-port" || args[i] == "--keepalive-port") {
      uint16_t& target = args[i] == "--port" ? port : args[i] == "--stream-port" ? streamPort : keepAlivePort;
      const std::string& text = args[i + 1];
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), target);
      if (ec != std::errc() || end != text.data() + text.size()) return usage();
    } else if (args[i] == "--media") {
      media = args[i + 1];
    } else if (args[i] == "--folder-name") {
      folderName = args[i + 1];
    } else {
      return usage();
    }
  }
  if (args.size() % 2 != 0 || media.empty()) return usage();

  // Blocked before any thread starts, so that only the wait below takes them.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::unique_ptr<CameraHTTPSimulator> camera;
  try {
    camera = std::make_unique<CameraHTTPSimulator>(port);
  } catch (const std::exception& e) {
    std::cerr << "camera: " << e.what() << "\n";
    return 1;
  }
  // The list is read from the folder at each request, so files may come and go.
  camera->route("/zv/zvMediaList", [media, folderName](const SimulatedRequest&) {
    platform::Value::Array files;
    for (const auto& name : mediaFiles(media)) files.emplace_back(platform::Value::dictionary({{"n", name}}));
    platform::Value list = platform::Value::dictionary(
        {{"media", platform::Value::Array{platform::Value::dictionary({{"d", folderName}, {"fs", files}})}}});
    return SimulatedResponse::json(list.toJSON().value_or("{}"));
  });
  const std::string videos = "/videos/DCIM/" + folderName + "/";
  camera->routePrefix(videos, [media, videos](const SimulatedRequest& request) {
    const auto name = platform::removePercentEncoding(std::string_view(request.path).substr(videos.size()));
    // Only a plain name of a file in the folder: nothing outside it is ever served.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..") {
      return SimulatedResponse::empty(404);
    }
    auto bytes = platform::FileManager::readFile(media / *name);
    if (!bytes) return SimulatedResponse::empty(404);
    return SimulatedResponse::bytes(std::move(*bytes), name->ends_with(".MP4") || name->ends_with(".mp4") ? "video/mp4"
                                                                                                         : "application/octet-stream");
  });
  if (streamPort != 0) {
    test_support::SimulatedCameraStream::Settings settings;
    settings.hostPort = streamPort;
    settings.keepAlivePort = keepAlivePort;
    try {
      auto& stream = camera->enableStream(settings);
      stream.setFrameSentObserver([](uint64_t frame) {
        if (frame % 300 == 0) std::cerr << "camera: streaming, frame " << frame << std::endl;
      });
    } catch (const std::exception& e) {
      std::cerr << "camera: " << e.what() << "\n";
      return 1;
    }
    std::cerr << "camera: stream to port " << streamPort << ", keep-alives on port " << keepAlivePort << std::endl;
  }
  std::cerr << "camera: media of " << media << " at " << camera->baseURL() << std::endl;
  int signal = 0;
  sigwait(&stop, &signal);
  std::cerr << "camera: stopped after " << camera->requestCount() << " requests" << std::endl;
  return 0;
}
