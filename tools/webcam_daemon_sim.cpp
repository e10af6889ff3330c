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

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECentralManager.h"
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

// The listener's, the camera's and the input's threads all log: each line goes out whole, in one
// write, so that lines of two threads never run into each other.
void logLine(const std::string& line) {
  static std::mutex mutex;
  const std::string whole = line + "\n";
  std::lock_guard lock(mutex);
  for (size_t done = 0; done < whole.size();) {
    const ssize_t n = ::write(STDERR_FILENO, whole.data() + done, whole.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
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
    logLine("daemon: " + (error ? error->localizedDescription() : std::string("can't listen")));
    return 1;
  }
  daemon->setCallObserver(logLine);
  logLine("daemon: listening on " + options.socketPath + ", state " + std::to_string(daemon->state()));
  std::signal(SIGPIPE, SIG_IGN);


  std::thread([daemon] {
    for (std::string line; std::getline(std::cin, line);) {
      platform::DispatchQueue::main()->async([daemon, line] {
        if (line.rfind("state ", 0) == 0 && number(line.substr(6))) {
          daemon->setState(*number(line.substr(6)));
        } else if (line == "event") {
          daemon->setState(daemon->state());
        } else if (line == "show") {
          logLine("daemon: state " + std::to_string(daemon->state()) + ", resolution " +
                  std::to_string(daemon->preferedResolution()) + ", lens " + std::to_string(daemon->lens()) +
                  ", renderer " + (daemon->rendererEnabled() ? "on" : "off"));
        } else if (line == "quit") {
          platform::DispatchQueue::stopMain();
        } else if (!line.empty()) {
          logLine("daemon: commands are state <n>, event, show, quit");
        }
      });
    }
    // Without input (run in the background) the daemon keeps serving until it is stopped.
  }).detach();

  platform::DispatchQueue::runMain();
  // A camera link may have made the shared Bluetooth central: its D-Bus thread ends before the
  // process's static objects go.
  ZVBLECentralManager::stopSharedBackend();
  return 0;
}
