#pragma once
// Hands a URL to whatever the desktop opens it with. Any thread.

#include <string>

namespace platform {

class URLOpener {
 public:
  virtual ~URLOpener() = default;
  // Whether the URL was handed over (not whether anything showed it).
  virtual bool openURL(const std::string& url) = 0;
};

}  // namespace platform
