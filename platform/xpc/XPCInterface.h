#pragma once
// The description of a protocol spoken over an XPC connection: its name and, per selector,
// whether the call takes a reply block. A connection's proxy and a listener both refuse selectors
// outside it. Immutable; shared freely between threads.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class XPCInterface {
 public:
  struct Method {
    std::string selector;
    bool hasReply = false;
  };

  XPCInterface(std::string protocolName, std::vector<Method> methods)
      : protocolName_(std::move(protocolName)), methods_(std::move(methods)) {}

  const std::string& protocolName() const { return protocolName_; }
  const std::vector<Method>& methods() const { return methods_; }
  const Method* method(std::string_view selector) const {
    for (const Method& m : methods_) {
      if (m.selector == selector) return &m;
    }
    return nullptr;
  }

 private:
  std::string protocolName_;
  std::vector<Method> methods_;
};

}  // namespace platform
