/*
 * Turns the model into named parts of text and lines of input into actions. On the way out,
 * describe() builds the parts and print() writes those that differ from what shown_ remembers. On
 * the way in, the reader thread cuts the input into lines and posts each to the main queue, where
 * handleLine() acts on it. Alerts wait in a queue whose front one takes all input until it is
 * answered. The destructor depends on a fixed order: mark the backend gone, wake the reader, join
 * it, close the pipe.
 */
#include "platform/ui/TerminalUIBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/PrintableText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/Workspace.h"

namespace platform {

namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> result;
  for (std::string w; in >> w;) result.push_back(w);
  return result;
}

// Accepts only a whole run of digits: "12" gives 12, while "", "-1", "1a" and a value too large
// for size_t give nothing.
std::optional<size_t> number(std::string_view text) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

void describeMenu(std::ostringstream& out, const Menu& menu, const std::string& prefix, int depth) {
  for (size_t i = 0; i < menu.numberOfItems(); ++i) {
    const auto& item = menu.items()[i];
    // Hidden items are skipped without renumbering, so the number printed is the index that
    // chooseMenuItem() takes. With item 1 hidden, the list reads 0, 2, 3.
    if (item->isHidden()) continue;
    const std::string index = prefix + std::to_string(i);
    // The index is padded to six columns, or followed by one space when it is longer. At depth 1,
    // "3.1" gets 6 spaces before it and 3 after.
    out << std::string(static_cast<size_t>(2 + 4 * depth), ' ') << index << std::string(index.size() < 6 ? 6 - index.size() : 1, ' ')
        << std::string(static_cast<size_t>(2 * item->indentationLevel()), ' ');
    if (item->isSeparator()) {
      out << "--------\n";
      continue;
    }
    out << PrintableText::of(item->title());
    if (item->submenu()) out << " >";
    if (!item->isEnabled()) out << "   (disabled)";
    out << "\n";
    if (item->submenu()) describeMenu(out, *item->submenu(), index + ".", depth + 1);
  }
}

std::string describeAlert(const Alert& alert) {
  std::ostringstream out;
  out << (alert.alertStyle() == AlertStyle::Critical ? "alert (critical): " : "alert: ")
      << PrintableText::of(alert.messageText()) << "\n";
  // The informative text may run over several lines; each is shown, escaped on its own.
  std::string_view info = alert.informativeText();
  // Each pass takes the text up to the next newline; without one, substr(0, npos) takes the rest.
  // "a\n\nb" gives three lines, the middle one blank, and a newline at the very end adds none.
  while (!info.empty()) {
    const size_t end = info.find('\n');
    out << "  " << PrintableText::of(info.substr(0, end)) << "\n";
    info = end == std::string_view::npos ? std::string_view() : info.substr(end + 1);
  }
  for (size_t i = 0; i < alert.buttons().size(); ++i) {
    // Buttons are numbered from 1 here; answerAlert() takes the 1 off again.
    out << "  " << (i + 1) << ") " << PrintableText::of(alert.buttons()[i]) << "\n";
  }
  return out.str();
}

}  // namespace

// Each part is a key and its text. print() compares texts by key from one call to the next, so a
// key has to stay the same while its part's content changes.
std::vector<std::pair<std::string, std::string>> TerminalUIBackend::describe(Application& application, uint64_t flags,
                                                                             bool closedMenusInFull) {
  std::vector<std::pair<std::string, std::string>> parts;
  for (size_t n = 0; n < application.statusBar().items().size(); ++n) {
    const auto& item = application.statusBar().items()[n];
    const std::string key = "status " + std::to_string(n);
    parts.emplace_back(key, "status icon: " + (item->image().name.empty() ? "(none)" : PrintableText::of(item->image().name)) + "\n");
    if (!item->menu()) continue;
    if (!item->isMenuOpen() && !closedMenusInFull) {
      parts.emplace_back("menu " + std::to_string(n), "menu (closed)\n");
      continue;
    }
    std::ostringstream menu;
    menu << "menu (" << (item->isMenuOpen() ? "open" : "closed")
         << ((flags & kEventModifierFlagOption) ? ", option key held" : "") << "):\n";
    describeMenu(menu, *item->menu(), "", 0);
    parts.emplace_back("menu " + std::to_string(n), menu.str());
  }
  for (const auto& window : application.windows()) {
    std::ostringstream out;
    if (window->isVisible()) {
      out << "window " << PrintableText::of(window->identifier()) << " \"" << PrintableText::of(window->title()) << "\""
          << (window->isKeyWindow() ? " (key)" : "") << ":\n";
      if (const auto& content = window->contentViewController()) {
        std::set<const RadioGroup*> titled;
        for (const auto& control : content->controls()) {
          if (control->isHidden()) continue;
          // A radio group's title heads its first radio.
          auto radio = std::dynamic_pointer_cast<Button>(control);
          // insert().second is true only the first time a group is met, so the title is printed
          // once. Hidden controls were passed over above, so it heads the group's first visible
          // radio.
          if (const auto* group = radio ? radio->radioGroup().get() : nullptr;
              group && !group->title.empty() && titled.insert(group).second) {
            out << "    " << PrintableText::of(group->title) << ":\n";
          }
          out << "    " << PrintableText::of(control->identifier()) << ": " << control->describe() << "\n";
        }
      }
    } else {
      // A closed window still yields a part, so that its text changes and print() reports the
      // closing.
      out << "window " << PrintableText::of(window->identifier()) << " closed\n";
    }
    parts.emplace_back("window " + window->identifier(), out.str());
  }
  return parts;
}

TerminalUIBackend::~TerminalUIBackend() {
  // Expires the weak pointers in blocks already queued, so that those which run later return
  // without using this object.
  alive_.reset();
  if (stopPipe_[1] >= 0) {
    const char stop = 0;
    // The byte makes poll() in readSome() return, which ends the reader. A write interrupted by a
    // signal is tried again, since the join below would otherwise wait for more input.
    while (::write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
  }
  if (reader_.joinable()) reader_.join();
  // Closed only after the join, while no thread can be polling these descriptors.
  for (int fd : stopPipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void TerminalUIBackend::start(Application& application) {
  out_ << kTerminalHelp << std::flush;
  // A second start prints the help again but keeps the one reader.
  if (reader_.joinable()) return;
  // Only descriptor input needs the pipe; a stream can't be polled and is read to its end. If the
  // pipe can't be made, no reader starts, but the backend still prints.
  if (inputFD_ >= 0 && ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    out_ << "can't read commands: " << std::strerror(errno) << "\n" << std::flush;
    return;
  }
  // The weak pointer keeps the reader from holding the application alive.
  reader_ = std::thread([this, weak = std::weak_ptr<Application>(application.shared_from_this())] { read(weak); });
}

size_t TerminalUIBackend::readSome(char* buffer, size_t size) {
  if (in_) {
    // One character at a time: asking for a full buffer could block after a complete line had
    // already arrived.
    const int c = in_->get();
    if (c == std::char_traits<char>::eof()) return 0;
    buffer[0] = static_cast<char>(c);
    return 1;
  }
  for (;;) {
    pollfd fds[2] = {{inputFD_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    // The stop pipe is looked at before the input, so a stop wins even when more input is waiting.
    if (fds[1].revents != 0) return 0;
    const ssize_t n = ::read(inputFD_, buffer, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A read error counts as the end of input, just as a failed poll does.
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
}

// Touches only the input and what it posts: every block checks that the backend still lives.
void TerminalUIBackend::read(const std::weak_ptr<Application>& weak) {
  const std::weak_ptr<bool> alive = alive_;
  // The check and the work run in one block on the main thread, where the backend is also
  // destroyed, so it can't go between the two. The locked pointer keeps the application alive
  // while the work runs.
  auto post = [alive, weak](std::function<void(TerminalUIBackend&, Application&)> work, TerminalUIBackend* self) {
    DispatchQueue::main()->async([alive, weak, work = std::move(work), self] {
      auto app = weak.lock();
      if (!app || alive.expired()) return;
      work(*self, *app);
    });
  };
  // These two outlive a single read, so a line may arrive in several pieces and one read may hold
  // several lines.
  std::string line;
  bool tooLong = false;
  char buffer[4096];
  for (size_t n; (n = readSome(buffer, sizeof buffer)) > 0;) {
    for (size_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c != '\n') {
        // A line past the limit is dropped whole, without keeping it in memory.
        if (line.size() < kMaxLineLength) {
          line += c;
        } else {
          tooLong = true;
        }
        continue;
      }
      post([line = std::move(line), tooLong](TerminalUIBackend& self, Application& app) {
        if (tooLong) {
          self.out_ << "line longer than " << kMaxLineLength << " bytes; ignored\n" << std::flush;
        } else {
          self.handleLine(app, line);
        }
      }, this);
      // The string was moved from and its content is unspecified, so it is cleared before it is
      // used again.
      line.clear();
      tooLong = false;
    }
  }
  // Stopped because the backend goes: nothing more to tell. Else the input ended.
  if (alive.expired()) return;
  // Goes through the same queue as the lines, behind those already posted.
  post([](TerminalUIBackend&, Application& app) { app.terminate(); }, this);
}

void TerminalUIBackend::render(Application& application) { print(application, false); }

void TerminalUIBackend::print(Application& application, bool everything) {
  // The first print shows closed menus in full even when only a render asked for it.
  const bool inFull = everything || !printedOnce_;
  printedOnce_ = true;
  for (auto [key, text] : describe(application, flags_, inFull)) {
    // What a closed menu printed in full is remembered as closed: it is not printed again until
    // it opens or is asked for.
    if (inFull && key.starts_with("menu ") && text.starts_with("menu (closed")) {
      out_ << text;
      // This has to match the short text from describe() exactly. The next render then finds the
      // part unchanged and prints nothing, and an opened menu differs and is printed.
      shown_[key] = "menu (closed)\n";
      continue;
    }
    auto& last = shown_[key];
    if (!everything && last == text) continue;
    last = text;
    out_ << text;
  }
  // Renders leave the alert out; it is printed when it reaches the front of the queue and when
  // everything is asked for.
  if (everything && !alerts_.empty()) out_ << describeAlert(*alerts_.front().alert);
  out_ << std::flush;
}

void TerminalUIBackend::presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>&,
                                     std::function<void(int64_t)> completion) {
  alerts_.push_back(PendingAlert{alert, std::move(completion)});
  // Shown at once only when no other alert is waiting; later ones are printed as those before them
  // are answered. The window plays no part in a terminal.
  if (alerts_.size() == 1) out_ << describeAlert(*alert) << std::flush;
}

void TerminalUIBackend::answerAlert(Application& application, const std::string& line) {
  const auto choice = number(line);
  const auto& buttons = alerts_.front().alert->buttons();
  if (!choice || *choice < 1 || *choice > buttons.size()) {
    out_ << "answer the alert first: 1 to " << buttons.size() << "\n" << std::flush;
    return;
  }
  // Moved out of the queue before its completion runs: the completion may present another alert,
  // and that changes the vector.
  PendingAlert answered = std::move(alerts_.front());
  alerts_.erase(alerts_.begin());
  // Answer 1 gives kAlertFirstButtonReturn, answer 2 gives one more, and so on.
  if (answered.completion) answered.completion(kAlertFirstButtonReturn + static_cast<int64_t>(*choice - 1));
  if (!alerts_.empty()) out_ << describeAlert(*alerts_.front().alert) << std::flush;
}

// Splits "3.1" into {3, 1} and passes it to the first status item. False means the text is not a
// path or there is no status item, and the caller reports an unknown command. An item that refuses
// is reported here and still returns true.
bool TerminalUIBackend::chooseMenuItem(Application& application, const std::string& path) {
  std::vector<size_t> indexes;
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t dot = rest.find('.');
    auto index = number(rest.substr(0, dot));
    if (!index) return false;
    indexes.push_back(*index);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  const auto& items = application.statusBar().items();
  if (items.empty()) return false;
  if (!items.front()->chooseMenuItem(indexes)) out_ << "item " << path << " can't be chosen now\n" << std::flush;
  return true;
}

// Expects at least two words, which handleLine() has checked. If several visible windows share the
// identifier, the last one is used.
void TerminalUIBackend::actOnWindow(Application& application, const std::vector<std::string>& w) {
  std::shared_ptr<Window> window;
  for (const auto& candidate : application.windows()) {
    if (candidate->isVisible() && candidate->identifier() == w[1]) window = candidate;
  }
  if (!window) {
    out_ << "no open window " << w[1] << "\n" << std::flush;
    return;
  }
  if (w[0] == "close") {
    window->close();
    return;
  }
  const auto& content = window->contentViewController();
  auto control = content && w.size() > 2 ? content->control(w[2]) : nullptr;
  if (w[0] == "press") {
    // The cast gives null both for a missing control and for one of another kind, so a single
    // message covers both.
    auto button = std::dynamic_pointer_cast<Button>(control);
    if (!button || !button->performClick()) out_ << "can't press that\n" << std::flush;
    return;
  }
  auto grid = std::dynamic_pointer_cast<CollectionView>(control);
  auto item = w.size() > 3 ? number(w[3]) : std::nullopt;
  if (!grid || !item || !grid->selectItemsAtIndexPaths({IndexPath{0, *item}})) out_ << "can't select that\n" << std::flush;
}

void TerminalUIBackend::handleLine(Application& application, const std::string& line) {
  const auto w = words(line);
  // Comes before any command, so that "1" answers the alert instead of choosing menu item 1. Even
  // "help" or an empty line only repeats the prompt.
  if (!alerts_.empty()) {
    answerAlert(application, w.empty() ? std::string() : w[0]);
    return;
  }
  const auto& items = application.statusBar().items();
  auto statusItem = items.empty() ? nullptr : items.front();
  if (w.empty()) {
    print(application, true);
  } else if (w[0] == "help" || w[0] == "?") {
    out_ << kTerminalHelp << std::flush;
  } else if (w.size() == 1 && (w[0] == "open" || w[0] == "o")) {
    if (statusItem) statusItem->openMenu();
  } else if (w.size() == 1 && (w[0] == "close" || w[0] == "c")) {
    if (statusItem) statusItem->closeMenu();
  } else if (w.size() == 1 && (w[0] == "option" || w[0] == "alt")) {
    // Each "option" line flips the bit; other code sees it through modifierFlags().
    flags_ ^= kEventModifierFlagOption;
    out_ << ((flags_ & kEventModifierFlagOption) ? "option key held\n" : "option key released\n") << std::flush;
  } else if (w.size() == 1 && (w[0] == "sleep" || w[0] == "wake")) {
    Workspace::shared().notificationCenter().post(
        std::string(w[0] == "sleep" ? kWorkspaceWillSleepNotification : kWorkspaceDidWakeNotification));
  } else if ((w[0] == "close" && w.size() == 2) || (w[0] == "press" && w.size() == 3) ||
             (w[0] == "select" && w.size() == 4)) {
    // The word count tells the forms apart: "close" alone shuts the menu, while "close" with a
    // name shuts that window.
    actOnWindow(application, w);
  } else if (w.size() != 1 || !chooseMenuItem(application, w[0])) {
    out_ << "unknown command; type help\n" << std::flush;
  }
}

}  // namespace platform
