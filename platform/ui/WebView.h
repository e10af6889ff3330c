#pragma once
// A web view in the manner of WKWebView, as a stand-in: loading a request hands the URL to the
// workspace's URL opener (the desktop's browser or player plays it) and keeps it as the view's
// URL. Navigation delegate calls are the defaults. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PrintableText.h"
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
  // Whether the last URL loaded was handed over to the desktop's opener.
  bool isOpened() const { return opened_; }

  std::string describe() const override {
    if (!url_) return "web view: (empty)";
    return "web view: " + PrintableText::of(*url_) + (opened_ ? "" : " (not opened: " + std::string(kNotOpenedReason) + ")");
  }
  // Why a URL that was not handed over shows nothing.
  static constexpr std::string_view kNotOpenedReason = "the desktop has no program to open it with (xdg-open)";

 private:
  explicit WebView(std::string identifier) : Control(std::move(identifier)) {}
  std::weak_ptr<WebNavigationDelegate> delegate_;
  std::optional<std::string> url_;
  bool opened_ = false;
};

}  // namespace platform
