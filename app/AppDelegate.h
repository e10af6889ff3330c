#pragma once
// The menu-bar program's application delegate: owns the status item and its menu and the XPC
// connection to the webcam daemon, shows the daemon's camera state as the status icon and the
// menu's state line, turns menu choices into daemon calls, and opens the preview, media and
// preferences windows. Everything runs on the main thread; the connection's replies and handlers
// arrive on its queue and are handed to the main queue before they touch anything here.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppEnvironment.h"
#include "app/PreferencesDelegate.h"
#include "app/PreferencesViewController.h"
#include "app/ZelvoWebcamDaemonProxy.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Timer.h"
#include "platform/ui/WindowController.h"
#include "platform/xpc/XPCConnection.h"

// The program's own notification that the daemon's camera state changed.
inline constexpr std::string_view kEventChangedNotification = "eventChanged";
// How often the open menu is brought up to date, in seconds.
inline constexpr double kMenuRefreshInterval = 0.3;
inline constexpr double kUsageTransmissionInterval = 300;
// How long quitting waits for the daemon to confirm the pause, in seconds.
inline constexpr double kQuitConfirmationTimeout = 2.0;
// The state line while the daemon can't be reached; the next reply from it replaces the line.
inline constexpr std::string_view kDaemonUnreachableTitle = "Webcam Service Not Reachable";

// Indexes of the status menu's items.
enum StatusMenuIndex : size_t {
  kMenuVersion = 0,
  kMenuPreferences = 2,
  kMenuStateLine = 4,
  kMenuHostAddress = 5,
  kMenuShowPreview = 7,
  kMenuSeparatorBeforeReset = 8,
  kMenuResetBackend = 9,
  kMenuSeparatorBeforeImport = 10,
  kMenuImportMedia = 11,
  kMenuSeparatorBeforeEffect = 12,
  kMenuEffect = 13,
  kMenuQuit = 15,
  kMenuItemCount = 16,
};

class AppDelegate : public platform::ApplicationDelegate,
                    public platform::MenuDelegate,
                    public PreferencesDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  static std::shared_ptr<AppDelegate> create(AppEnvironment environment);
  ~AppDelegate() override;

  void applicationDidFinishLaunching() override;
  // Later while a quit is on its way, so that the daemon is paused and stopped first.
  platform::TerminateReply applicationShouldTerminate() override;
  void applicationWillTerminate() override;

  // The connection to the daemon, made first when there is none.
  std::shared_ptr<platform::XPCConnection> connection();
  void checkDaemon();
  void daemonNotRespondingAlert();
  void stateChanged();
  void cameraState(uint64_t state);
  static std::string stringForConnectionState(uint64_t state);
  void startWebCam();
  void pauseWebCam();
  void resetDaemon();
  void useRenderer(const std::shared_ptr<platform::MenuItem>& sender);
  void menuWillOpen(platform::Menu& menu) override;
  void menuDidClose(platform::Menu& menu) override;
  void updateMenu(platform::Timer& timer);
  void receiveSleepNote();
  void receiveWakeNote();
  void disconnectionEvent();
  void preferences();
  void showPreview();
  void importMedia();
  void preferencesResolutionChanged() override;
  void quit();

  const std::shared_ptr<platform::StatusItem>& statusItem() const { return statusItem_; }
  uint64_t currentState() const { return currentState_; }
  // False from a failed link to the daemon until the next reply from it.
  bool isDaemonReachable() const { return daemonReachable_; }
  // The state the daemon last reported, while its link holds; none before its first reply or
  // after a failed link.
  std::optional<uint64_t> daemonState() const;
  bool isQuitting() const { return quitting_; }
  const std::shared_ptr<platform::XPCConnection>& currentConnection() const { return connection_; }
  const std::shared_ptr<platform::Timer>& responsibleTimer() const { return responsibleTimer_; }
  const std::shared_ptr<platform::WindowController>& previewController() const { return previewController_; }
  const std::shared_ptr<platform::WindowController>& mediaController() const { return mediaController_; }
  const std::shared_ptr<platform::WindowController>& preferencesWindowController() const {
    return preferencesWindowController_;
  }
  const std::shared_ptr<PreferencesViewController>& preferencesViewController() const {
    return preferencesViewController_;
  }

 private:
  enum class WindowKind { Preview, Media, Preferences };

  explicit AppDelegate(AppEnvironment environment);
  ZelvoWebcamDaemonProxy daemon() { return ZelvoWebcamDaemonProxy(connection()); }
  void track(std::string_view event, const std::optional<platform::UsageEventProperties>& properties = std::nullopt);
  platform::MenuItem::Action action(void (AppDelegate::*method)());
  std::shared_ptr<platform::Menu> buildMenu();
  void presentWindow(WindowKind kind);
  void dropConnection();
  void linkFailed(const std::shared_ptr<platform::XPCConnection>& failed, bool invalidated);
  void showDaemonUnreachable();
  static void deliverCameraState(const std::weak_ptr<AppDelegate>& weak, uint64_t state);
  void applyCameraState(uint64_t state);
  std::shared_ptr<platform::MenuItem> menuItem(size_t index) const;

  AppEnvironment environment_;
  std::shared_ptr<platform::StatusItem> statusItem_;
  std::shared_ptr<platform::WindowController> mediaController_;
  std::shared_ptr<platform::WindowController> previewController_;
  std::shared_ptr<platform::WindowController> preferencesWindowController_;
  std::shared_ptr<PreferencesViewController> preferencesViewController_;
  std::shared_ptr<platform::Timer> responsibleTimer_;
  uint64_t currentState_ = 0;
  bool daemonReachable_ = true;
  bool stateReceived_ = false;
  bool quitting_ = false;
  std::shared_ptr<platform::XPCConnection> connection_;

  std::vector<platform::NotificationCenter::Token> observers_;
  std::vector<platform::NotificationCenter::Token> workspaceObservers_;
  platform::DarwinNotificationCenter::Token cameraEventObserver_ = 0;
};
