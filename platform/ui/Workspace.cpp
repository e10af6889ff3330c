#include "platform/ui/Workspace.h"

#include "platform/ui/XdgURLOpener.h"

namespace platform {

Workspace& Workspace::shared() {
  static auto* workspace = new Workspace();  // lives until exit
  return *workspace;
}

void Workspace::setURLOpener(std::shared_ptr<URLOpener> opener) {
  std::lock_guard lock(mutex_);
  opener_ = std::move(opener);
}

bool Workspace::openURL(const std::string& url) {
  std::shared_ptr<URLOpener> opener;
  {
    std::lock_guard lock(mutex_);
    if (!opener_) opener_ = std::make_shared<XdgURLOpener>();
    opener = opener_;
  }
  return opener->openURL(url);
}

}  // namespace platform
