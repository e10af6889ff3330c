// The simulated webcam daemon as a program, for the demo and for trying the menu-bar program by
// hand. It serves the daemon protocol on a socket, logs every call to standard error, and takes
// commands on standard input:
//   state <n>   set the camera state (posts "cameraEvent")
//   event       post "cameraEvent" without a change
//   show        print the state, resolution, lens and renderer
//   quit        stop
// Options: --socket <path> (required), --notify-dir <dir>, --state <n>, --resolution <n>,
// --demo (a camera arrives and the webcam starts, one state a second, and again after every
// Reset Backend or Relaunch), --camera <address>:<port> (with --demo: the camera whose webcam the
// daemon then really starts, through the camera SDK, logging the frames it decodes), with
// --stream-port <n> (where the stream comes, 8554 unless given) and --camera-stream-port <n> (where
// the camera hears keep-alives, 8554 unless given).

#include <charconv>
#include <csignal>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/xpc/DarwinNotificationCenter.h"
#include "tools/WebcamDaemonSimulator.h"

namespace {

std::optional<uint64_t> number(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

int usage() {
  std::cerr << "usage: zelvo-webcam-daemon-sim --socket <path> [--notify-dir <dir>] [--state <n>] [--resolution <n>] "
               "[--demo] [--camera <address>:<port> [--stream-port <n>] [--camera-stream-port <n>]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  WebcamDaemonSimulator::Options options;
  options.notificationDirectory = platform::DarwinNotificationCenter::defaultDirectory();
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--socket" && hasValue) {
      options.socketPath = args[++i];
    } else if (args[i] == "--notify-dir" && hasValue) {
      options.notificationDirectory = args[++i];
    } else if (args[i] == "--state" && hasValue && number(args[i + 1])) {
      options.initialState = *number(args[++i]);
    } else if (args[i] == "--resolution" && hasValue && number(args[i + 1])) {
      options.preferredResolution = *number(args[++i]);
    } else if (args[i] == "--demo") {
      options.cameraArrives = true;
    } else if (args[i] == "--camera" && hasValue) {
      const std::string& target = args[++i];
      const auto colon = target.rfind(':');
      const auto port = colon == std::string::npos ? std::nullopt : number(std::string_view(target).substr(colon + 1));
      if (!port || *port == 0 || *port > 65535) return usage();
      if (!options.camera) options.camera.emplace();
      options.camera->cameraAddress = target.substr(0, colon);
      options.camera->cameraPort = static_cast<uint16_t>(*port);
    } else if ((args[i] == "--stream-port" || args[i] == "--camera-stream-port") && hasValue && number(args[i + 1]) &&
               *number(args[i + 1]) > 0 && *number(args[i + 1]) <= 65535) {
      if (!options.camera) options.camera.emplace();
      const auto port = static_cast<uint16_t>(*number(args[i + 1]));
      (args[i] == "--stream-port" ? options.camera->localStreamPort : options.camera->cameraStreamPort) = port;
      ++i;
    } else {
      return usage();
    }
  }
  if (options.socketPath.empty()) return usage();

  platform::ErrorPtr error;
  auto daemon = WebcamDaemonSimulator::create(options, &error);
  if (!daemon) {
    std::cerr << "daemon: " << (error ? error->localizedDescription() : std::string("can't listen")) << "\n";
    return 1;
  }
  daemon->setCallObserver([](const std::string& line) { std::cerr << line << std::endl; });
  std::cerr << "daemon: listening on " << options.socketPath << ", state " << daemon->state() << std::endl;
  std::signal(SIGPIPE, SIG_IGN);


  std::thread([daemon] {
    for (std::string line; std::getline(std::cin, line);) {
      platform::DispatchQueue::main()->async([daemon, line] {
        if (line.rfind("state ", 0) == 0 && number(line.substr(6))) {
          daemon->setState(*number(line.substr(6)));
        } else if (line == "event") {
          daemon->setState(daemon->state());
        } else if (line == "show") {
          std::cerr << "daemon: state " << daemon->state() << ", resolution " << daemon->preferedResolution()
                    << ", lens " << daemon->lens() << ", renderer " << (daemon->rendererEnabled() ? "on" : "off")
                    << std::endl;
        } else if (line == "quit") {
          platform::DispatchQueue::stopMain();
        } else if (!line.empty()) {
          std::cerr << "daemon: commands are state <n>, event, show, quit" << std::endl;
        }
      });
    }
    // Without input (run in the background) the daemon keeps serving until it is stopped.
  }).detach();

  platform::DispatchQueue::runMain();
  return 0;
}
