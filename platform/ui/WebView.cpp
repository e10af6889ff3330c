/*
 * Records the requested URL and the workspace's answer, then reports the model change.
 */
#include "platform/ui/WebView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Workspace.h"

namespace platform {

bool WebView::loadRequest(const std::string& url) {
  url_ = url;
  opened_ = Workspace::shared().openURL(url);
  Application::modelChanged();
  return opened_;
}

}  // namespace platform
