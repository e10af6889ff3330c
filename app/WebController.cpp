/*
 * Loads the stored URL into a web view once the view loads and takes the title from it. The URL
 * must be set before then, as a later setUrlString() changes only the string.
 */
#include "app/WebController.h"

#include "platform/net/URL.h"

std::shared_ptr<WebController> WebController::create() { return std::shared_ptr<WebController>(new WebController()); }

WebController::WebController() : webView_(platform::WebView::create("webView")) { addControl(webView_); }

void WebController::viewDidLoad() {
  webView_->setNavigationDelegate(std::dynamic_pointer_cast<platform::WebNavigationDelegate>(shared_from_this()));
  // The title is the last component of the URL's path, decoded.
  const auto url = platform::URL::fromString(urlString_);
  const std::string path = url ? url->path() : urlString_;
  const size_t slash = path.rfind('/');
  // A path "/videos/clip.mp4" gives "clip.mp4"; one ending in a slash gives an empty title.
  setTitle(slash == std::string::npos ? path : path.substr(slash + 1));
  webView_->loadRequest(urlString_);
}
