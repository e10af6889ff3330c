/*
 * Runs the app delegate through launch, menu use, sleep, preferences and quit, with a test daemon
 * at the other end of its connection. A state goes from the daemon to the delegate, which sets the
 * icon, the state line and its action and may track a usage event; menu choices go back as daemon
 * calls. Tests start the daemon before launch when launch is to find it. Results that cross the
 * connection are awaited with waitFor, while timed steps come from advancing the clock by hand and
 * draining the main queue.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/PreferencesViewController.h"
#include "app/WebCameraPreview.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

using namespace app_test;
using platform::kAlertFirstButtonReturn;

namespace {

// Adds nothing to AppFixture, which brings the delegate, daemon, clock and recorders; it gives the
// suite its name.
class AppDelegateTest : public AppFixture {};

TEST_F(AppDelegateTest, LaunchShowsNoCameraUntilTheDaemonAnswers) {
  // No daemon listens yet, but it is installed: the calls are lost and nothing else happens.
  launch();
  EXPECT_EQ(delegate->statusItem()->image().name, "nobadge");
  EXPECT_EQ(delegate->statusItem()->length(), platform::kSquareStatusItemLength);
  EXPECT_EQ(item(kMenuStateLine)->title(), "No Camera Connected");
  EXPECT_FALSE(item(kMenuStateLine)->isEnabled());
  EXPECT_EQ(item(kMenuVersion)->title(), "Version: 1.0.1");
  ASSERT_EQ(delegate->statusItem()->menu()->numberOfItems(), kMenuItemCount);
  for (size_t i = 0; i < kMenuItemCount; ++i) {
    // Items 5 and 8 to 13 show only while the option key is held, and launch leaves them hidden
    // until the menu's first refresh.
    const bool hidden = i == 5 || (i >= 8 && i <= 13);
    EXPECT_EQ(item(i)->isHidden(), hidden) << "item " << i;
    EXPECT_TRUE(item(i)->keyEquivalent().empty());
  }
  const auto effects = item(kMenuEffect)->submenu();
  ASSERT_TRUE(effects);
  std::vector<std::string> titles;
  for (const auto& entry : effects->items()) titles.push_back(entry->isSeparator() ? "-" : entry->title());
  // The separator takes index 1, so the lens entries are 2 to 4 and Sobel is 5 when chosen by
  // index.
  EXPECT_EQ(titles, (std::vector<std::string>{"Default", "-", "Wide Lens", "Narrow Lens", "Linear Lens", "Sobel"}));

  EXPECT_EQ(usage->interval(), 300);
  EXPECT_EQ(usage->secret(), kTestSecret);
  EXPECT_EQ(usage->services(), (std::vector<platform::UsageReportService>{platform::UsageReportService::UsageEvents,
                                                                            platform::UsageReportService::CrashReports}));
  EXPECT_TRUE(environment.startup->existsInStartupItems());
  EXPECT_EQ(application->activationCount(), 1);
  EXPECT_TRUE(waitFor([&] { return usage->count("connection has been invalidated") == 1; }));
  // No alert, because the executable is there; the test of a missing daemon removes it and gets
  // one.
  EXPECT_EQ(backend->alerts().size(), 0u);
}

// Each state the daemon reports, in an order where every step changes what shows.
TEST_F(AppDelegateTest, EachCameraStateSetsIconStateLineActionAndEvent) {
  struct Row {
    uint64_t state;
    const char* icon;
    const char* title;
    const char* action;  // "" for none
    const char* event;   // "" for none
  };
  // Some rows lean on the one before: state 12 follows 6, so its title and action are the ones 6
  // left behind, and state 0 then has to replace them.
  const Row rows[] = {
      {1, "nobadge", "Camera Found", "", "Camera Found"},
      {2, "nobadge", "Camera Connecting...", "", ""},
      {3, "nobadge", "Camera Connected", "", ""},
      {4, "badge", "Camera Connected", "", ""},
      {5, "badge", "Webcam Starting..", "", ""},
      {6, "badge-active", "Pause Webcam", "pauseWebCam", "Webcam Started"},
      {7, "badge", "Resume Webcam", "startWebCam", "Webcam Paused"},
      {8, "badge", "Camera Connected", "", "Webcam Stopped"},
      {9, "nobadge", "No Camera Connected", "", "Webcam Disconnected"},
      {6, "badge-active", "Pause Webcam", "pauseWebCam", "Webcam Started"},
      // Beyond the table only the icon changes.
      {12, "nobadge", "Pause Webcam", "pauseWebCam", ""},
      {0, "nobadge", "No Camera Connected", "", "No Camera Found"},
  };
  // Starting at state 0 makes launch track No Camera Found once, before the loop begins to count.
  startDaemon(0);
  launch();
  EXPECT_EQ(usage->count("No Camera Found"), 1u);
  for (const Row& row : rows) {
    SCOPED_TRACE("state " + std::to_string(row.state));
    const auto before = usage->events().size();
    showState(row.state);
    EXPECT_EQ(delegate->statusItem()->image().name, row.icon);
    EXPECT_EQ(item(kMenuStateLine)->title(), row.title);
    EXPECT_EQ(item(kMenuStateLine)->actionName(), row.action);
    const auto events = usage->events();
    std::vector<std::string> tracked;
    for (size_t i = before; i < events.size(); ++i) tracked.push_back(events[i].name);
    // The first character of the event tells an empty text from a name. Comparing whole lists also
    // fails a row that tracks an extra event, or one such as state 2 that should track none.
    EXPECT_EQ(tracked, *row.event ? std::vector<std::string>{row.event} : std::vector<std::string>{});
  }
}

TEST_F(AppDelegateTest, ChoosingTheStateLineSendsOnePauseOrStart) {
  struct Case {
    uint64_t state;
    std::vector<std::string> sent;
  };
  // States 4 and 8 show a line without an action, so choosing it must send nothing.
  const Case cases[] = {{6, {"pauseWebCam"}}, {7, {"startWebCam"}}, {4, {}}, {8, {}}};
  startDaemon(0);
  launch();
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state));
    showState(c.state);
    daemon->clearCalls();
    delegate->statusItem()->chooseMenuItem({kMenuStateLine});
    EXPECT_EQ(commandsSoFar(), c.sent);
  }
}

// The menu refresh, with the option key held or not and the camera link found or not.
TEST_F(AppDelegateTest, MenuRefreshFollowsTheOptionKeyAndTheLink) {
  struct Case {
    bool option;
    bool linked;
  };
  // All four rows run on one delegate, launched in the first, so each row has to end with the menu
  // closed and the extra items hidden for the next one to start right.
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.option ? "option held" : "option up") + (c.linked ? ", linked" : ", no link"));
    network->setCameraLink(c.linked ? std::optional<std::string>("172.26.102.55") : std::nullopt);
    backend->setOptionKeyHeld(c.option);
    if (!delegate) {
      startDaemon(3);  // a state that tracks no event of its own
      launch();
    }
    usage->clear();
    delegate->statusItem()->openMenu();
    const auto events = usage->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "RNDIS Info");
    EXPECT_EQ(events[0].properties,
              (platform::UsageEventProperties{{"camera-ip", c.linked ? "172.26.102.55" : "error"}}));

    // Nothing changes before the first refresh, 0.3 seconds after opening.
    clock->advance(std::chrono::milliseconds(299));
    platform::DispatchQueue::drainMain();
    EXPECT_TRUE(item(kMenuEffect)->isHidden());
    // 299 + 1 = 300 milliseconds: the refresh is due exactly now.
    clock->advance(std::chrono::milliseconds(1));
    platform::DispatchQueue::drainMain();

    // The extra items follow the key alone; the link only decides what is enabled and which
    // address is shown.
    for (size_t index : {5, 8, 9, 10, 11, 12, 13}) EXPECT_EQ(item(index)->isHidden(), !c.option) << "item " << index;
    EXPECT_EQ(item(kMenuShowPreview)->isEnabled(), c.linked);
    if (c.option) {
      EXPECT_EQ(item(kMenuImportMedia)->isEnabled(), c.linked);
      EXPECT_EQ(item(kMenuHostAddress)->title(), c.linked ? "172.26.102.55" : "No RNDIS Device");
      EXPECT_EQ(item(kMenuHostAddress)->indentationLevel(), 1);
    }
    // With the key held each refresh tracks Sobel, so the event counts refreshes: one here and a
    // second after the tick. With the key up it stays at 0.
    EXPECT_EQ(usage->count("Sobel"), c.option ? 1u : 0u);
    tick();
    EXPECT_EQ(usage->count("Sobel"), c.option ? 2u : 0u);

    // Releasing the key hides the extra items at the next tick.
    backend->setOptionKeyHeld(false);
    tick();
    EXPECT_TRUE(item(kMenuEffect)->isHidden());
    EXPECT_TRUE(item(kMenuHostAddress)->isHidden());

    // Once closed, the menu is not refreshed any more.
    delegate->statusItem()->closeMenu();
    // Closing drops the timer, so the held key and the tick that follow find nothing left to
    // reveal the items.
    EXPECT_FALSE(delegate->responsibleTimer());
    backend->setOptionKeyHeld(true);
    tick();
    EXPECT_TRUE(item(kMenuEffect)->isHidden());
  }
}

TEST_F(AppDelegateTest, ALinkThatAppearsWhileTheMenuIsOpenEnablesPreviewAtTheNextTick) {
  network->setCameraLink(std::nullopt);
  launch();
  EXPECT_FALSE(item(kMenuShowPreview)->isEnabled());
  delegate->statusItem()->openMenu();
  tick();
  EXPECT_FALSE(item(kMenuShowPreview)->isEnabled());
  network->setCameraLink("10.1.2.3");
  tick();
  EXPECT_TRUE(item(kMenuShowPreview)->isEnabled());
  EXPECT_EQ(item(kMenuShowPreview)->actionName(), "showPreview");
  network->setCameraLink(std::nullopt);
  tick();
  EXPECT_FALSE(item(kMenuShowPreview)->isEnabled());
}

TEST_F(AppDelegateTest, EffectEntriesSendTheirDaemonCallAndEvent) {
  struct Case {
    size_t entry;  // index in the effect submenu
    const char* event;
    const char* selector;
    platform::Value argument;
  };
  // The order sets up the checks after the loop: Default comes after Sobel and turns the renderer
  // off again, and Linear Lens comes last and leaves lens 2.
  const Case cases[] = {
      {5, "Sobel", "enableRenderer:", true},    {0, "Default", "enableRenderer:", false},
      {2, "Wide Lens", "setFOV:", uint64_t{0}}, {3, "Narrow Lens", "setFOV:", uint64_t{1}},
      {4, "Linear Lens", "setFOV:", uint64_t{2}},
  };
  startDaemon(3);
  launch();
  backend->setOptionKeyHeld(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    delegate->statusItem()->openMenu();
    tick();  // reveals the effect submenu
    daemon->clearCalls();
    usage->clear();
    delegate->statusItem()->chooseMenuItem({kMenuEffect, c.entry});
    ASSERT_TRUE(waitFor([&] { return daemonCalls(c.selector) == 1; }));
    for (const auto& call : daemon->calls()) {
      if (call.selector != c.selector) continue;
      ASSERT_EQ(call.arguments.size(), 1u);
      EXPECT_EQ(call.arguments[0], c.argument);
      // The kind is checked as well as the value, so that a bool argument can't pass for a number
      // or a number for a bool.
      EXPECT_EQ(call.arguments[0].isBool(), c.argument.isBool());
    }
    EXPECT_EQ(usage->count(c.event), 1u);
  }
  EXPECT_EQ(daemon->lens(), 2u);
  EXPECT_FALSE(daemon->rendererEnabled());
}

TEST_F(AppDelegateTest, MissingDaemonGivesOneAlertPerFailureAndAFreshConnectionNextTime) {
  // Taking the executable away turns a daemon that is not running into one that is not installed,
  // which is the case that raises the alert.
  std::filesystem::remove(daemonExecutable);
  launch();
  ASSERT_TRUE(waitFor([&] { return backend->alerts().size() == 1; }));
  platform::DispatchQueue::drainMain();
  const auto& alert = backend->alerts()[0].alert;
  EXPECT_EQ(alert->messageText(), "Communication Problem");
  EXPECT_EQ(alert->informativeText(), "This Application is damaged and needs to be reinstalled.");
  EXPECT_EQ(alert->buttons(), std::vector<std::string>{"OK"});
  EXPECT_EQ(alert->alertStyle(), platform::AlertStyle::Critical);
  EXPECT_FALSE(alert->showsSuppressionButton());
  EXPECT_FALSE(backend->alerts()[0].window);  // application-modal
  EXPECT_EQ(usage->count("Webcam Daemon not installed"), 1u);
  EXPECT_EQ(usage->count("connection has been invalidated"), 1u);
  EXPECT_FALSE(delegate->currentConnection());

  // The next call makes a new connection, which fails the same way, once.
  delegate->stateChanged();
  // stateChanged has opened the connection by the time it returns; its failure arrives later.
  auto second = delegate->currentConnection();
  ASSERT_TRUE(second);
  ASSERT_TRUE(waitFor([&] { return backend->alerts().size() == 2; }));
  platform::DispatchQueue::drainMain();
  // Counting again after the queue has drained catches a second alert for the same failure.
  EXPECT_EQ(backend->alerts().size(), 2u);
  EXPECT_EQ(usage->count("Webcam Daemon not installed"), 2u);
  EXPECT_FALSE(delegate->currentConnection());
}

TEST_F(AppDelegateTest, AnInterruptionKeepsTheConnectionAndTheNextCallReconnects) {
  startDaemon(4);
  launch();
  // Kept to show that the same connection object outlives the daemon's restart.
  const auto first = delegate->currentConnection();
  // Reset Backend: the daemon goes away and comes back.
  delegate->statusItem()->openMenu();
  backend->setOptionKeyHeld(true);
  tick();
  delegate->statusItem()->chooseMenuItem({kMenuResetBackend});
  // A daemon that goes away interrupts the connection, while a socket nobody listens on
  // invalidates it, as in the launch test without a daemon. After an invalidation the delegate
  // lets go of the connection; here it must not.
  ASSERT_TRUE(waitFor([&] { return usage->count("connection has been Interuppted") == 1; }));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->currentConnection(), first);
  EXPECT_EQ(daemon->killCount(), 1u);
  EXPECT_TRUE(backend->alerts().empty());

  showState(6);  // asked over a new link of the same connection
  // One link from launch and one for the call after the reset: 1 + 1 = 2.
  EXPECT_EQ(daemon->acceptedCount(), 2u);
  EXPECT_EQ(delegate->currentConnection(), first);
}

TEST_F(AppDelegateTest, QuitPausesOnTheOldConnectionKillsOnANewOneThenTerminates) {
  startDaemon(6);
  launch();
  daemon->clearCalls();
  delegate->statusItem()->chooseMenuItem({kMenuQuit});
  ASSERT_TRUE(waitFor([&] { return application->isTerminated(); }));
  // The kill was written before the program ended; the daemon reads it in its own time.
  ASSERT_TRUE(waitFor([&] { return daemonCalls("killDaemon") == 1; }));
  std::vector<std::pair<uint64_t, std::string>> commands;
  for (const auto& call : daemon->calls()) {
    if (call.selector != "getCameraStatus:") commands.emplace_back(call.client, call.selector);
  }
  // Client 1 is the connection from launch and client 2 the one opened for the kill, so the pairs
  // prove both the order and the change of connection.
  EXPECT_EQ(commands, (std::vector<std::pair<uint64_t, std::string>>{{1, "pauseWebCam"}, {2, "killDaemon"}}));
}

TEST_F(AppDelegateTest, QuitEndsTheProgramWhenTheDaemonCantBeReached) {
  launch();
  delegate->quit();
  EXPECT_TRUE(waitFor([&] { return application->isTerminated(); }));
}

TEST_F(AppDelegateTest, QuitWaitsTwoSecondsAtMostForADaemonThatNeverAnswers) {
  // Shared by the test and the handler, which may run at the same time, hence the lock in both.
  // The handler holds its own shared_ptr, so the record lives on even when a failed assertion
  // leaves the test early.
  struct Heard {
    std::mutex mutex;
    std::vector<std::string> selectors;
    size_t count(std::string_view selector) {
      std::lock_guard lock(mutex);
      return std::count(selectors.begin(), selectors.end(), selector);
    }
  };
  auto heard = std::make_shared<Heard>();
  auto silent = platform::XPCListener::create(environment.configuration.daemonSocketPath,
                                              ZelvoWebcamDaemonProtocol::xpcInterface(), 0600, nullptr);
  ASSERT_TRUE(silent);
  // The reply is never called, so quit gets no confirmation of its pause and has to run into its
  // time limit.
  silent->setHandler([heard](uint64_t, const std::string& selector, const platform::Value::Array&, platform::XPCListener::Reply) {
    std::lock_guard lock(heard->mutex);
    heard->selectors.push_back(selector);
  });
  silent->resume();
  launch();
  delegate->quit();
  platform::DispatchQueue::drainMain();
  clock->advance(std::chrono::milliseconds(1999));
  platform::DispatchQueue::drainMain();
  EXPECT_FALSE(application->isTerminated());
  // 1999 + 1 = 2000 milliseconds, the first moment at which quit may go on without an answer.
  clock->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return application->isTerminated(); }));
  // Without the confirmation the two may arrive in either order, but both arrive.
  EXPECT_TRUE(waitFor([&] { return heard->count("killDaemon") == 1 && heard->count("pauseWebCam") == 1; }));
  silent->invalidate();
}

TEST_F(AppDelegateTest, SleepPausesAndWakeAsksForTheState) {
  startDaemon(6);
  launch();
  daemon->clearCalls();
  platform::Workspace::shared().notificationCenter().post(std::string(platform::kWorkspaceWillSleepNotification));
  // State 6 is a started webcam, so sleep has something to pause; the daemon then stands at 7, the
  // state awaited after the wake.
  ASSERT_TRUE(waitFor([&] { return commands() == std::vector<std::string>{"pauseWebCam"}; }));
  // The pause made the daemon post its event; the wake asks as well.
  platform::Workspace::shared().notificationCenter().post(std::string(platform::kWorkspaceDidWakeNotification));
  ASSERT_TRUE(waitForShown(7, 0));
}

TEST_F(AppDelegateTest, PreferencesShowTheDaemonsResolutionAndSendTheChosenIndex) {
  // The second argument is the daemon's resolution index: 0 is 1080, 1 is 720 and 2 is 480, so 720
  // starts out selected.
  startDaemon(4, 1);
  launch();
  delegate->statusItem()->chooseMenuItem({kMenuPreferences});
  ASSERT_TRUE(waitFor([&] { return delegate->preferencesViewController() != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return daemonCalls("getPreferedResolution:") == 1; }));
  auto prefs = delegate->preferencesViewController();
  auto window = delegate->preferencesWindowController()->window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->level(), platform::kFloatingWindowLevel);
  EXPECT_EQ(window->styleMask(), 0x800Bu);
  // Equal smallest and largest sizes fix the content at 480 by 270.
  EXPECT_EQ(window->contentMinSize(), (platform::Size{480, 270}));
  EXPECT_EQ(window->contentMaxSize(), (platform::Size{480, 270}));
  EXPECT_EQ(prefs->resolution720()->state(), platform::ControlState::On);
  EXPECT_FALSE(prefs->applyButton()->isEnabled());

  struct Case {
    std::shared_ptr<platform::Button> radio;
    uint64_t sent;
    size_t button;  // 0 Relaunch, 1 Later
  };
  // Each row picks another resolution than the one before, starting from 720, so Apply has a
  // change to act on. Relaunch, which also sends killDaemon, comes last.
  const Case cases[] = {{prefs->resolution480(), 2, 1}, {prefs->resolution1080(), 0, 1}, {prefs->resolution720(), 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio->title());
    daemon->clearCalls();
    ASSERT_TRUE(c.radio->performClick());
    EXPECT_TRUE(prefs->applyButton()->isEnabled());
    ASSERT_TRUE(prefs->applyButton()->performClick());
    EXPECT_FALSE(prefs->applyButton()->isEnabled());
    ASSERT_EQ(backend->pendingAlertCount(), 1u);
    const auto& alert = backend->alerts().back();
    EXPECT_EQ(alert.alert->messageText(), "Restart Needed");
    EXPECT_EQ(alert.alert->buttons(), (std::vector<std::string>{"Relaunch", "Later"}));
    EXPECT_EQ(alert.window, window);
    backend->answerAlert(c.button);
    ASSERT_TRUE(waitFor([&] { return daemon->preferedResolution() == c.sent; }));
    if (c.button == 0) {
      ASSERT_TRUE(waitFor([&] { return daemonCalls("killDaemon") == 1; }));
    }
    platform::DispatchQueue::drainMain();
    const std::vector<std::string> relaunch = {"setPreferedResolution:", "killDaemon"};
    const std::vector<std::string> later = {"setPreferedResolution:"};
    // The whole list is compared, so Later fails if it stops the daemon and Relaunch fails if the
    // kill goes out before the setting.
    EXPECT_EQ(commands(), c.button == 0 ? relaunch : later);
  }

  // Opening again reuses the window and selects from a fresh answer.
  window->close();
  // The window last showed 720, so 480 can only come from asking the daemon again.
  daemon->setPreferedResolution(2);
  delegate->statusItem()->chooseMenuItem({kMenuPreferences});
  ASSERT_TRUE(waitFor([&] { return prefs->resolution480()->state() == platform::ControlState::On; }));
  EXPECT_EQ(delegate->preferencesWindowController()->window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(prefs->resolution720()->state(), platform::ControlState::Off);
}

TEST_F(AppDelegateTest, WithoutADaemonAnswerThePreferencesDoNotOpen) {
  launch();
  delegate->preferences();
  // Waiting for the failure first gives the check below its meaning: the answer that would open
  // the window can't come any more.
  EXPECT_TRUE(waitFor([&] { return usage->count("connection has been invalidated") == 1; }));
  platform::DispatchQueue::drainMain();
  EXPECT_FALSE(delegate->preferencesWindowController());
}

TEST_F(AppDelegateTest, ResetBackendAndRelaunchCloseThePreview) {
  cameras->setDevices({{"ZelvoWebcam", "ZelvoWebcam", "/dev/video7", true}});
  startDaemon(6);
  launch();
  delegate->statusItem()->chooseMenuItem({kMenuShowPreview});
  ASSERT_TRUE(delegate->previewController());
  // Kept to check that the window is hidden by the reset and comes back as the same one later.
  auto window = delegate->previewController()->window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->orderedFrontRegardless());
  EXPECT_EQ(window->level(), platform::kFloatingWindowLevel);
  EXPECT_EQ(window->contentMaxSize(), (platform::Size{}));
  delegate->resetDaemon();
  // The preview is gone as soon as resetDaemon returns, before the daemon's receipt of the kill is
  // awaited.
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(waitFor([&] { return daemonCalls("killDaemon") == 1; }));
  // Shown again, the same controller comes back.
  delegate->showPreview();
  EXPECT_EQ(delegate->previewController()->window(), window);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(AppDelegateTest, ACameraEventFromTheDaemonIsRepostedAndApplied) {
  startDaemon(3);
  launch();
  size_t reposted = 0;
  notifications.addObserver("eventChanged", nullptr, [&](const platform::Notification& n) {
    EXPECT_FALSE(n.object);
    ++reposted;
  });
  showState(5);
  EXPECT_EQ(reposted, 1u);
}

// The daemon down at launch: the program says so instead of offering stale actions, and a
// later call (or the daemon's own event) finds it once it is back.
TEST_F(AppDelegateTest, ADaemonThatComesBackIsNoticedByTheNextCallOrItsEvent) {
  launch();
  ASSERT_TRUE(waitFor([&] { return !delegate->isDaemonReachable(); }));
  EXPECT_EQ(item(kMenuStateLine)->title(), std::string(kDaemonUnreachableTitle));
  EXPECT_FALSE(item(kMenuStateLine)->isEnabled());
  EXPECT_FALSE(delegate->currentConnection());  // let go: the next call opens a fresh one
  EXPECT_TRUE(backend->alerts().empty());       // the daemon is installed, only not running

  startDaemon(6);
  // The old connection is gone, so this call opens a new one and finds the daemon.
  delegate->stateChanged();
  ASSERT_TRUE(waitForShown(6, 0));
  EXPECT_TRUE(delegate->isDaemonReachable());
  EXPECT_TRUE(item(kMenuStateLine)->isEnabled());

  // Down again while running, and back: its camera event alone brings the state back.
  daemon.reset();
  delegate->stateChanged();
  ASSERT_TRUE(waitFor([&] { return !delegate->isDaemonReachable(); }));
  startDaemon(7);
  // The daemon is at 7 already; setting it again is what makes it post the event, with no call
  // from the app's side.
  daemon->setState(7);
  ASSERT_TRUE(waitForShown(7, 0));
  EXPECT_TRUE(delegate->isDaemonReachable());
}

TEST_F(AppDelegateTest, AStateAboveTheTableStillReplacesTheUnreachableLine) {
  launch();
  ASSERT_TRUE(waitFor([&] { return !delegate->isDaemonReachable(); }));
  startDaemon(12);
  delegate->stateChanged();
  ASSERT_TRUE(waitFor([&] { return delegate->isDaemonReachable(); }));
  // State 12 has no title of its own. After the unreachable line the title of state 0 stands in,
  // No Camera Connected, whereas in the table test the line of state 6 simply stayed.
  EXPECT_EQ(item(kMenuStateLine)->title(), AppDelegate::stringForConnectionState(0));
}

// The end of input (or a signal) while Quit is on its way waits for it: the daemon is still
// paused and stopped, and only then does the program end.
TEST_F(AppDelegateTest, TerminatingDuringQuitWaitsForTheQuitToFinish) {
  startDaemon(6);
  launch();
  daemon->clearCalls();
  delegate->quit();
  application->terminate();
  // terminate returns without ending the program, because the quit under way will end it.
  EXPECT_FALSE(application->isTerminated());
  EXPECT_TRUE(delegate->isQuitting());
  ASSERT_TRUE(waitFor([&] { return application->isTerminated(); }));
  ASSERT_TRUE(waitFor([&] { return daemonCalls("killDaemon") == 1; }));
  EXPECT_EQ(daemonCalls("pauseWebCam"), 1u);
}

TEST_F(AppDelegateTest, TerminatingWritesOutTheUsageEventsAndLeavesTheDaemonAlone) {
  startDaemon(6);
  launch();
  daemon->clearCalls();
  // Counted after launch, so that the program's own socket is included.
  const size_t sockets = std::distance(std::filesystem::directory_iterator(folder / "notify"),
                                       std::filesystem::directory_iterator());
  application->terminate();
  EXPECT_TRUE(application->isTerminated());
  EXPECT_EQ(usage->flushCount(), 1u);
  // The program's own notification socket is gone; the daemon's stays.
  EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder / "notify"),
                                              std::filesystem::directory_iterator())),
            sockets - 1);
  // Gives work that terminate may have queued the chance to run, so the empty list below shows
  // that neither a pause nor a kill was sent.
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(commandsSoFar(), std::vector<std::string>{});
}

}  // namespace
