#pragma once
// The playback scene: shows one media file of the camera in a web view, titled with the file's
// name. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

class WebController : public platform::ViewController, public platform::WebNavigationDelegate {
 public:
  static std::shared_ptr<WebController> create();

  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
  const std::string& urlString() const { return urlString_; }
  void setUrlString(std::string url) { urlString_ = std::move(url); }

  void viewDidLoad() override;

 private:
  WebController();
  std::shared_ptr<platform::WebView> webView_;
  std::string urlString_;
};
