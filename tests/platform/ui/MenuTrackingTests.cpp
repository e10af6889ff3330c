/*
 * Runs menus and run-loop timers on a manual clock. The timer tests show which run-loop mode lets
 * a timer fire; they move time with advance(), which also drains the main queue, so tick counts
 * are exact and nothing sleeps. The last test chooses items by index path and has the menu's
 * delegate and the item actions write to one log, so the log shows the order of opening, closing
 * and acting.
 */
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Timer.h"

using namespace std::chrono_literals;
using platform::Menu;
using platform::MenuItem;
using platform::RunLoop;
using platform::RunLoopMode;
using platform::Timer;

namespace {

class MenuTrackingTest : public ui_test::UITest {};

class RecordingDelegate : public platform::MenuDelegate {
 public:
  void menuWillOpen(Menu&) override { log.push_back("open"); }
  void menuDidClose(Menu&) override { log.push_back("close"); }
  std::vector<std::string> log;
};

TEST_F(MenuTrackingTest, ATrackingTimerFiresOnlyWhileAMenuIsOpen) {
  auto item = application->statusBar().statusItemWithLength(platform::kSquareStatusItemLength);
  item->setMenu(Menu::create());
  int ticks = 0;
  auto timer = Timer::create(0.3, true, [&](Timer&) { ++ticks; });
  RunLoop::main().addTimer(timer, RunLoopMode::EventTracking);
  advance(300ms);
  EXPECT_EQ(ticks, 0);  // the menu is closed
  item->openMenu();
  advance(300ms);
  advance(300ms);
  EXPECT_EQ(ticks, 2);
  item->closeMenu();
  advance(300ms);
  EXPECT_EQ(ticks, 2);
  item->openMenu();
  // The interval that passed while the menu was closed isn't made up: one advance after reopening
  // takes ticks from 2 to 3, not to 4.
  advance(300ms);
  EXPECT_EQ(ticks, 3);
  timer->invalidate();
  // Three whole intervals go by, so a timer that was still scheduled would show up in the count.
  advance(900ms);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(MenuTrackingTest, OneShotAndCommonModeTimersAndUserInfo) {
  int once = 0, common = 0;
  auto oneShot = Timer::create(1.0, false, [&](Timer& t) {
    ++once;
    // userInfo is a std::any, and any_cast throws unless the type matches exactly; the literal 7
    // is stored as an int.
    EXPECT_EQ(std::any_cast<int>(t.userInfo()), 7);
  }, 7);
  auto always = Timer::create(0.5, true, [&](Timer&) { ++common; });
  RunLoop::main().addTimer(oneShot, RunLoopMode::Default);
  RunLoop::main().addTimer(always, RunLoopMode::Common);
  // One big step still runs each due firing: 3.0 s at 0.5 s apart gives 6, while the one-shot
  // fires at 1.0 s and is invalid afterwards.
  advance(3000ms);
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(oneShot->isValid());
  EXPECT_EQ(common, 6);
  // The action holds `common` by reference, and TearDown drains the main queue after this test's
  // locals are gone, so the timer must stop here.
  always->invalidate();
}

TEST_F(MenuTrackingTest, ChoosingAnItemClosesTheMenuThenSendsItsActionIfItCan) {
  auto item = application->statusBar().statusItemWithLength(20);
  auto menu = Menu::create();
  auto delegate = std::make_shared<RecordingDelegate>();
  menu->setDelegate(delegate);
  auto act = [&](std::string name) {
    // `name` is copied because it is a parameter of the outer lambda and ends when that returns;
    // the other captures refer to the test's locals.
    return [&, name](const std::shared_ptr<MenuItem>& sender) {
      EXPECT_FALSE(menu->isTracking());
      delegate->log.push_back(name + " from " + sender->title());
    };
  };
  menu->addItem(MenuItem::create("plain", "a", act("a")));
  menu->addItem(MenuItem::create("disabled"));
  menu->addItem(MenuItem::create("hidden", "h", act("h")));
  menu->itemAtIndex(2)->setHidden(true);
  auto sub = Menu::create();
  sub->addItem(MenuItem::create("inner", "i", act("i")));
  menu->addItem(MenuItem::create("parent"));
  menu->setSubmenu(sub, menu->itemAtIndex(3));
  item->setMenu(menu);

  struct Case {
    std::vector<size_t> path;
    bool acted;
  };
  // A path has one index per menu level: {3, 0} is item 3's submenu, then its item 0. {3} stops at
  // the parent, which has no action, and {9} and {3, 5} point past the end of a menu.
  for (const Case& c : {Case{{0}, true}, Case{{1}, false}, Case{{2}, false}, Case{{3, 0}, true}, Case{{3}, false},
                        Case{{9}, false}, Case{{3, 5}, false}}) {
    delegate->log.clear();
    EXPECT_EQ(item->chooseMenuItem(c.path), c.acted);
    EXPECT_FALSE(item->isMenuOpen());
    // The delegate sits on the outer menu alone, so a submenu choice also logs one open and one
    // close; an action that ran adds the third entry.
    EXPECT_EQ(delegate->log.size(), c.acted ? 3u : 2u);
    EXPECT_EQ(delegate->log[0], "open");
    EXPECT_EQ(delegate->log[1], "close");
  }
  EXPECT_TRUE(menu->itemAtIndex(3)->isEnabled());  // a submenu makes an item enabled
  EXPECT_FALSE(menu->itemAtIndex(1)->isEnabled());
  EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Default);
}

}  // namespace
