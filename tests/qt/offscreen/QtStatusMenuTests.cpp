// The status menu drawn from the model: entries in the model's order, plain titles, hidden and
// disabled items, submenus, changes in place while the menu is open, and choices by index path.

#include <QAction>
#include <QMenu>

#include <vector>

#include "QtTestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessUIBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/qt/QtStatusMenu.h"

namespace {

using platform::Menu;
using platform::MenuItem;

class QtStatusMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_test::qtApplication();
    platform::Application::setShared(std::make_shared<platform::Application>());
    item = std::make_shared<platform::StatusItem>(platform::kSquareStatusItemLength);
    auto menu = Menu::create();
    menu->addItem(MenuItem::create("Tom & Jerry <b>bold</b>"));
    menu->addItem(MenuItem::separator());
    menu->addItem(MenuItem::create("Choose", "choose", [this](const std::shared_ptr<MenuItem>&) { chosen.push_back("Choose"); }));
    auto effects = MenuItem::create("Effect");
    menu->addItem(effects);
    auto sub = Menu::create();
    sub->addItem(MenuItem::create("Sobel", "useRenderer:", [this](const std::shared_ptr<MenuItem>& s) { chosen.push_back(s->title()); }));
    menu->setSubmenu(sub, effects);
    menu->addItem(MenuItem::separator());
    menu->addItem(MenuItem::create("Quit", "quit", [this](const std::shared_ptr<MenuItem>&) { chosen.push_back("Quit"); }));
    item->setMenu(menu);
  }
  void TearDown() override {
    drawn.reset();
    platform::Application::setShared(nullptr);
    platform::DispatchQueue::drainMain();
  }

  std::vector<QAction*> modelEntries() const {
    std::vector<QAction*> entries;
    for (QAction* a : drawn->menu()->actions()) {
      if (a != drawn->revealAction()) entries.push_back(a);
    }
    return entries;
  }

  std::shared_ptr<platform::StatusItem> item;
  std::unique_ptr<platform::QtStatusMenu> drawn;
  std::vector<std::string> chosen;
};

TEST_F(QtStatusMenuTest, EntriesFollowTheModelsOrderTitlesAndStates) {
  drawn = std::make_unique<platform::QtStatusMenu>(item, platform::QtStatusMenu::RevealEntry{});
  const auto entries = modelEntries();
  ASSERT_EQ(entries.size(), 6u);
  // A title is text: '&' shows as itself (no mnemonic), markup is not interpreted.
  EXPECT_EQ(entries[0]->text(), QStringLiteral("Tom && Jerry <b>bold</b>"));
  EXPECT_FALSE(entries[0]->isEnabled());  // no action
  EXPECT_TRUE(entries[1]->isSeparator());
  EXPECT_TRUE(entries[2]->isEnabled());
  ASSERT_NE(entries[3]->menu(), nullptr);
  EXPECT_EQ(entries[3]->menu()->actions().at(0)->text(), QStringLiteral("Sobel"));
  EXPECT_EQ(drawn->itemFor(entries[5]), item->menu()->itemAtIndex(5));

  // Changes are drawn in place: the same entries, new titles and states.
  item->menu()->itemAtIndex(2)->setHidden(true);
  item->menu()->itemAtIndex(0)->setTitle("Camera Connected");
  item->menu()->itemAtIndex(0)->setIndentationLevel(1);
  item->menu()->itemAtIndex(5)->clearAction();
  drawn->sync();
  EXPECT_EQ(modelEntries(), entries);
  EXPECT_FALSE(entries[2]->isVisible());
  EXPECT_EQ(entries[0]->text(), QStringLiteral("    Camera Connected"));
  EXPECT_FALSE(entries[5]->isEnabled());
}

TEST_F(QtStatusMenuTest, ChoosingAnEntryChoosesTheModelItemAtItsPathOnce) {
  drawn = std::make_unique<platform::QtStatusMenu>(item, platform::QtStatusMenu::RevealEntry{});
  modelEntries()[3]->menu()->actions().at(0)->trigger();
  modelEntries()[5]->trigger();
  EXPECT_EQ(chosen, (std::vector<std::string>{"Sobel", "Quit"}));
  // A hidden item is not chosen, however its entry is reached.
  item->menu()->itemAtIndex(2)->setHidden(true);
  drawn->sync();
  modelEntries()[2]->trigger();
  EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(QtStatusMenuTest, OpeningTheMenuTracksTheModelsMenuUntilQtHasDeliveredTheChoice) {
  drawn = std::make_unique<platform::QtStatusMenu>(item, platform::QtStatusMenu::RevealEntry{});
  drawn->menu()->popup(QPoint(0, 0));
  EXPECT_TRUE(item->isMenuOpen());
  drawn->menu()->hide();
  EXPECT_TRUE(item->isMenuOpen());  // the entry chosen, if any, comes first
  qt_test::pumpQt();
  EXPECT_FALSE(item->isMenuOpen());
}

TEST_F(QtStatusMenuTest, TheRevealEntryOpensTheLastSection) {
  bool on = false;
  drawn = std::make_unique<platform::QtStatusMenu>(
      item, platform::QtStatusMenu::RevealEntry{"Show Hidden Items", [&] { return on; }, [&](bool v) { on = v; }});
  const auto actions = drawn->menu()->actions();
  ASSERT_EQ(actions.size(), 7u);
  EXPECT_EQ(actions[5], drawn->revealAction());  // after the last separator, before "Quit"
  EXPECT_EQ(actions[6]->text(), QStringLiteral("Quit"));
  drawn->revealAction()->trigger();
  EXPECT_TRUE(on);
  // Another menu for the item is drawn anew, with its own entry.
  auto other = Menu::create();
  other->addItem(MenuItem::create("Only"));
  item->setMenu(other);
  drawn->sync();
  ASSERT_EQ(drawn->menu()->actions().size(), 3u);  // the item, a separator, the entry
  EXPECT_TRUE(drawn->revealAction()->isChecked());
}

// Where the tray's menu opens against its icon on a 1280x720 screen: away from the panel's edge,
// and wholly on the screen however large it grows.
TEST(QtMenuPlacementTest, TheMenuOpensBesideTheIconAwayFromThePanelAndOnTheScreen) {
  struct Case {
    QRect icon;
    QSize menu;
    QPoint at;
  };
  const QRect screen(0, 0, 1280, 720);
  const std::vector<Case> cases = {
      {{1200, 692, 24, 24}, {200, 400}, {1080, 292}},  // bottom panel, right: above it, pulled in
      {{100, 692, 24, 24}, {200, 400}, {100, 292}},    // bottom panel, left
      {{1200, 4, 24, 24}, {200, 400}, {1080, 28}},     // top panel: below it
      {{100, 692, 24, 24}, {200, 800}, {100, 0}},      // taller than the screen: from its top
      {{-10, 300, 24, 24}, {200, 100}, {0, 324}},      // an icon off the left edge
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::QtUIBackend::menuPosition(c.icon, c.menu, screen), c.at)
        << c.icon.x() << "," << c.icon.y() << " " << c.menu.height();
  }
  EXPECT_EQ(platform::QtUIBackend::keptOnScreen({1200, 600}, {200, 300}, screen), QPoint(1080, 420));
  EXPECT_EQ(platform::QtUIBackend::keptOnScreen({10, 10}, {200, 300}, screen), QPoint(10, 10));
}

}  // namespace
