#pragma once
// The system status bar: the items the application put there. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/StatusItem.h"

namespace platform {

class StatusBar {
 public:
  std::shared_ptr<StatusItem> statusItemWithLength(double length);
  void removeStatusItem(const std::shared_ptr<StatusItem>& item);
  const std::vector<std::shared_ptr<StatusItem>>& items() const { return items_; }

 private:
  std::vector<std::shared_ptr<StatusItem>> items_;
};

}  // namespace platform
