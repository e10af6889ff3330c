// The program as a user starts it: a separate process against the simulated daemon, ended by a
// signal, by Quit and the end of its input, or refused as a second copy. Real time only guards
// against a hang; every wait is for something the program does.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ZelvoWebcamDaemonProtocol.h"
#include "platform/foundation/TestFolder.h"
#include "tools/WebcamDaemonSimulator.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls until `condition` holds; the real-time net only ends a run that hangs, and is wide for
// slow builds (ThreadSanitizer under load).
bool waitUntil(const std::function<bool()>& condition) {
  // The steady clock is used because a change of the system time must not shorten or stretch the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    // The condition is tested before the deadline, so one that already holds returns true without
    // a sleep, and a false answer means it failed again after the 60 seconds.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);  // polling the child; nothing here waits out a time-out
  }
  return true;
}

// One run of the program with its standard input and output on pipes.
class Program {
 public:
  // Starts the program at once, with no arguments and with `environment` as its entire
  // environment; nothing is inherited from the test process. There is no exception on failure:
  // pid_ stays or becomes -1, and started() tells the test.
  Program(const std::vector<std::string>& environment) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe ends out of the children, which get only the copies that dup2
    // makes on 0, 1 and 2. Without it a child would hold the write end of its own input, and
    // closeInput() could not produce an end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> env;
    // The pointers borrow from the caller's strings, which live until the constructor returns. The
    // const_cast only satisfies the signature of posix_spawn.
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(ZELVO_WEBCAM_PROGRAM), nullptr};
    // posix_spawn returns the error number itself, not -1 with errno, so anything but 0 is a
    // failure. The pid is then unspecified and is set back to -1.
    if (::posix_spawn(&pid_, ZELVO_WEBCAM_PROGRAM, &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The test keeps the far ends only. Both reading ends become non-blocking below, because
    // drain() reads until nothing is left and would otherwise stall on a quiet program.
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
  }
  ~Program() {
    // A set status_ means the child was already reaped and its number may belong to another
    // process, so only an unreaped child is killed. The waitpid after the kill leaves no zombie
    // behind.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {input_, output_, errors_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void type(const std::string& line) {
    // The extra byte is the newline: "15" is sent as three bytes. The joined temporary string
    // lives until the end of the statement, so its data is valid for the write.
    [[maybe_unused]] ssize_t n = ::write(input_, (line + "\n").data(), line.size() + 1);
  }
  void closeInput() {
    ::close(input_);
    // Marks the descriptor as gone, so the destructor doesn't close a number that may have been
    // reused since.
    input_ = -1;
  }
  // Waits until standard output holds `text`.
  bool waitForOutput(const std::string& text) {
    return waitUntil([&] {
      // Reading on every poll also keeps the pipes from filling up. The output accumulates, so
      // text printed before this call counts as well.
      drain();
      return output.find(text) != std::string::npos;
    });
  }
  // Waits for the process to end; its exit status, or none when it doesn't end in time.
  std::optional<int> waitForExit() {
    // The result is ignored because status_ says the same. Once the child is reaped, a further
    // waitpid fails and leaves status_ as it was, so a second call gives the same answer.
    waitUntil([&] {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      return status_.has_value();
    });
    // A pipe keeps its data after the writer is gone, so this picks up the program's last words.
    drain();
    if (!status_) return std::nullopt;
    // A death by signal is mapped as shells do it: SIGTERM is 15 and gives 143, which can't be
    // mistaken for a clean exit with 0.
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
  }

  std::string output;
  std::string errors;

 private:
  void drain() {
    char buffer[4096];
    for (auto [fd, text] : {std::pair{output_, &output}, std::pair{errors_, &errors}}) {
      // The loop ends at 0, when the program has closed its end, and at -1, when the pipe is empty
      // for now.
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text->append(buffer, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  // Empty until waitForExit() has reaped the child; the destructor relies on that.
  std::optional<int> status_;
};

class ZelvoWebcamProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "config" / "zelvo");
    fs::create_directories(folder / "run");
    // The XDG rules want the runtime directory open to its owner only, which is mode 0700.
    fs::permissions(folder / "run", fs::perms::owner_all);
    // A script that does nothing, entered below as the daemon's executable. The calls the tests
    // count are those the simulator received on the socket.
    folder.write("ZelvoWebcamDaemon", "#!/bin/sh\n");
    folder.write("config/zelvo/ZelvoWebcam.json",
                 "{\"DaemonSocketPath\": \"" + socket().string() + "\", \"DaemonUserID\": " +
                     std::to_string(::getuid()) + ", \"DaemonExecutablePath\": \"" +
                     (folder / "ZelvoWebcamDaemon").string() + "\", \"NotificationDirectory\": \"" +
                     notify().string() + "\", \"UsageReportSecret\": \"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\"}");
    platform::ErrorPtr error;
    // Comes after the folders are made, since its socket path lies in one of them.
    daemon = WebcamDaemonSimulator::create({socket().string(), notify(), 6, 0}, &error);
    ASSERT_TRUE(daemon);
  }

  // Points the program's configuration, state and runtime folders into the test folder, so a run
  // doesn't touch those of the user. Two programs started with this environment share them, which
  // the second-copy test needs.
  std::vector<std::string> environment() const {
    return {"XDG_CONFIG_HOME=" + (folder / "config").string(), "XDG_STATE_HOME=" + (folder / "state").string(),
            "XDG_RUNTIME_DIR=" + (folder / "run").string(), "HOME=" + folder.path().string(),
            "PATH=/usr/bin:/bin"};
  }
  fs::path socket() const { return folder / "run" / "daemon.socket"; }
  fs::path notify() const { return folder / "run" / "notify"; }
  fs::path usageFile() const { return folder / "state" / "zelvo" / "ZelvoWebcam-usage.jsonl"; }
  size_t calls(std::string_view selector) const {
    auto s = daemon->selectors();
    return std::count(s.begin(), s.end(), selector);
  }
  // Sockets in the notification folder that belong to `pid`.
  size_t socketsOf(pid_t pid) const {
    size_t count = 0;
    // With an error code, a missing folder gives an empty iteration and a count of 0 instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(notify(), ec)) {
      // The dash is part of the prefix so that process 12 doesn't claim a socket named "123-...".
      if (entry.path().filename().string().starts_with(std::to_string(pid) + "-")) ++count;
    }
    return count;
  }
  // Started and showing the daemon's running webcam.
  void launched(Program& program) {
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput("status icon: badge-active")) << program.output << program.errors;
    ASSERT_EQ(socketsOf(program.pid()), 1u);
  }

  platform::testing::TestFolder folder;
  std::shared_ptr<WebcamDaemonSimulator> daemon;
};

TEST_F(ZelvoWebcamProgramTest, ASignalEndsItCleanlyAndLeavesTheDaemonRunning) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The usage file and the recorded calls outlive a pass of the loop, so both are cleared;
    // otherwise a later signal could pass on what an earlier run left.
    fs::remove(usageFile());
    daemon->clearCalls();
    Program program(environment());
    launched(program);
    ASSERT_EQ(::kill(program.pid(), signal), 0);
    // Exit status 0 shows that the program handled the signal. Had SIGTERM simply killed it, this
    // would be 143.
    EXPECT_EQ(program.waitForExit(), 0) << program.errors;
    EXPECT_NE(platform::testing::TestFolder::read(usageFile()).find("\"event\":\"Webcam Started\""), std::string::npos);
    EXPECT_EQ(socketsOf(program.pid()), 0u);
    EXPECT_EQ(calls("pauseWebCam"), 0u);
    EXPECT_EQ(calls("killDaemon"), 0u);
  }
}

TEST_F(ZelvoWebcamProgramTest, QuitFollowedAtOnceByTheEndOfInputStillPausesAndStopsTheDaemon) {
  Program program(environment());
  launched(program);
  // The bytes stay in the pipe after the close, so the program can read the "15" line before it
  // meets the end of input.
  program.type("15");  // Quit
  program.closeInput();
  EXPECT_EQ(program.waitForExit(), 0) << program.errors;
  // The daemon takes the calls on a thread of its own, maybe after the program has gone.
  EXPECT_TRUE(waitUntil([&] { return calls("killDaemon") > 0; }));
  // Counted only after killDaemon was seen, so the pause must have been recorded by then.
  EXPECT_EQ(calls("pauseWebCam"), 1u);
  EXPECT_EQ(calls("killDaemon"), 1u);
}

TEST_F(ZelvoWebcamProgramTest, ASecondCopySaysOneIsRunningAndTheFirstKeepsWorking) {
  Program first(environment());
  launched(first);
  Program second(environment());
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.waitForExit(), 1);
  EXPECT_NE(second.errors.find("ZelvoWebcam is already running."), std::string::npos);
  first.type("open");
  EXPECT_TRUE(first.waitForOutput("menu (open"));
  EXPECT_EQ(calls("killDaemon"), 0u);
  ::kill(first.pid(), SIGTERM);
  // The first copy must also end cleanly, with 0, after having turned the second away.
  EXPECT_EQ(first.waitForExit(), 0);
}

TEST_F(ZelvoWebcamProgramTest, HelpAndVersionAnswerWithoutSideEffects) {
  // Program passes no arguments, so these runs are spawned by hand. The first three options must
  // exit with 0, the unknown one with 2.
  for (const char* option : {"--help", "-h", "--version", "--bogus"}) {
    SCOPED_TRACE(option);
    pid_t pid = -1;
    std::vector<std::string> env = environment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(ZELVO_WEBCAM_PROGRAM), const_cast<char*>(option), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, ZELVO_WEBCAM_PROGRAM, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), std::string(option) == "--bogus" ? 2 : 0);
    EXPECT_FALSE(fs::exists(folder / "config" / "autostart"));
    // The count isn't reset between options, so it covers the earlier runs of the loop too.
    EXPECT_EQ(daemon->acceptedCount(), 0u);
  }
}

}  // namespace
