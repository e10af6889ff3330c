#include "platform/ui/TerminalUIBackend.h"

#include <charconv>
#include <memory>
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

std::optional<size_t> number(std::string_view text) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

void describeMenu(std::ostringstream& out, const Menu& menu, const std::string& prefix, int depth) {
  for (size_t i = 0; i < menu.numberOfItems(); ++i) {
    const auto& item = menu.items()[i];
    if (item->isHidden()) continue;
    const std::string index = prefix + std::to_string(i);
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
  while (!info.empty()) {
    const size_t end = info.find('\n');
    out << "  " << PrintableText::of(info.substr(0, end)) << "\n";
    info = end == std::string_view::npos ? std::string_view() : info.substr(end + 1);
  }
  for (size_t i = 0; i < alert.buttons().size(); ++i) {
    out << "  " << (i + 1) << ") " << PrintableText::of(alert.buttons()[i]) << "\n";
  }
  return out.str();
}

}  // namespace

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
        for (const auto& control : content->controls()) {
          if (control->isHidden()) continue;
          out << "    " << PrintableText::of(control->identifier()) << ": " << PrintableText::of(control->describe()) << "\n";
        }
      }
    } else {
      out << "window " << PrintableText::of(window->identifier()) << " closed\n";
    }
    parts.emplace_back("window " + window->identifier(), out.str());
  }
  return parts;
}

void TerminalUIBackend::start(Application& application) {
  out_ << kTerminalHelp << std::flush;
  std::weak_ptr<Application> weak = application.shared_from_this();
  // The reader may stay blocked on input until the process ends, so it is not joined.
  std::thread([this, weak] {
    std::string line;
    bool tooLong = false;
    for (int c; (c = in_.get()) != std::char_traits<char>::eof();) {
      if (c != '\n') {
        // A line past the limit is dropped whole, without keeping it in memory.
        if (line.size() < kMaxLineLength) {
          line += static_cast<char>(c);
        } else {
          tooLong = true;
        }
        continue;
      }
      DispatchQueue::main()->async([this, weak, line = std::move(line), tooLong] {
        auto app = weak.lock();
        if (!app) return;
        if (tooLong) {
          out_ << "line longer than " << kMaxLineLength << " bytes; ignored\n" << std::flush;
        } else {
          handleLine(*app, line);
        }
      });
      line.clear();
      tooLong = false;
    }
    DispatchQueue::main()->async([weak] {
      if (auto app = weak.lock()) app->terminate();
    });
  }).detach();
}

void TerminalUIBackend::render(Application& application) { print(application, false); }

void TerminalUIBackend::print(Application& application, bool everything) {
  const bool inFull = everything || !printedOnce_;
  printedOnce_ = true;
  for (auto [key, text] : describe(application, flags_, inFull)) {
    // What a closed menu printed in full is remembered as closed: it is not printed again until
    // it opens or is asked for.
    if (inFull && key.starts_with("menu ") && text.starts_with("menu (closed")) {
      out_ << text;
      shown_[key] = "menu (closed)\n";
      continue;
    }
    auto& last = shown_[key];
    if (!everything && last == text) continue;
    last = text;
    out_ << text;
  }
  if (everything && !alerts_.empty()) out_ << describeAlert(*alerts_.front().alert);
  out_ << std::flush;
}

void TerminalUIBackend::presentAlert(const std::shared_ptr<Alert>& alert, const std::shared_ptr<Window>&,
                                     std::function<void(int64_t)> completion) {
  alerts_.push_back(PendingAlert{alert, std::move(completion)});
  if (alerts_.size() == 1) out_ << describeAlert(*alert) << std::flush;
}

void TerminalUIBackend::answerAlert(Application& application, const std::string& line) {
  const auto choice = number(line);
  const auto& buttons = alerts_.front().alert->buttons();
  if (!choice || *choice < 1 || *choice > buttons.size()) {
    out_ << "answer the alert first: 1 to " << buttons.size() << "\n" << std::flush;
    return;
  }
  PendingAlert answered = std::move(alerts_.front());
  alerts_.erase(alerts_.begin());
  if (answered.completion) answered.completion(kAlertFirstButtonReturn + static_cast<int64_t>(*choice - 1));
  if (!alerts_.empty()) out_ << describeAlert(*alerts_.front().alert) << std::flush;
}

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
    flags_ ^= kEventModifierFlagOption;
    out_ << ((flags_ & kEventModifierFlagOption) ? "option key held\n" : "option key released\n") << std::flush;
  } else if (w.size() == 1 && (w[0] == "sleep" || w[0] == "wake")) {
    Workspace::shared().notificationCenter().post(
        std::string(w[0] == "sleep" ? kWorkspaceWillSleepNotification : kWorkspaceDidWakeNotification));
  } else if ((w[0] == "close" && w.size() == 2) || (w[0] == "press" && w.size() == 3) ||
             (w[0] == "select" && w.size() == 4)) {
    actOnWindow(application, w);
  } else if (w.size() != 1 || !chooseMenuItem(application, w[0])) {
    out_ << "unknown command; type help\n" << std::flush;
  }
}

}  // namespace platform
