/*
 * Runs a status-bar menu for the webcam daemon: it asks for the camera state over XPC, shows it as
 * an icon and a menu line, and sends the user's choices back. Change notifications, opening the
 * menu and waking up each ask for the state, and the reply goes through deliverCameraState to
 * applyCameraState. A failed connection goes through linkFailed to showDaemonUnreachable, and the
 * next state to arrive undoes that. Menu, windows, connection and flags belong to the main thread,
 * so callbacks from elsewhere hop there and hold the delegate weakly.
 * applicationDidFinishLaunching must come first, as it creates the status item that applying a
 * state needs.
 */
#include "app/AppDelegate.h"

#include "app/Localized.h"
#include "app/MainStoryboard.h"
#include "app/UsageEvents.h"
#include "app/WebCameraPreview.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/Workspace.h"

using platform::DispatchQueue;
using platform::MenuItem;

namespace {

enum class StateAction { None, Pause, Start };

// A row's position in the table is the daemon's state number, so rows can't be reordered or taken
// out of the middle.
struct StateRow {
  std::string_view icon;
  std::string_view title;
  StateAction action;
  std::string_view event;  // empty: none
};

// The daemon's camera states 0 to 9; any other value changes only the icon.
constexpr StateRow kStateTable[] = {
    {"nobadge", "No Camera Connected", StateAction::None, "No Camera Found"},
    {"nobadge", "Camera Found", StateAction::None, "Camera Found"},
    {"nobadge", "Camera Connecting...", StateAction::None, ""},
    {"nobadge", "Camera Connected", StateAction::None, ""},
    {"badge", "Camera Connected", StateAction::None, ""},
    {"badge", "Webcam Starting..", StateAction::None, ""},
    {"badge-active", "Pause Webcam", StateAction::Pause, "Webcam Started"},
    {"badge", "Resume Webcam", StateAction::Start, "Webcam Paused"},
    {"badge", "Camera Connected", StateAction::None, "Webcam Stopped"},
    {"nobadge", "No Camera Connected", StateAction::None, "Webcam Disconnected"},
};
constexpr std::string_view kUnknownStateIcon = "nobadge";

// Menu entries carry no row index; useRenderer finds the row again by its title. Two rows with the
// same localized title would therefore both act as the first of them.
struct EffectRow {
  std::string_view title;
  bool localizedTitle;
  enum { Renderer, Lens } kind;
  uint64_t value;  // renderer on (1) or off (0); lens number
};

// Matched in this order against the chosen entry's title; the event is the English title.
constexpr EffectRow kEffectTable[] = {
    {"Default", true, EffectRow::Renderer, 0},
    {"Wide Lens", true, EffectRow::Lens, 0},
    {"Narrow Lens", true, EffectRow::Lens, 1},
    {"Linear Lens", true, EffectRow::Lens, 2},
    {"Sobel", false, EffectRow::Renderer, 1},
};
constexpr std::string_view kSobelEvent = "Sobel";

// Holds the same seven entries as kRevealedWithOption. An entry added to one belongs in the other
// and in the lists updateMenu uses to show entries; otherwise it would be visible at launch or
// stay hidden with Option held.
constexpr size_t kHiddenAtLaunch[] = {kMenuEffect,       kMenuImportMedia,  kMenuSeparatorBeforeImport,
                                      kMenuSeparatorBeforeEffect, kMenuResetBackend, kMenuSeparatorBeforeReset,
                                      kMenuHostAddress};
constexpr size_t kRevealedWithOption[] = {kMenuEffect, kMenuSeparatorBeforeEffect, kMenuImportMedia,
                                          kMenuSeparatorBeforeImport, kMenuResetBackend, kMenuSeparatorBeforeReset,
                                          kMenuHostAddress};

constexpr uint64_t kPresentedStyleMask = platform::kWindowStyleMaskTitled | platform::kWindowStyleMaskClosable |
                                         platform::kWindowStyleMaskResizable |
                                         platform::kWindowStyleMaskFullSizeContentView;  // 0x800B
constexpr platform::Size kWindowContentSize{480, 270};

std::string infoString(std::string_view key) {
  const platform::Value* value = platform::Bundle::main()->infoValue(key);
  return value && value->isString() ? value->string() : std::string();
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(AppEnvironment environment) {
  // The object must be owned by a shared_ptr before weak_from_this and shared_from_this are of
  // use. That is also why observers are registered in applicationDidFinishLaunching and not in the
  // constructor, where no owner exists yet.
  return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(environment)));
}

AppDelegate::AppDelegate(AppEnvironment environment) : environment_(std::move(environment)) {}

// Each token goes back to the centre that issued it. After applicationWillTerminate the camera
// event token is 0, so that observer is not removed a second time.
AppDelegate::~AppDelegate() {
  if (responsibleTimer_) responsibleTimer_->invalidate();
  for (auto token : observers_) environment_.notificationCenter->removeObserver(token);
  for (auto token : workspaceObservers_) platform::Workspace::shared().notificationCenter().removeObserver(token);
  if (cameraEventObserver_ && environment_.darwinCenter) environment_.darwinCenter->removeObserver(cameraEventObserver_);
}

void AppDelegate::track(std::string_view event, const std::optional<platform::UsageEventProperties>& properties) {
  if (environment_.usageReports) environment_.usageReports->trackEvent(std::string(event), properties);
}

MenuItem::Action AppDelegate::action(void (AppDelegate::*method)()) {
  // Menu items hold this action, and the delegate holds the status item with the menu. A strong
  // capture could keep the delegate alive through its own menu, so an action that comes too late
  // does nothing.
  return [weak = weak_from_this(), method](const std::shared_ptr<MenuItem>&) {
    if (auto self = weak.lock()) ((*self).*method)();
  };
}

std::shared_ptr<MenuItem> AppDelegate::menuItem(size_t index) const {
  // Null until launch has created the status item and given it a menu.
  return statusItem_ && statusItem_->menu() ? statusItem_->menu()->itemAtIndex(index) : nullptr;
}

void AppDelegate::applicationDidFinishLaunching() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  observers_.push_back(environment_.notificationCenter->addObserver(
      std::string(kEventChangedNotification), nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->stateChanged();
      },
      DispatchQueue::main()));
  auto& workspace = platform::Workspace::shared().notificationCenter();
  workspaceObservers_.push_back(workspace.addObserver(
      std::string(platform::kWorkspaceWillSleepNotification), nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->receiveSleepNote();
      },
      DispatchQueue::main()));
  workspaceObservers_.push_back(workspace.addObserver(
      std::string(platform::kWorkspaceDidWakeNotification), nullptr,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->receiveWakeNote();
      },
      DispatchQueue::main()));
  if (environment_.darwinCenter) {
    platform::ErrorPtr error;
    // The block below captures this raw pointer and not the delegate, so the centre has to outlive
    // the observer.
    platform::NotificationCenter* center = environment_.notificationCenter;
    // Reposts the event, which comes from outside the process, as the local notification observed
    // above. Both sources thus reach stateChanged by one path.
    cameraEventObserver_ = environment_.darwinCenter->addObserver(
        std::string(kCameraEventNotification),
        [center](const std::string&) { center->post(std::string(kEventChangedNotification)); }, DispatchQueue::main(),
        &error);
    // Not fatal: the state is still asked for at launch, whenever the menu opens and after wake,
    // but changes in between go unnoticed.
    if (!cameraEventObserver_) {
      platform::SystemLog::console("camera events can't be observed: " +
                                   (error ? error->localizedDescription() : std::string("unknown error")));
    }
  }

  if (environment_.usageReports) {
    environment_.usageReports->setTransmissionInterval(kUsageTransmissionInterval);
    environment_.usageReports->start(environment_.configuration.usageReportSecret,
                                     {platform::UsageReportService::UsageEvents, platform::UsageReportService::CrashReports});
  }

  auto application = platform::Application::shared();
  application->activateIgnoringOtherApps(true);
  statusItem_ = application->statusBar().statusItemWithLength(platform::kSquareStatusItemLength);
  if (environment_.startup) environment_.startup->loadAtStartup(true);
  // The order matters from here on. menuItem looks entries up through the status item, so the menu
  // must be set before the loop hides some of them. The state is asked for last, because applying
  // the reply uses the status item, its menu and the state line.
  statusItem_->setMenu(buildMenu());
  statusItem_->setImage(platform::Image::named("nobadge"));
  for (size_t index : kHiddenAtLaunch) menuItem(index)->setHidden(true);
  stateChanged();
}

std::shared_ptr<platform::Menu> AppDelegate::buildMenu() {
  // Other methods find entries by position through the kMenu constants. Inserting, removing or
  // moving an entry here shifts those after it, and the constants must follow.
  auto menu = platform::Menu::create();
  menu->setDelegate(weak_from_this());
  const std::string link = environment_.networkMonitor ? environment_.networkMonitor->RNDISConnected()
                                                       : std::string(kNetworkMonitorError);
  // The monitor reports failure in its text: kNetworkMonitorError stands for no device, and a
  // missing monitor is treated the same way. Any other text is the address to show.
  const bool linked = link != kNetworkMonitorError;

  menu->addItem(MenuItem::create("Version: " + infoString("CFBundleShortVersionString") + "." + infoString("CFBundleVersion")));
  menu->addItem(MenuItem::separator());
  menu->addItem(MenuItem::create(localized("Preferences..."), "preferences", action(&AppDelegate::preferences)));
  menu->addItem(MenuItem::separator());
  // State 0 stands in until the first reply, and the line has no action until applyCameraState
  // gives it one.
  menu->addItem(MenuItem::create(stringForConnectionState(0)));
  menu->addItem(MenuItem::create(linked ? link : "No RNDIS Device"));
  menu->addItem(MenuItem::separator());
  // Without a link the entry is created with no action; updateMenu adds one when a link appears
  // while the menu is open.
  menu->addItem(linked ? MenuItem::create(localized("Show Preview"), "showPreview", action(&AppDelegate::showPreview))
                       : MenuItem::create(localized("Show Preview")));
  menu->addItem(MenuItem::separator());
  menu->addItem(MenuItem::create(localized("Reset Backend"), "resetDaemon", action(&AppDelegate::resetDaemon)));
  menu->addItem(MenuItem::separator());
  menu->addItem(linked ? MenuItem::create(localized("Import Media"), "importMedia", action(&AppDelegate::importMedia))
                       : MenuItem::create(localized("Import Media")));
  menu->addItem(MenuItem::separator());
  menu->addItem(MenuItem::create("Effect"));
  menu->addItem(MenuItem::separator());
  menu->addItem(MenuItem::create(localized("Quit"), "quit", action(&AppDelegate::quit)));

  auto effects = platform::Menu::create("Effect");
  auto useRenderer = [weak = weak_from_this()](const std::shared_ptr<MenuItem>& sender) {
    if (auto self = weak.lock()) self->useRenderer(sender);
  };
  for (size_t i = 0; i < std::size(kEffectTable); ++i) {
    const EffectRow& row = kEffectTable[i];
    const std::string title = row.localizedTitle ? localized(row.title) : std::string(row.title);
    effects->addItem(MenuItem::create(title, "useRenderer:", useRenderer));
    // Sets "Default" apart from the effects below it. Since useRenderer matches titles and not
    // positions, the extra entry does not disturb the lookup.
    if (i == 0) effects->addItem(MenuItem::separator());
  }
  // Possible only now that the menu is filled, because the entry is looked up by its position.
  menu->setSubmenu(effects, menu->itemAtIndex(kMenuEffect));
  return menu;
}

// Connection and daemon health.

std::shared_ptr<platform::XPCConnection> AppDelegate::connection() {
  // Opened on first use and then shared until dropConnection or quit lets it go. After that the
  // next call opens another.
  if (connection_) return connection_;
  const auto& config = environment_.configuration;
  connection_ = platform::XPCConnection::create({config.daemonSocketPath, config.daemonUserID},
                                                platform::XPCConnection::kPrivileged);
  // The caller gets null here. checkDaemon alerts the user only if the daemon's executable is
  // missing.
  if (!connection_) {
    checkDaemon();
    return connection_;
  }
  connection_->setRemoteObjectInterface(ZelvoWebcamDaemonProtocol::xpcInterface());
  // The handlers run on the connection's queue: they track there, and reach the delegate only on
  // the main queue, so that it is never used, or released, elsewhere.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // The handlers are stored in the connection itself, so a strong capture would make it own itself
  // and never be released.
  std::weak_ptr<platform::XPCConnection> weakConnection = connection_;
  auto failure = [weak, weakConnection, usage = environment_.usageReports](std::string_view event, bool invalidated) {
    if (usage) usage->trackEvent(std::string(event));
    DispatchQueue::main()->async([weak, weakConnection, invalidated] {
      if (auto self = weak.lock()) self->linkFailed(weakConnection.lock(), invalidated);
    });
  };
  connection_->setInvalidationHandler([failure] { failure(kEventConnectionInvalidated, true); });
  connection_->setInterruptionHandler([failure] { failure(kEventConnectionInterrupted, false); });
  // The interface and both handlers are in place before the connection starts, so that an early
  // failure already finds them.
  connection_->resume();
  return connection_;
}

void AppDelegate::dropConnection() {
  if (!connection_) return;
  // Released quietly: its handlers must not report this as a failure.
  connection_->setInvalidationHandler(nullptr);
  connection_->setInterruptionHandler(nullptr);
  connection_->invalidate();
  connection_ = nullptr;
}

// A link that failed: the daemon is checked for as ever. An invalidated connection can never send
// again, so it is let go and the next call opens a fresh one, which notices the daemon's return;
// until a reply comes, the menu says the daemon can't be reached instead of offering stale actions.
void AppDelegate::linkFailed(const std::shared_ptr<platform::XPCConnection>& failed, bool invalidated) {
  checkDaemon();
  // The report may come late, when connection_ is already a newer link that must not be dropped
  // for the old one's failure. If checkDaemon has just dropped the connection, the comparison
  // fails too and nothing is done twice. An interrupted connection is kept, as XPC can use it
  // again.
  if (invalidated && failed && failed == connection_) dropConnection();
  // While quitting, losing the link is expected, since the daemon is being told to stop, so the
  // menu is left as it is.
  if (!quitting_) showDaemonUnreachable();
}

void AppDelegate::showDaemonUnreachable() {
  // Set before the status item is tested, so that daemonState stops giving out the old state even
  // if there is nothing to redraw. currentState_ itself is not cleared.
  daemonReachable_ = false;
  if (!statusItem_) return;
  statusItem_->setImage(platform::Image::named(std::string(kStateTable[0].icon)));
  if (auto line = menuItem(kMenuStateLine)) {
    line->setTitle(localized(kDaemonUnreachableTitle));
    line->clearAction();
  }
}

void AppDelegate::checkDaemon() {
  // Only a missing executable counts as a broken installation. A daemon that is installed but not
  // running returns here, without an alert or a usage event.
  if (platform::FileManager::exists(environment_.configuration.daemonExecutablePath)) return;
  daemonNotRespondingAlert();
  track(kEventDaemonNotInstalled);
  dropConnection();
}

void AppDelegate::daemonNotRespondingAlert() {
  // runModal holds up its caller until the alert is answered. Queued this way, checkDaemon can
  // first track the event and drop the connection. The block captures nothing, so it does not
  // depend on the delegate still being there.
  DispatchQueue::main()->async([] {
    auto alert = platform::Alert::create();
    alert->setMessageText(localized("Communication Problem"));
    alert->setInformativeText(localized("This Application is damaged and needs to be reinstalled."));
    alert->addButtonWithTitle(localized("OK"));
    alert->setAlertStyle(platform::AlertStyle::Critical);
    alert->setShowsSuppressionButton(false);
    alert->runModal();
  });
}

// Camera state.

void AppDelegate::stateChanged() {
  // The reply handler calls a static function with a weak reference, so the delegate is not locked
  // on the connection's queue.
  daemon().getCameraStatus([weak = weak_from_this()](uint64_t state) { deliverCameraState(weak, state); });
}

// A state handed in directly takes the same way as a reply, so it may come from another queue and
// is still applied on the main one.
void AppDelegate::cameraState(uint64_t state) { deliverCameraState(weak_from_this(), state); }

// Replies arrive on the connection's queue; the state is applied on the main queue.
void AppDelegate::deliverCameraState(const std::weak_ptr<AppDelegate>& weak, uint64_t state) {
  DispatchQueue::main()->async([weak, state] {
    if (auto self = weak.lock()) self->applyCameraState(state);
  });
}

std::optional<uint64_t> AppDelegate::daemonState() const {
  // None before the first state arrives and while the daemon can't be reached, so a reader never
  // takes the last known number for a current one. The preview gets its state through this.
  return stateReceived_ && daemonReachable_ ? std::optional<uint64_t>(currentState_) : std::nullopt;
}

void AppDelegate::applyCameraState(uint64_t state) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  currentState_ = state;
  stateReceived_ = true;
  // Must be read before the flag is set on the next line: the case of an unknown state below
  // depends on whether the line still says that the daemon can't be reached.
  const bool wasReachable = daemonReachable_;
  daemonReachable_ = true;
  // State 6 selects the active badge and the pause action. State 12 has no row, so the icon
  // changes while title and action stay. If the daemon was unreachable until now, row 0 is applied
  // instead, with its usage event.
  const StateRow* row = state < std::size(kStateTable) ? &kStateTable[state] : nullptr;
  statusItem_->setImage(platform::Image::named(std::string(row ? row->icon : kUnknownStateIcon)));
  if (!row && !wasReachable) row = &kStateTable[0];  // the unreachable line must not stay
  if (!row) return;
  // Sent for each state that arrives, not only for a change: opening the menu twice in state 7
  // tracks "Webcam Paused" twice.
  if (!row->event.empty()) track(row->event);
  auto line = menuItem(kMenuStateLine);
  // The one line serves as both label and button, so its action is set or cleared along with each
  // new title. A leftover action would let a click pause or start a webcam the title no longer
  // speaks of.
  line->setTitle(stringForConnectionState(state));
  switch (row->action) {
    case StateAction::None: line->clearAction(); break;
    case StateAction::Pause: line->setAction("pauseWebCam", action(&AppDelegate::pauseWebCam)); break;
    case StateAction::Start: line->setAction("startWebCam", action(&AppDelegate::startWebCam)); break;
  }
}

std::string AppDelegate::stringForConnectionState(uint64_t state) {
  // Any number past the table reads like state 0, so the caller always gets a title.
  return localized(state < std::size(kStateTable) ? kStateTable[state].title : kStateTable[0].title);
}

void AppDelegate::startWebCam() { daemon().startWebCam(); }
void AppDelegate::pauseWebCam() { daemon().pauseWebCam(); }

void AppDelegate::resetDaemon() {
  // quit also ends with this method, after clearing connection_, so that the kill goes out on a
  // new connection.
  daemon().killDaemon();
  if (previewController_) previewController_->close();
}

void AppDelegate::useRenderer(const std::shared_ptr<MenuItem>& sender) {
  for (const EffectRow& row : kEffectTable) {
    // Must build the title exactly as buildMenu does, or the entry is not found and the click does
    // nothing. "Narrow Lens" then leads to setFOV(1) and "Default" to enableRenderer(false).
    const std::string title = row.localizedTitle ? localized(row.title) : std::string(row.title);
    if (sender->title() != title) continue;
    track(row.title);
    if (row.kind == EffectRow::Renderer) {
      daemon().enableRenderer(row.value != 0);
    } else {
      daemon().setFOV(row.value);
    }
    return;
  }
}

// Menu tracking.

void AppDelegate::menuWillOpen(platform::Menu& menu) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // The reply comes later through the main queue, so the menu may open with the previous state and
  // change while it is showing.
  stateChanged();
  const std::string link = environment_.networkMonitor ? environment_.networkMonitor->RNDISConnected()
                                                       : std::string(kNetworkMonitorError);
  track(kEventRNDISInfo, platform::UsageEventProperties{{std::string(kEventRNDISInfoCameraIPKey), link}});
  if (responsibleTimer_) responsibleTimer_->invalidate();  // at most one refresh timer
  // The menu travels as a weak reference in the timer's user info, so that the timer does not keep
  // it alive. updateMenu reads it back and must name the same type.
  responsibleTimer_ = platform::Timer::create(
      kMenuRefreshInterval, true,
      [weak = weak_from_this()](platform::Timer& timer) {
        if (auto self = weak.lock()) self->updateMenu(timer);
      },
      std::weak_ptr<platform::Menu>(menu.shared_from_this()));
  // While a menu is open the run loop is in its event-tracking mode, where a timer added for the
  // default mode would not fire.
  platform::RunLoop::main().addTimer(responsibleTimer_, platform::RunLoopMode::EventTracking);
}

void AppDelegate::menuDidClose(platform::Menu&) {
  // Invalidated as well as released, because the run loop may hold the timer too and would go on
  // firing it.
  if (responsibleTimer_) responsibleTimer_->invalidate();
  responsibleTimer_ = nullptr;
}

void AppDelegate::updateMenu(platform::Timer& timer) {
  // The pointer form of any_cast gives null for another type where the reference form would throw,
  // so a timer without the expected menu is ignored.
  const auto* weakMenu = std::any_cast<std::weak_ptr<platform::Menu>>(&timer.userInfo());
  auto menu = weakMenu ? weakMenu->lock() : nullptr;
  if (!menu) return;
  const std::string link = environment_.networkMonitor ? environment_.networkMonitor->RNDISConnected()
                                                       : std::string(kNetworkMonitorError);
  const bool linked = link != kNetworkMonitorError;
  // Read anew at each tick, so pressing or releasing Option while the menu is open shows or hides
  // the extra entries at the next refresh.
  if (platform::Event::modifierFlags() & platform::kEventModifierFlagOption) {
    track(kSobelEvent);
    for (size_t index : {kMenuEffect, kMenuSeparatorBeforeEffect, kMenuImportMedia, kMenuSeparatorBeforeImport}) {
      menu->itemAtIndex(index)->setHidden(false);
    }
    auto import = menu->itemAtIndex(kMenuImportMedia);
    if (linked) {
      import->setAction("importMedia", action(&AppDelegate::importMedia));
    } else {
      import->clearAction();
    }
    for (size_t index : {kMenuResetBackend, kMenuSeparatorBeforeReset, kMenuHostAddress}) {
      menu->itemAtIndex(index)->setHidden(false);
    }
    auto host = menu->itemAtIndex(kMenuHostAddress);
    // The link text doubles as the address shown. The error text is replaced, so it does not
    // appear in the menu.
    host->setTitle(linked ? link : localized("No RNDIS Device"));
    host->setIndentationLevel(1);
  } else {
    // Only visibility changes here. The action of Import Media may grow stale while hidden, and is
    // set again when Option reveals the entry.
    for (size_t index : kRevealedWithOption) menu->itemAtIndex(index)->setHidden(true);
  }
  auto preview = menu->itemAtIndex(kMenuShowPreview);
  // This entry stays visible with or without Option, and its action follows the link at each tick.
  if (linked) {
    preview->setAction("showPreview", action(&AppDelegate::showPreview));
  } else {
    preview->clearAction();
  }
  menu->update();
}

// System sleep and wake.

void AppDelegate::receiveSleepNote() { daemon().pauseWebCam(); }

void AppDelegate::receiveWakeNote() {
  // Only asks for the state. Nothing here undoes the pause sent before sleep, so resuming is left
  // to the user and the menu line.
  daemon().getCameraStatus([weak = weak_from_this()](uint64_t state) { deliverCameraState(weak, state); });
}

void AppDelegate::disconnectionEvent() {
  // May be called from any queue: the controller is looked at only on the main one, and a delegate
  // that is gone by then is no error.
  DispatchQueue::main()->async([weak = weak_from_this()] {
    auto self = weak.lock();
    if (self && self->previewController_) self->previewController_->close();
  });
}

// Windows.

void AppDelegate::presentWindow(WindowKind kind) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // A reference to the member for this kind, so assigning `slot` below stores the controller. Each
  // window is created once and shown again on later calls.
  auto& slot = kind == WindowKind::Preview ? previewController_
               : kind == WindowKind::Media ? mediaController_
                                           : preferencesWindowController_;
  const bool preview = kind == WindowKind::Preview;
  if (!slot) {
    const std::string_view identifier = preview                      ? kPreviewControllerIdentifier
                                        : kind == WindowKind::Media ? kMediaControllerIdentifier
                                                                    : kPreferencesControllerIdentifier;
    auto board = platform::Storyboard::named(kMainStoryboardName, platform::Bundle::main());
    slot = board ? board->instantiateControllerWithIdentifier(identifier) : nullptr;
    // The member stays null after a failure, so the next request tries again. preferences tests
    // for this after the call.
    if (!slot) {
      platform::SystemLog::console("the storyboard has no window " + std::string(identifier));
      return;
    }
    slot->window()->setStyleMask(kPresentedStyleMask);
    if (auto content = std::dynamic_pointer_cast<WebCameraPreview>(slot->contentViewController())) {
      std::weak_ptr<AppDelegate> weak = weak_from_this();
      // The delegate owns the controller that leads to this content, so a strong capture here
      // would form a cycle. Once the delegate is gone the content is told that no state is known.
      content->setDaemonState([weak]() -> std::optional<uint64_t> {
        auto self = weak.lock();
        return self ? self->daemonState() : std::nullopt;
      });
    }
  }
  const auto& window = slot->window();
  slot->showWindow();
  window->makeKeyAndOrderFront();
  window->makeKeyWindow();
  // Brings the preview to the front even when another application is active, which the calls above
  // do not ensure.
  if (preview) window->orderFrontRegardless();
  window->setLevel(platform::kFloatingWindowLevel);
  window->setContentMinSize(kWindowContentSize);
  // With equal minimum and maximum, the Preferences content stays at 480 by 270 although the style
  // mask allows resizing. The other windows can grow.
  if (kind == WindowKind::Preferences) window->setContentMaxSize(kWindowContentSize);
}

void AppDelegate::showPreview() {
  platform::Application::shared()->activateIgnoringOtherApps(true);
  presentWindow(WindowKind::Preview);
}

void AppDelegate::importMedia() {
  platform::Application::shared()->activateIgnoringOtherApps(true);
  track(kEventImportMedia);
  presentWindow(WindowKind::Media);
}

void AppDelegate::preferences() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // The window opens only in the reply, when the resolution to mark is known. If the daemon does
  // not answer, no window appears.
  daemon().getPreferedResolution([weak](uint64_t resolution) {
    DispatchQueue::main()->async([weak, resolution] {
      auto self = weak.lock();
      if (!self) return;
      // Must be read before presentWindow, which fills the member. Only a new controller needs its
      // view controller looked up and its delegate set.
      const bool first = !self->preferencesWindowController_;
      self->presentWindow(WindowKind::Preferences);
      if (!self->preferencesWindowController_) return;
      if (first) {
        self->preferencesViewController_ = std::dynamic_pointer_cast<PreferencesViewController>(
            self->preferencesWindowController_->contentViewController());
        if (self->preferencesViewController_) self->preferencesViewController_->setDelegate(weak);
      }
      if (!self->preferencesViewController_) return;
      // A resolution that has no button leaves the selection as it is.
      if (auto radio = self->preferencesViewController_->radioForResolution(resolution)) {
        radio->setState(platform::ControlState::On);
      }
    });
  });
}

void AppDelegate::preferencesResolutionChanged() {
  auto alert = platform::Alert::create();
  alert->setMessageText(localized("Restart Needed"));
  alert->setInformativeText(localized("For this action to take affect, you must quit and relaunch this Application."));
  alert->addButtonWithTitle(localized("Relaunch"));
  alert->addButtonWithTitle(localized("Later"));
  alert->setAlertStyle(platform::AlertStyle::Critical);
  alert->setShowsSuppressionButton(false);
  std::weak_ptr<PreferencesViewController> weakPreferences = preferencesViewController_;
  // The sheet is answered later, so the delegate is held strongly until then, while the view
  // controller is held weakly and may be gone.
  alert->beginSheetModalForWindow(
      platform::Application::shared()->mainWindow(), [self = shared_from_this(), weakPreferences](int64_t response) {
        auto preferences = weakPreferences.lock();
        // Sent whichever button was pressed, so "Later" still stores the choice. For "Relaunch" it
        // has to come before the kill, or the daemon would be told to stop before it hears of the
        // new value.
        if (auto resolution = preferences ? preferences->selectedResolution() : std::nullopt) {
          self->daemon().setPreferedResolution(*resolution);
        }
        if (response == platform::kAlertFirstButtonReturn) {
          self->daemon().killDaemon();
          if (self->previewController_) self->previewController_->close();
        }
      });
}

// Quitting.

void AppDelegate::quit() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  // The daemon confirms the pause (a state request on the same connection is answered after it)
  // before the kill goes out on a fresh connection, so that the kill can't overtake it; the
  // program ends once the kill has been written. A daemon that does not answer in time, or can't
  // be reached, does not keep the program from ending.
  if (quitting_) return;
  quitting_ = true;  // the application waits for this quit before it terminates
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // Both the confirmation and the timeout lead to afterPause, and the first to arrive does the
  // work. The flag is shared because each queued copy of the closure must see it, and needs no
  // lock as each copy runs on the main queue.
  auto done = std::make_shared<bool>(false);  // main thread only
  auto afterPause = [weak, done] {
    auto self = weak.lock();
    if (!self || *done) return;
    *done = true;
    // Cleared so that resetDaemon finds no connection and has to open the fresh one.
    self->connection_ = nullptr;
    self->resetDaemon();
    auto terminate = [weak] {
      DispatchQueue::main()->async([weak] {
        // Must be cleared before terminate: applicationShouldTerminate answers Later for as long
        // as it is set, and the program would not end.
        if (auto self = weak.lock()) self->quitting_ = false;
        platform::Application::shared()->terminate();
      });
    };
    // The barrier runs once the messages sent before it are written, and possibly on another
    // queue, which is why terminate hops to the main one. If no connection could be opened there
    // is nothing to wait for.
    if (auto fresh = self->connection_) {
      fresh->scheduleSendBarrierBlock(terminate);
    } else {
      terminate();
    }
  };
  auto confirmed = [afterPause] { DispatchQueue::main()->async(afterPause); };
  auto old = connection();
  ZelvoWebcamDaemonProxy(old).pauseWebCam();
  ZelvoWebcamDaemonProxy(old, confirmed).getCameraStatus([confirmed](uint64_t) { confirmed(); });
  // The upper limit on the wait. When the confirmation came first, this call finds the flag set
  // and returns.
  DispatchQueue::main()->asyncAfter(kQuitConfirmationTimeout, afterPause);
}

platform::TerminateReply AppDelegate::applicationShouldTerminate() {
  // A request to end that arrives during a quit is put off, not lost, because the quit calls
  // terminate itself once the kill is out.
  return quitting_ ? platform::TerminateReply::Later : platform::TerminateReply::Now;
}

// Whatever ends the program (Quit, a signal, the end of input) passes here: the observer goes, and
// with it the program's notification socket, and the usage events still waiting are written.
// Only Quit, Reset Backend and Relaunch stop the daemon: other programs may be using the camera.
void AppDelegate::applicationWillTerminate() {
  if (cameraEventObserver_ && environment_.darwinCenter) environment_.darwinCenter->removeObserver(cameraEventObserver_);
  // Zeroed so that the destructor does not remove the same observer again.
  cameraEventObserver_ = 0;
  if (environment_.usageReports) environment_.usageReports->flush();
}
