/*
 * Checks windows made from storyboards, radio and switch buttons, and collection views, on the
 * shared application that the UITest fixture provides. Controllers and data sources write what
 * they are told into logs or counters, which the tests compare whole, so an extra or missing call
 * fails as well as a wrong order. The storyboard test goes from identifier to window controller,
 * window and view controller, and then follows a segue to a second window.
 */
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

using platform::ViewController;

namespace {

class WindowTest : public ui_test::UITest {};

class CountingController : public ViewController {
 public:
  void viewDidLoad() override { log.push_back("load"); }
  void viewDidAppear() override { log.push_back("appear"); }
  void viewWillDisappear() override { log.push_back("disappear"); }
  void prepareForSegue(platform::StoryboardSegue& segue, const std::any& sender) override {
    // any_cast throws unless the sender is exactly a std::string, which is why the test passes
    // std::string("sender") and not a bare literal.
    log.push_back("prepare " + segue.identifier() + " " + std::any_cast<std::string>(sender));
    // This runs before the destination's window is shown, so the window already carries the title
    // when the test looks at it.
    segue.destinationController()->setTitle("prepared");
  }
  std::vector<std::string> log;
};

TEST_F(WindowTest, ShowingLoadsTheViewOnceAndTellsEachAppearance) {
  auto board = platform::Storyboard::create();
  std::shared_ptr<CountingController> made;
  // The factory also stores what it makes in `made`, so the test can read the controller's log.
  board->addWindowController("Thing", [&] { return made = std::make_shared<CountingController>(); });
  board->addSegue("next", [] { return std::make_shared<CountingController>(); });
  platform::Storyboard::registerStoryboard("Test", board);
  ASSERT_EQ(platform::Storyboard::named("Test"), board);
  EXPECT_FALSE(board->instantiateControllerWithIdentifier("Other"));

  auto controller = board->instantiateControllerWithIdentifier("Thing");
  ASSERT_TRUE(controller);
  auto window = controller->window();
  EXPECT_EQ(window->windowController(), controller);
  // Making the controller and asking for its window doesn't load the view; that waits until the
  // window is shown.
  EXPECT_TRUE(made->log.empty());
  controller->showWindow();
  window->makeKeyAndOrderFront();  // already visible: no second appearance
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(application->mainWindow(), window);
  window->close();
  EXPECT_FALSE(application->keyWindow());
  controller->showWindow();
  // The first show gives load and appear, the close gives disappear, and the second show gives
  // appear alone, as the loaded view survives closing.
  EXPECT_EQ(made->log, (std::vector<std::string>{"load", "appear", "disappear", "appear"}));

  ASSERT_TRUE(made->performSegueWithIdentifier("next", std::string("sender")));
  // An unknown segue is refused before prepareForSegue runs; the empty sender would make its
  // any_cast throw.
  EXPECT_FALSE(made->performSegueWithIdentifier("missing", {}));
  EXPECT_EQ(made->log.back(), "prepare next sender");
  auto shown = application->keyWindow();
  ASSERT_TRUE(shown);
  EXPECT_NE(shown, window);
  EXPECT_EQ(shown->title(), "prepared");
  EXPECT_EQ(std::dynamic_pointer_cast<CountingController>(shown->contentViewController())->log,
            (std::vector<std::string>{"load", "appear"}));
  // The registry outlives this test, and the "Thing" factory refers to the local `made`, so the
  // storyboard is taken out again.
  platform::Storyboard::registerStoryboard("Test", nullptr);
}

TEST_F(WindowTest, RadioButtonsOfAGroupTurnEachOtherOff) {
  auto group = std::make_shared<platform::RadioGroup>();
  auto a = platform::Button::create("a", "A", platform::ButtonType::Radio);
  auto b = platform::Button::create("b", "B", platform::ButtonType::Radio);
  auto box = platform::Button::create("c", "C", platform::ButtonType::Switch);
  a->joinRadioGroup(group);
  b->joinRadioGroup(group);
  int clicks = 0;
  // `b` is captured by reference, because an owning copy inside its own action would keep the
  // button alive for good.
  b->setAction([&](const std::shared_ptr<platform::Button>& sender) {
    EXPECT_EQ(sender, b);
    ++clicks;
  });
  a->setState(platform::ControlState::On);
  EXPECT_TRUE(b->performClick());
  // Clicking `b` turns it on, and the group turns `a` off without `a` being touched.
  EXPECT_EQ(a->state(), platform::ControlState::Off);
  EXPECT_EQ(b->state(), platform::ControlState::On);
  EXPECT_EQ(clicks, 1);
  b->setEnabled(false);
  // A disabled button refuses the click: its action isn't sent and its state stays On, as its
  // description below shows.
  EXPECT_FALSE(b->performClick());
  EXPECT_EQ(clicks, 1);
  box->performClick();
  // A switch shows its state in square brackets and a radio button in round ones; `box` went from
  // off to on with its one click.
  EXPECT_EQ(box->describe(), "[x] C");
  EXPECT_EQ(b->describe(), "(*) B (disabled)");
}

class Grid : public platform::CollectionViewDataSource, public platform::CollectionViewDelegate {
 public:
  size_t numberOfItemsInSection(platform::CollectionView&, size_t) override { return names.size(); }
  std::shared_ptr<platform::CollectionViewItem> itemForRepresentedObjectAtIndexPath(
      platform::CollectionView& view, const platform::IndexPath& path) override {
    auto item = view.makeItemWithIdentifier("cell", path);
    // Relies on the registered factory adding a text field under "name". The index is in range
    // because the item count comes from the same vector. A reused item still holds its old text,
    // so the value is set each time.
    std::dynamic_pointer_cast<platform::TextField>(item->control("name"))->setStringValue(names[path.item]);
    return item;
  }
  void didSelectItemsAtIndexPaths(platform::CollectionView&, const std::set<platform::IndexPath>& paths) override {
    selected.push_back(paths);
  }
  std::vector<std::string> names;
  std::vector<std::set<platform::IndexPath>> selected;
  int made = 0;
};

TEST_F(WindowTest, CollectionViewsReuseTheirItemsAndReportSelections) {
  auto grid = std::make_shared<Grid>();
  auto view = platform::CollectionView::create("grid");
  view->setDataSource(grid);
  view->setDelegate(grid);
  view->registerClass([&] {
    ++grid->made;
    auto item = std::make_shared<platform::CollectionViewItem>();
    item->addControl(platform::TextField::create("name"));
    return item;
  }, "cell");
  grid->names = {"a", "b"};
  view->reloadData();
  grid->names = {"c", "d", "e"};
  view->reloadData();
  // The first reload makes 2 items; the second needs 3, reuses those 2 and makes 1 more. Without
  // reuse the count would be 5.
  EXPECT_EQ(grid->made, 3);
  EXPECT_EQ(view->describe(), "3 items\n    0  \"c\"\n    1  \"d\"\n    2  \"e\"");
  // {0, 9} is past the last item and is dropped, while {0, 1} is selected, so the call succeeds
  // and the delegate hears of {0, 1} alone.
  EXPECT_TRUE(view->selectItemsAtIndexPaths({{0, 1}, {0, 9}}));
  // There is no section 1, so nothing is left to select: the call fails and the delegate isn't
  // told, which keeps `selected` at one entry.
  EXPECT_FALSE(view->selectItemsAtIndexPaths({{1, 0}}));
  ASSERT_EQ(grid->selected.size(), 1u);
  EXPECT_EQ(grid->selected[0], (std::set<platform::IndexPath>{{0, 1}}));
}

}  // namespace
