/*
 * Feeds command lines to the terminal backend and compares what it prints and what happens to the
 * model. The fixture builds one status menu, and its tests pass lines straight to handleLine
 * through type(), then collect the output with take(). The two reader tests at the end launch an
 * application instead and let the backend read its own input, from a string stream and from a
 * pipe. Those have to pump the main queue with runMainUntil, because the lines arrive from a
 * reader that works alongside the test.
 */
#include "platform/ui/TerminalUIBackend.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

#include "UITestSupport.h"
#include "platform/foundation/PrintableText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/Workspace.h"

using platform::Menu;
using platform::MenuItem;

namespace {

// The terminal backend on string streams, driving a small status menu.
class TerminalUIBackendTest : public ui_test::UITest {
 protected:
  // The base SetUp comes first because it makes the application, whose headless backend is then
  // replaced by the terminal one. The tests rely on the menu's indices: 0 can be chosen, 1 is a
  // separator, 2 has no action and is therefore disabled, 3 holds a submenu and 4 is hidden.
  void SetUp() override {
    UITest::SetUp();
    terminal = std::make_shared<platform::TerminalUIBackend>(input, output);
    application->setBackend(terminal);
    item = application->statusBar().statusItemWithLength(platform::kSquareStatusItemLength);
    auto menu = Menu::create();
    menu->addItem(MenuItem::create("Say hi", "hi", [this](const auto&) { chosen.push_back("hi"); }));
    menu->addItem(MenuItem::separator());
    menu->addItem(MenuItem::create("Quiet"));
    auto sub = Menu::create();
    sub->addItem(MenuItem::create("Deep", "deep", [this](const auto&) { chosen.push_back("deep"); }));
    menu->addItem(MenuItem::create("More"));
    menu->setSubmenu(sub, menu->itemAtIndex(3));
    menu->addItem(MenuItem::create("Secret"));
    menu->itemAtIndex(4)->setHidden(true);
    item->setMenu(menu);
    item->setImage({"badge", std::nullopt});
    // The first drawing is taken out here, so that a later take() returns just what the test
    // itself caused.
    initial = take();
  }
  // Returns what was printed since the last call. The main queue is drained first so that queued
  // redraws are part of the text, and the stream is then emptied for the next call.
  std::string take() {
    platform::DispatchQueue::drainMain();
    std::string text = output.str();
    output.str("");
    return text;
  }
  // Handles the line on the calling thread, as if it had been read from the input; tests check
  // chosen items and the open state right after it, without draining.
  void type(const std::string& line) { terminal->handleLine(*application, line); }

  std::istringstream input;
  std::ostringstream output;
  std::shared_ptr<platform::TerminalUIBackend> terminal;
  std::shared_ptr<platform::StatusItem> item;
  std::vector<std::string> chosen;
  std::string initial;  // what the first drawing printed
};

TEST_F(TerminalUIBackendTest, PrintsTheIconAndMenuWhenTheyChangeAndOnlyThen) {
  // The hidden item 4 is left out, while the separator keeps its index 1. The submenu's item
  // appears as 3.0, which is also what a user types to choose it.
  EXPECT_EQ(initial,
            "status icon: badge\n"
            "menu (closed):\n"
            "  0     Say hi\n"
            "  1     --------\n"
            "  2     Quiet   (disabled)\n"
            "  3     More >\n"
            "      3.0   Deep\n");
  item->setImage({"badge", std::nullopt});
  // A change notice that leaves the drawing as it was prints nothing, and neither does setting an
  // equal image.
  platform::Application::modelChanged();
  EXPECT_EQ(take(), "");
  item->setImage({"badge-active", std::nullopt});
  EXPECT_EQ(take(), "status icon: badge-active\n");
  // Changes behind the closed menu are not printed; they show once it opens.
  item->menu()->itemAtIndex(4)->setHidden(false);
  item->menu()->itemAtIndex(2)->setIndentationLevel(1);
  EXPECT_EQ(take(), "");
  type("open");
  // One indentation level puts two more spaces before Quiet. Secret is listed now that it isn't
  // hidden, and is disabled because it has no action.
  EXPECT_NE(take().find("  2       Quiet   (disabled)\n  3     More >\n      3.0   Deep\n  4     Secret   (disabled)\n"),
            std::string::npos);
  item->menu()->itemAtIndex(0)->setTitle("Say hello");
  EXPECT_NE(take().find("Say hello"), std::string::npos);  // open: each change shows
  type("close");
  // Closing prints one line and doesn't repeat the items.
  EXPECT_EQ(take(), "menu (closed)\n");
  type("");  // everything again
  const std::string everything = take();
  EXPECT_NE(everything.find("status icon: badge-active\n"), std::string::npos);
  EXPECT_NE(everything.find("  0     Say hello\n"), std::string::npos);
}

TEST_F(TerminalUIBackendTest, TextFromTheModelIsPrintedWithControlCharactersEscaped) {
  type("open");
  take();
  // Printed raw, the newline would let the rest of the title pass for a menu line of its own. In
  // this literal, \x07 ends at the following backslash; directly before "forged" it would swallow
  // the f, because a \x escape takes all the hex digits that follow.
  item->menu()->itemAtIndex(0)->setTitle("evil\x1b]0;owned\x07\nforged   (disabled)");
  const std::string shown = take();
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_EQ(shown.find('\x07'), std::string::npos);
  // Each control character becomes visible text: ESC turns into the four characters \x1b, and the
  // newline into \n.
  EXPECT_NE(shown.find("evil\\x1b]0;owned\\x07\\nforged"), std::string::npos);
  EXPECT_EQ(platform::PrintableText::of("a\tb\x7f"), "a\\tb\\x7f");  // the escapes the backend prints with
}

TEST_F(TerminalUIBackendTest, HelpSaysHowHiddenItemsAreReached) {
  type("help");
  EXPECT_NE(take().find("items a program hides show while the option key is held"), std::string::npos);
}

TEST_F(TerminalUIBackendTest, CommandsChooseItemsAndHoldTheOptionKey) {
  // Items can be chosen by number without opening the menu first.
  type("0");
  type("3.0");
  type("2");  // disabled
  // The disabled item 2 adds nothing to `chosen`; the user gets a message instead.
  EXPECT_EQ(chosen, (std::vector<std::string>{"hi", "deep"}));
  EXPECT_NE(take().find("item 2 can't be chosen now"), std::string::npos);
  type("open");
  EXPECT_TRUE(item->isMenuOpen());
  type("option");
  EXPECT_TRUE(platform::Event::modifierFlags() & platform::kEventModifierFlagOption);
  EXPECT_NE(take().find("menu (open, option key held):"), std::string::npos);
  type("close");
  // `alt` works on the same flag as `option`: the first command set it, and after this one it is
  // clear.
  type("alt");
  EXPECT_FALSE(platform::Event::modifierFlags() & platform::kEventModifierFlagOption);
  EXPECT_FALSE(item->isMenuOpen());
  take();
  // These fail in different ways: an unknown word, a path with a letter in it, a negative number,
  // a command without its arguments, and two numbers where one is expected.
  for (const char* nonsense : {"frobnicate", "1.x", "-1", "press", "4 4"}) {
    type(nonsense);
    EXPECT_NE(take().find("unknown command"), std::string::npos) << nonsense;
  }
}

TEST_F(TerminalUIBackendTest, AnAlertTakesTheNextAnswersUntilOneOfItsButtonsIsPicked) {
  auto alert = platform::Alert::create();
  alert->setMessageText("Restart Needed");
  alert->setInformativeText("Really?");
  alert->addButtonWithTitle("Relaunch");
  alert->addButtonWithTitle("Later");
  alert->setAlertStyle(platform::AlertStyle::Critical);
  int64_t answer = 0;
  // Returns before there is an answer; the handler runs once a button is picked, so `answer` has
  // to outlive the alert.
  alert->runModal([&](int64_t response) { answer = response; });
  // Buttons are numbered from 1 in the order they were added, unlike menu items, which start at 0.
  EXPECT_EQ(take(), "alert (critical): Restart Needed\n  Really?\n  1) Relaunch\n  2) Later\n");
  type("0");  // would choose a menu item: the alert comes first
  // Two buttons make 1 and 2 the valid answers, so neither 0 nor 3 ends the alert or reaches the
  // menu.
  type("3");
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(answer, 0);
  type("2");
  EXPECT_EQ(answer, platform::kAlertSecondButtonReturn);
  // With the alert gone, the same line chooses menu item 0 again.
  type("0");
  EXPECT_EQ(chosen, std::vector<std::string>{"hi"});
}

class Panel : public platform::ViewController {
 public:
  Panel() {
    button = platform::Button::create("apply", "Apply");
    // The action holds a plain `this`, which avoids an ownership cycle with the button the panel
    // owns; a button kept longer than its panel must not be clicked.
    button->setAction([this](const auto&) { ++presses; });
    addControl(button);
    setTitle("Settings");
  }
  std::shared_ptr<platform::Button> button;
  int presses = 0;
};

TEST_F(TerminalUIBackendTest, WindowsShowTheirControlsAndTakeClicks) {
  auto panel = std::make_shared<Panel>();
  auto controller = platform::WindowController::create(platform::Window::create("Prefs", panel));
  controller->showWindow();
  // The line shows the window's name, then the controller's title in quotes. Below it, each
  // control is listed under the identifier that the press command takes.
  EXPECT_NE(take().find("window Prefs \"Settings\" (key):\n    apply: [Apply]\n"), std::string::npos);
  type("press Prefs apply");
  type("press Prefs nothing");
  type("press Nowhere apply");
  // Of the three commands one finds both its window and its control; the other two are answered
  // with different messages, checked below.
  EXPECT_EQ(panel->presses, 1);
  const std::string said = take();
  EXPECT_NE(said.find("can't press that"), std::string::npos);
  EXPECT_NE(said.find("no open window Nowhere"), std::string::npos);
  type("close Prefs");
  EXPECT_FALSE(controller->window()->isVisible());
  EXPECT_NE(take().find("window Prefs closed"), std::string::npos);
}

TEST_F(TerminalUIBackendTest, SleepAndWakeArePostedToTheWorkspace) {
  std::vector<std::string> heard;
  auto& center = platform::Workspace::shared().notificationCenter();
  auto token = center.addObserver("", nullptr, [&](const platform::Notification& n) { heard.push_back(n.name); });
  type("sleep");
  type("wake");
  // The workspace's center is shared and outlives this test, while the observer writes to the
  // local `heard`, so it has to be removed here.
  center.removeObserver(token);
  EXPECT_EQ(heard, (std::vector<std::string>{std::string(platform::kWorkspaceWillSleepNotification),
                                             std::string(platform::kWorkspaceDidWakeNotification)}));
}

// The reader: a line past the limit is refused whole and the next one still works; the end of
// input asks the application to terminate.
TEST(TerminalUIBackendReaderTest, LongLinesAreRefusedAndTheEndOfInputTerminates) {
  auto application = std::make_shared<platform::Application>();
  platform::Application::setShared(application);
  // The first line is one byte over the limit; `help` after it shows that reading goes on, and
  // then the stream ends.
  std::istringstream input(std::string(platform::kMaxLineLength + 1, 'x') + "\nhelp\n");
  std::ostringstream output;
  auto terminal = std::make_shared<platform::TerminalUIBackend>(input, output);
  application->setBackend(terminal);
  application->finishLaunching();
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] { return application->isTerminated(); }));
  const std::string text = output.str();
  const size_t refused = text.find("line longer than 4096 bytes; ignored");
  ASSERT_NE(refused, std::string::npos);
  // The search starts at the refusal because the command list is also printed at the start, which
  // would otherwise satisfy it.
  EXPECT_NE(text.find("commands:", refused), std::string::npos);  // help answered after it
  platform::Application::setShared(nullptr);
}

// The terminal's reader waits on the input while the program ends: the backend going stops and
// joins it, and what arrives later reaches nothing.
TEST(TerminalUIBackendReaderTest, TheBackendGoingStopsTheReaderWaitingOnTheTerminal) {
  auto application = std::make_shared<platform::Application>();
  platform::Application::setShared(application);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::ostringstream output;
  // The backend reads from the pipe's read end. The test keeps the write end open throughout, so
  // the reader waits for more and doesn't meet the end of input, which would terminate the
  // application.
  auto terminal = std::make_shared<platform::TerminalUIBackend>(fds[0], output);
  application->setBackend(terminal);
  application->finishLaunching();
  const std::string typed = "help\n";
  ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(platform::DispatchQueue::runMainUntil([&] {
    const std::string text = output.str();
    // The first and last matches differ only when the list has been printed twice. With no match
    // at all both are npos and compare equal, so the wait goes on.
    return text.find("commands:") != text.rfind("commands:");  // printed at the start and for help
  }));
  // A line read but not yet handled when the backend goes is dropped with it.
  ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // The application and `terminal` both own the backend; it goes once both have let go, so the
  // order here matters.
  application->setBackend(nullptr);
  terminal.reset();  // joins the reader, which was waiting on the pipe
  // The write still succeeds because the test, not the backend, owns the read end and hasn't
  // closed it yet.
  ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  platform::DispatchQueue::drainMain();
  EXPECT_FALSE(application->isTerminated());
  ::close(fds[0]);
  ::close(fds[1]);
  platform::Application::setShared(nullptr);
}

}  // namespace
