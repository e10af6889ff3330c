#pragma once
// A loaded shader library: looks its functions up by name in the process registry, so functions
// registered after the load are found too. An unknown name gives none. Any thread.

#include <memory>
#include <string>
#include <string_view>

#include "platform/gpu/Function.h"

namespace platform::gpu {

class Library {
 public:
  explicit Library(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  FunctionPtr newFunctionWithName(std::string_view name) const;

 private:
  std::string name_;
};
using LibraryPtr = std::shared_ptr<Library>;

}  // namespace platform::gpu
