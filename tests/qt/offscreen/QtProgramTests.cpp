// The program drawn by the desktop backend, against the simulated daemon: the tray's icon and
// menu after each camera state, the option-key items, choices that reach the daemon as the
// terminal's do, alerts answered through their buttons, the preferences' controls, the media
// grid and the preview's picture.

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>

#include <filesystem>
#include <sstream>

#include "QtTestSupport.h"
#include "app/CameraConnectViewController.h"
#include "app/PreferencesViewController.h"
#include "app/WebCameraPreview.h"
#include "app/WebController.h"
#include "platform/ui/TerminalUIBackend.h"
#include "platform/ui/Workspace.h"
#include "platform/ui/XdgURLOpener.h"
#include "platform/ui/qt/QtVideoView.h"

namespace {

using app_test::waitFor;

// Adds two helpers to the shared fixture: sentCalls() turns the daemon's recorded calls into
// comparable text, and chooseWindow() goes from launch to a drawn window by way of the tray menu.
// Changes in the model show up in Qt after render(), so the tests call it between acting and
// looking.
class QtProgramTest : public qt_test::QtAppFixture {
 protected:
  // The daemon's calls other than state requests, with their arguments.
  std::vector<std::string> sentCalls() const {
    std::vector<std::string> sent;
    for (const auto& call : daemon->calls()) {
      // State requests are left out so that two recordings can be compared by what the user's
      // choice sent, however often the state was asked for in between.
      if (call.selector == "getCameraStatus:") continue;
      std::string text = call.selector;
      // The arguments are part of the text, so the same selector with another value counts as a
      // different call. An argument with no JSON form is written as "?".
      for (const auto& argument : call.arguments) text += " " + argument.toJSON().value_or("?");
      sent.push_back(text);
    }
    return sent;
  }

  // Launched against a daemon in `state`, the user chooses the menu item `index`, which opens the
  // window `controller` gives: its widget, once drawn.
  platform::QtWindowWidget* chooseWindow(uint64_t state, size_t index,
                                         const std::function<std::shared_ptr<platform::WindowController>()>& controller,
                                         uint64_t resolution = 0) {
    // The daemon has to be in its state before the launch, and the menu has to be rendered before
    // entry(index) can find an action to trigger.
    startDaemon(state, resolution);
    launch();
    render();
    entry(index)->trigger();
    // The controller appears some time after the choice, so it is waited for. On a timeout the
    // result is null, which the callers assert against before they use the widget.
    if (!waitFor([&] { return controller() != nullptr; })) return nullptr;
    render();
    window = controller()->window();
    return widgetOf(window);
  }

  // The model's window, kept here so that a test can still ask whether it is visible after closing
  // the widget that drew it.
  std::shared_ptr<platform::Window> window;
};

// Walks the states through one running program and compares three things for each: the icon file,
// the state line, and the whole menu against the model's items.
TEST_F(QtProgramTest, TheTrayShowsEveryCameraStateOfTheTable) {
  struct Row {
    uint64_t state;
    const char* icon;
    const char* title;
    bool chosen;  // whether the state line has an action
  };
  // Only states 6 and 7 give the state line an action, to pause and to resume. In the other rows
  // it is a disabled line of text.
  const Row rows[] = {{1, "nobadge", "Camera Found", false},      {2, "nobadge", "Camera Connecting...", false},
                      {3, "nobadge", "Camera Connected", false},  {4, "badge", "Camera Connected", false},
                      {5, "badge", "Webcam Starting..", false},   {6, "badge-active", "Pause Webcam", true},
                      {7, "badge", "Resume Webcam", true},        {8, "badge", "Camera Connected", false},
                      {9, "nobadge", "No Camera Connected", false}, {0, "nobadge", "No Camera Connected", false}};
  startDaemon(0);
  launch();
  render();
  ASSERT_NE(qt->trayIcon(0), nullptr);
  EXPECT_TRUE(qt->trayIcon(0)->isVisible());
  EXPECT_EQ(qt->trayIcon(0)->contextMenu(), menu());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    showState(row.state);
    render();
    // The stem drops the folder and the extension, so "badge.svg" compares as "badge". A dark
    // variant would give "badge-dark" and fail, so this also expects the icons for a light panel.
    EXPECT_EQ(std::filesystem::path(qt->trayIconFile(0)).stem().string(), row.icon);
    EXPECT_EQ(entry(kMenuStateLine)->text().toStdString(), row.title);
    EXPECT_EQ(entry(kMenuStateLine)->isEnabled(), row.chosen);
    // Every entry shows its item's title, in the model's order; the option items stay hidden.
    for (size_t i = 0; i < kMenuItemCount; ++i) {
      const auto& model = item(i);
      ASSERT_NE(entry(i), nullptr) << i;
      EXPECT_EQ(entry(i)->isSeparator(), model->isSeparator()) << i;
      EXPECT_EQ(entry(i)->isVisible(), !model->isHidden()) << i;
      if (!model->isSeparator()) {
        // The expected text goes through entryText() because the drawn text differs from the
        // model's title: an '&' is doubled and an indentation level becomes leading spaces.
        EXPECT_EQ(entry(i)->text(), platform::QtStatusMenu::entryText(model->title(), model->indentationLevel())) << i;
        // Qt counts a hidden entry as disabled.
        EXPECT_EQ(entry(i)->isEnabled(), model->isEnabled() && !model->isHidden()) << i;
      }
    }
    // These are the indexes that the option key reveals. The reveal test below expects the same
    // set to be visible.
    for (size_t hidden : {5, 8, 9, 10, 11, 12, 13}) EXPECT_FALSE(entry(hidden)->isVisible()) << hidden;
  }
  // A state past the table changes only the icon.
  showState(6);
  // State 6 is shown first because the loop ended on state 0, whose icon is already "nobadge".
  // Coming from "badge-active" and "Pause Webcam", the icon is seen to change while the title is
  // seen to stay.
  showState(12);
  render();
  EXPECT_EQ(std::filesystem::path(qt->trayIconFile(0)).stem().string(), "nobadge");
  EXPECT_EQ(entry(kMenuStateLine)->text().toStdString(), "Pause Webcam");
}

// Checks the file chosen for a light and a dark panel, without starting the program. An unknown
// name gives an empty path instead of a guess.
TEST_F(QtProgramTest, StateImagesAreDrawnForTheLookOfThePanel) {
  for (const char* name : {"nobadge", "badge", "badge-active"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(std::filesystem::path(platform::QtUIBackend::iconFileFor(name, false)).filename().string(),
              std::string(name) + ".svg");
    EXPECT_EQ(std::filesystem::path(platform::QtUIBackend::iconFileFor(name, true)).filename().string(),
              std::string(name) + "-dark.svg");
    // A file name alone doesn't prove that there is a picture behind it, so the dark file is also
    // loaded and drawn at 18 by 18 pixels.
    EXPECT_FALSE(QIcon(QString::fromStdString(platform::QtUIBackend::iconFileFor(name, true))).pixmap(18, 18).isNull());
  }
  EXPECT_EQ(platform::QtUIBackend::iconFileFor("no-such-image", true), "");
}

// Opens the menu without the key, then with it, then lets the key go while the menu is still open.
// After each change tick() and render() run before the entries are looked at.
TEST_F(QtProgramTest, TheRevealEntryHoldsTheOptionKeyForTheNextOpening) {
  startDaemon(4);
  launch();
  render();
  ASSERT_TRUE(qt->usesRevealEntry());  // the offscreen platform reports no modifiers
  openMenu();
  tick();
  render();
  EXPECT_FALSE(entry(kMenuEffect)->isVisible());
  holdOptionKey(true);
  closeMenu();
  openMenu();
  tick();
  render();
  for (size_t shown : {5, 8, 9, 10, 11, 12, 13}) EXPECT_TRUE(entry(shown)->isVisible()) << shown;
  // The four leading spaces are one indentation level as entryText() draws it.
  EXPECT_EQ(entry(kMenuHostAddress)->text().toStdString(), "    172.26.102.55");
  EXPECT_GE(usage->count("Sobel"), 1u);
  holdOptionKey(false);
  tick();
  render();
  EXPECT_FALSE(entry(kMenuEffect)->isVisible());
}

// Makes the same choice twice, once typed into a terminal backend and once triggered in the tray,
// and expects the same calls with the same arguments.
TEST_F(QtProgramTest, AChoiceInTheTrayMenuReachesTheDaemonAsTheTerminalsDoes) {
  startDaemon(4);
  launch();
  render();
  holdOptionKey(true);
  openMenu();
  tick();
  closeMenu();
  ASSERT_TRUE(item(kMenuEffect)->submenu());
  // The input stream stays empty because the lines are handed straight to handleLine(). The output
  // is captured to keep it out of the test's own.
  std::istringstream noInput;
  std::ostringstream terminalOutput;
  platform::TerminalUIBackend terminal(noInput, terminalOutput);
  // The first path names its type because the braced ones after it can't be deduced by themselves.
  // A path is a menu index followed by a submenu index, so {13, 2} is typed as "13.2".
  for (std::vector<size_t> path : {std::vector<size_t>{13, 0}, {13, 2}, {13, 3}, {13, 4}, {13, 5}}) {
    const std::string typed = std::to_string(path[0]) + "." + std::to_string(path[1]);
    SCOPED_TRACE(typed);
    daemon->clearCalls();
    terminal.handleLine(*application, typed);
    ASSERT_TRUE(waitFor([&] { return !sentCalls().empty(); }));
    const auto byTerminal = sentCalls();
    // The terminal's calls are cleared before the tray's turn. Otherwise the wait below would end
    // at once on the old ones.
    daemon->clearCalls();
    ASSERT_NE(entry(path), nullptr);
    entry(path)->trigger();
    ASSERT_TRUE(waitFor([&] { return !sentCalls().empty(); }));
    EXPECT_EQ(sentCalls(), byTerminal);
    // Draws what the choice changed, so that the next pass looks up its entry in an up-to-date
    // menu.
    render();
  }
}

// The window opens with resolution value 1, which is the 720 radio, so Apply starts out disabled.
// It becomes enabled once another radio is chosen and is disabled again after the click.
TEST_F(QtProgramTest, PreferencesControlsChangeTheSameSettingAndTheAlertAnswersThroughItsButtons) {
  auto* widget = chooseWindow(4, kMenuPreferences, [&] { return delegate->preferencesWindowController(); }, 1);
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(delegate->preferencesViewController(), nullptr);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle().toStdString(), window->title());
  // Equal minimum and maximum sizes mean that the user can't resize the window.
  EXPECT_EQ(widget->minimumSize(), QSize(480, 270));
  EXPECT_EQ(widget->maximumSize(), QSize(480, 270));
  EXPECT_TRUE(widget->windowFlags() & Qt::WindowStaysOnTopHint);
  auto* r720 = widget->findChild<QRadioButton*>("resolution720");
  auto* r480 = widget->findChild<QRadioButton*>("resolution480");
  auto* apply = widget->findChild<QPushButton*>("applyButton");
  ASSERT_TRUE(r720 && r480 && apply);
  // The radios sit in their group, under its label.
  auto* group = widget->findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title().toStdString(), "Resolution");
  EXPECT_EQ(r480->parentWidget(), group);
  EXPECT_TRUE(r720->isChecked());
  EXPECT_FALSE(apply->isEnabled());

  struct Case {
    const char* radio;
    uint64_t sent;
    const char* answer;
  };
  // The order matters: the window starts on 720, so the first pass moves to 480 and the second
  // moves back. Each pass is therefore a real change, which is what enables Apply. The passes also
  // cover both answers of the alert.
  for (const Case& c : {Case{"resolution480", 2, "Later"}, Case{"resolution720", 1, "Relaunch"}}) {
    SCOPED_TRACE(c.radio);
    daemon->clearCalls();
    widget->findChild<QRadioButton*>(c.radio)->click();
    render();
    EXPECT_TRUE(widget->findChild<QRadioButton*>(c.radio)->isChecked());
    EXPECT_EQ(delegate->preferencesViewController()->currentSelectedRadio()->identifier(), c.radio);
    // The two checks add up as 0 or 1, so a sum of 1 rules out both radios being on as well as
    // neither.
    EXPECT_EQ(r480->isChecked() + r720->isChecked(), 1);  // one choice, as the model's group has it
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    render();
    EXPECT_FALSE(apply->isEnabled());
    const auto alerts = qt->openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    QMessageBox* box = alerts.front();
    EXPECT_EQ(box->text().toStdString(), "Restart Needed");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->parentWidget(), widget);  // a sheet on the preferences window
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    ASSERT_EQ(box->buttons().size(), 2);
    // The button is found by its title, so the test doesn't depend on the order in which the box
    // lays its buttons out.
    QAbstractButton* answer = buttonTitled(box, c.answer);
    ASSERT_NE(answer, nullptr);
    answer->click();
    ASSERT_TRUE(waitFor([&] { return daemon->preferedResolution() == c.sent; }));
    if (std::string(c.answer) == "Relaunch") {
      ASSERT_TRUE(waitFor([&] { return daemonCalls("killDaemon") == 1; }));
    }
    platform::DispatchQueue::drainMain();
    // "Later" stores the resolution and sends nothing more, while "Relaunch" stores it first and
    // then ends the daemon. The exact list also catches a killDaemon sent after "Later".
    EXPECT_EQ(commands(), std::string(c.answer) == "Relaunch"
                              ? (std::vector<std::string>{"setPreferedResolution:", "killDaemon"})
                              : std::vector<std::string>{"setPreferedResolution:"});
    // Qt's pending events run before the next pass, which expects its own alert to be the only one
    // open.
    qt_test::pumpQt();
  }
  // The user closing the window closes the model's window.
  widget->close();
  EXPECT_FALSE(window->isVisible());
}

// Presents an alert with no parent window, which makes it block the whole application, unlike the
// sheet of the preferences test.
TEST_F(QtProgramTest, TheCommunicationAlertIsApplicationModalAndAnswersOnce) {
  auto alert = platform::Alert::create();
  alert->setMessageText("Communication Problem");
  alert->setInformativeText("This Application is damaged and needs to be reinstalled.");
  alert->addButtonWithTitle("OK");
  alert->setAlertStyle(platform::AlertStyle::Critical);
  // The answers are collected in a list, so a callback that ran twice would leave two entries and
  // fail the comparison.
  std::vector<int64_t> answers;
  qt->presentAlert(alert, nullptr, [&](int64_t response) { answers.push_back(response); });
  const auto alerts = qt->openAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts.front()->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(alerts.front()->informativeText().toStdString(), "This Application is damaged and needs to be reinstalled.");
  alerts.front()->buttons().front()->click();
  EXPECT_EQ(answers, (std::vector<int64_t>{platform::kAlertFirstButtonReturn}));
}

TEST_F(QtProgramTest, TheMediaGridShowsTheDaemonsMediaListAsPlainText) {
  // Two folders hold four files, but the grid is expected to show the three of 101ZELVO and not
  // old.mp4. One name contains markup and an '&' to show that neither is interpreted.
  http->setBody(R"({"media":[{"d":"100ZELVO","fs":[{"n":"old.mp4"}]},)"
                R"({"d":"101ZELVO","fs":[{"n":"ZV010001.MP4"},{"n":"<b>Tom & Jerry<b>.mp4"},{"n":"ZV010003.MP4"}]}]})");
  startDaemon(4);
  launch();
  render();
  holdOptionKey(true);
  openMenu();
  tick();
  render();
  // Checked before the trigger because a hidden item is not chosen, however its entry is reached.
  ASSERT_TRUE(entry(kMenuImportMedia)->isVisible());
  entry(kMenuImportMedia)->trigger();
  ASSERT_TRUE(waitFor([&] { return delegate->mediaController() != nullptr; }));
  window = delegate->mediaController()->window();
  auto content = std::dynamic_pointer_cast<CameraConnectViewController>(window->contentViewController());
  // The list arrives some time after the window opens, so the test waits for the model's contents
  // before it renders the grid.
  ASSERT_TRUE(waitFor([&] { return content->contents().size() == 3; }));
  render();
  auto* grid = widgetOf(window)->findChild<QListWidget*>("collectionView");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->count(), 3);
  EXPECT_EQ(grid->viewMode(), QListView::IconMode);
  EXPECT_EQ(grid->gridSize(), QSize(200, 200));
  EXPECT_EQ(grid->item(0)->text().toStdString(), "ZV010001.MP4");
  EXPECT_EQ(grid->item(1)->text().toStdString(), "<b>Tom & Jerry<b>.mp4");  // drawn as the text it is
  EXPECT_FALSE(grid->item(0)->icon().isNull());

  // A click plays the file: the desktop's player gets its address.
  Q_EMIT grid->itemClicked(grid->item(2));
  ASSERT_TRUE(waitFor([&] { return !opener->urls().empty(); }));
  // The address is built from the folder and the file name of the clicked item: item 2 is
  // ZV010003.MP4 in 101ZELVO.
  EXPECT_EQ(opener->urls().back(), "http://172.26.102.51/videos/DCIM/101ZELVO/ZV010003.MP4");
}

// Without the desktop's opener the clip can't play: the playback window says so instead of
// saying it was opened.
TEST_F(QtProgramTest, AMissingOpenerIsSaidInThePlaybackWindow) {
  // The path lies in a folder that doesn't exist, so starting the opener fails whatever is
  // installed on the machine.
  platform::Workspace::shared().setURLOpener(std::make_shared<platform::XdgURLOpener>(
      (folder / "no-such-dir" / "xdg-open").string()));
  http->setBody(R"({"media":[{"d":"101ZELVO","fs":[{"n":"ZV010001.MP4"}]}]})");
  startDaemon(4);
  launch();
  render();
  delegate->importMedia();
  ASSERT_TRUE(waitFor([&] { return delegate->mediaController() != nullptr; }));
  auto content = std::dynamic_pointer_cast<CameraConnectViewController>(delegate->mediaController()->contentViewController());
  ASSERT_TRUE(waitFor([&] { return content->contents().size() == 1; }));
  render();
  // Selects section 0, item 0 in the model's view, without a click in Qt's grid.
  ASSERT_TRUE(content->collectionView()->selectItemsAtIndexPaths({{0, 0}}));
  render();
  QLabel* said = nullptr;
  for (const auto& shown : application->windows()) {
    auto* widget = widgetOf(shown);
    // The playback window is found by its content controller, since the test holds no pointer to
    // it. Windows without a widget or with other content are passed over.
    if (!widget || !std::dynamic_pointer_cast<WebController>(shown->contentViewController())) continue;
    said = widget->findChild<QLabel*>("webView");
  }
  ASSERT_NE(said, nullptr);
  const std::string text = said->text().toStdString();
  EXPECT_EQ(text.find("Opened"), std::string::npos) << text;
  EXPECT_NE(text.find("Could not open this: the desktop has no program to open it with (xdg-open)."), std::string::npos)
      << text;
  EXPECT_NE(text.find("http://172.26.102.51/videos/DCIM/101ZELVO/ZV010001.MP4"), std::string::npos) << text;
}

TEST_F(QtProgramTest, ThePreviewShowsTheVirtualCamerasPicture) {
  // lavfi's generated pictures stand in for the loopback device the daemon feeds.
  qt->setVideoInputFormat("lavfi");
  // The device's address is a generator description that lavfi reads: a test picture of 64 by 48
  // at 25 frames a second. The size is checked below against the picture received.
  cameras->setDevices({{"ZelvoWebcam", "Zelvo Webcam", "testsrc=size=64x48:rate=25", true}});
  auto* widget = chooseWindow(6, kMenuShowPreview, [&] { return delegate->previewController(); });
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(widget->videoView(), nullptr);
  // Frames arrive on their own time, so the test waits for the first one. By then the starting
  // label has to be hidden.
  ASSERT_TRUE(waitFor([&] { return widget->videoView()->hasPicture(); }));
  EXPECT_EQ(widget->videoView()->picture().size(), QSize(64, 48));
  auto* label = widget->findChild<QLabel*>("startingWebcamLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_FALSE(label->isVisible());
  // Closing the window stops the session, and the reading with it.
  widget->close();
  render();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(QtProgramTest, ADeviceThatCantBeReadIsSaidInThePreview) {
  // The device is listed as present but its path names no file, so the failure comes from opening
  // it and not from an empty list of cameras.
  cameras->setDevices({{"ZelvoWebcam", "Zelvo Webcam", (folder / "no-such-video").string(), true}});
  auto* widget = chooseWindow(6, kMenuShowPreview, [&] { return delegate->previewController(); });
  ASSERT_NE(widget, nullptr);
  ASSERT_NE(widget->videoView(), nullptr);
  // Only the start of the message is compared, which leaves the rest of its wording free to
  // change.
  ASSERT_TRUE(waitFor([&] { return widget->videoView()->message().startsWith("No picture from the virtual camera"); }));
  EXPECT_FALSE(widget->videoView()->hasPicture());
  EXPECT_EQ(widget->videoView()->textFormat(), Qt::PlainText);
}

}  // namespace
