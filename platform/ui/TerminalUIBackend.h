#pragma once
// The backend for a terminal: prints the status item's image name, the open menu, the visible
// windows and any alert whenever they change, and takes the user's actions as lines of text
// (see kTerminalHelp). A closed menu is printed in full once, at the start and on request, and
// then only said to be closed, so that changes behind it don't flood the terminal. Text from the
// model is printed with control characters escaped. Lines are read on a thread of their own and
// handled on the main queue; a line longer than kMaxLineLength is refused; the end of input
// terminates the application (which may wait for work it has in hand). The reader is stopped and
// joined when the backend goes, and no line it read reaches a backend that is gone. Main thread
// only, except the reader.

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ui/UIBackend.h"

namespace platform {

inline constexpr std::string_view kTerminalHelp =
    "commands:\n"
    "  open | close            open or close the status menu\n"
    "  <n> | <n>.<m>           choose menu item n (m: item of its submenu)\n"
    "  option                  hold or release the option key\n"
    "  press <window> <control>        click a button of a window\n"
    "  select <window> <control> <n>   select item n of a window's grid\n"
    "  close <window>          close a window\n"
    "  sleep | wake            the system goes to sleep, or wakes\n"
    "  <n> while an alert shows: press its button n\n"
    "  help                    this text; an empty line shows everything again\n"
    "items a program hides show while the option key is held: type option, then open\n";

inline constexpr size_t kMaxLineLength = 4096;

class TerminalUIBackend final : public UIBackend {
 public:
  // Reads `in`, which must end or go on giving lines: the backend waits for the reader when it goes.
  TerminalUIBackend(std::istream& in, std::ostream& out) : in_(&in), out_(out) {}
  // Reads the file descriptor `inputFD` (the terminal), which the backend does not own; waiting
  // for input there stops when the backend goes.
  TerminalUIBackend(int inputFD, std::ostream& out) : inputFD_(inputFD), out_(out) {}
  ~TerminalUIBackend() override;
  TerminalUIBackend(const TerminalUIBackend&) = delete;
  TerminalUIBackend& operator=(const TerminalUIBackend&) = delete;

  void start(Application& application) override;
  void render(Application& application) override;
  void presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>& window,
                    std::function<void(int64_t)> completion) override;
  uint64_t modifierFlags() const override { return flags_; }

  // Handles one line of input. Main thread.
  void handleLine(Application& application, const std::string& line);

  // The text of each part of the screen, by part name, in drawing order; closed menus in full
  // only when asked.
  static std::vector<std::pair<std::string, std::string>> describe(Application& application, uint64_t flags,
                                                                   bool closedMenusInFull = true);

 private:
  struct PendingAlert {
    std::shared_ptr<Alert> alert;
    std::function<void(int64_t)> completion;
  };

  void read(const std::weak_ptr<Application>& application);
  // The next bytes of input into `buffer`: their count, 0 at the end of input or once stopped.
  size_t readSome(char* buffer, size_t size);
  void print(Application& application, bool everything);
  void answerAlert(Application& application, const std::string& line);
  bool chooseMenuItem(Application& application, const std::string& path);
  void actOnWindow(Application& application, const std::vector<std::string>& words);

  std::istream* in_ = nullptr;
  int inputFD_ = -1;
  std::ostream& out_;
  std::thread reader_;
  int stopPipe_[2] = {-1, -1};  // written to when the backend goes
  // Held by the backend only; the reader's lines are handled while it lives (main thread).
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uint64_t flags_ = 0;
  std::map<std::string, std::string> shown_;
  bool printedOnce_ = false;
  std::vector<PendingAlert> alerts_;
};

}  // namespace platform
