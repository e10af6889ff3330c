#pragma once
// Opens URLs with the desktop's xdg-open, started directly with the URL as its one argument (no
// shell, so nothing in the URL is interpreted). Only http, https and file URLs are handed over.
// Any thread.

#include <string>

#include "platform/ui/URLOpener.h"

namespace platform {

class XdgURLOpener final : public URLOpener {
 public:
  explicit XdgURLOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  bool openURL(const std::string& url) override;

  // Whether `url` is one this opener hands over.
  static bool isOpenable(const std::string& url);

 private:
  std::string program_;
};

}  // namespace platform
