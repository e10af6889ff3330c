#pragma once
// A web view in the manner of WKWebView, as a stand-in: loading a request hands the URL to the
// workspace's URL opener (the desktop's browser or player plays it) and keeps it as the view's
// URL. Navigation delegate calls are the defaults. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"

namespace platform {

class WebNavigationDelegate {
 public:
  virtual ~WebNavigationDelegate() = default;
};

class WebView : public Control {
 public:
  static std::shared_ptr<WebView> create(std::string identifier) {
    return std::shared_ptr<WebView>(new WebView(std::move(identifier)));
  }

  void setNavigationDelegate(std::weak_ptr<WebNavigationDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<WebNavigationDelegate> navigationDelegate() const { return delegate_.lock(); }
  const std::optional<std::string>& url() const { return url_; }
  // Returns whether the URL was handed over.
  bool loadRequest(const std::string& url);

  std::string describe() const override { return url_ ? "web view: " + *url_ : "web view: (empty)"; }

 private:
  explicit WebView(std::string identifier) : Control(std::move(identifier)) {}
  std::weak_ptr<WebNavigationDelegate> delegate_;
  std::optional<std::string> url_;
};

}  // namespace platform
