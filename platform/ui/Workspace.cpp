/*
 * Decides what happens to a URL the program wants opened. Settings pane URLs are refused with
 * logged advice, and the rest go to the installed opener, or to an xdg-open one made on first use.
 * The mutex guards just the opener pointer, which may be replaced while other threads open URLs.
 */
#include "platform/ui/Workspace.h"

#include "platform/foundation/SystemLog.h"
#include "platform/media/CaptureDevice.h"
#include "platform/ui/XdgURLOpener.h"

namespace platform {

Workspace& Workspace::shared() {
  // Never deleted, so code running during static destruction can still use it.
  static auto* workspace = new Workspace();  // lives until exit
  return *workspace;
}

void Workspace::setURLOpener(std::shared_ptr<URLOpener> opener) {
  std::lock_guard lock(mutex_);
  opener_ = std::move(opener);
}

namespace {
constexpr std::string_view kPreferencePanesPrefix = "file:///System/Library/PreferencePanes/";
constexpr std::string_view kSystemPreferencesScheme = "x-apple.systempreferences:";
constexpr std::string_view kSecurityPane = "Security.prefPane";
}  // namespace

bool Workspace::isSettingsPaneURL(std::string_view url) {
  return url.starts_with(kPreferencePanesPrefix) || url.starts_with(kSystemPreferencesScheme);
}

std::optional<std::string> Workspace::settingsPaneAnswer(std::string_view url) {
  if (!isSettingsPaneURL(url)) return std::nullopt;
  const bool security = url.substr(kPreferencePanesPrefix.size()).starts_with(kSecurityPane) ||
                        url.find("com.apple.preference.security") != std::string_view::npos;
  if (!security) return std::string("That settings pane has no counterpart on this system.");
  std::string advice = CaptureDevice::accessAdvice();
  // Used when the capture device code has no specific advice to give.
  if (advice.empty()) advice = "Camera access is granted through the video devices' permissions (/dev/video*).";
  return advice;
}

bool Workspace::openURL(const std::string& url) {
  if (isSettingsPaneURL(url)) {
    SystemLog::console("not opening a settings pane of another system: " + settingsPaneAnswer(url).value_or(""));
    return false;
  }
  std::shared_ptr<URLOpener> opener;
  {
    std::lock_guard lock(mutex_);
    if (!opener_) opener_ = std::make_shared<XdgURLOpener>();
    // The copy lets the opener run outside the lock and keeps it alive if setURLOpener swaps it
    // meanwhile.
    opener = opener_;
  }
  return opener->openURL(url);
}

}  // namespace platform
