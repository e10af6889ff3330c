#pragma once
// The form of ZVCommandResponse that a command rewriting a reply edits before it passes an
// immutable copy on. Used by one thread at a time while it is being edited.

#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"

class ZVMutableCommandResponse : public ZVCommandResponse {
 public:
  using ZVCommandResponse::ZVCommandResponse;

  // setError with an error drops the data; setData is ignored while an error is held, so the
  // response never carries both.
  using ZVCommandResponse::setData;
  using ZVCommandResponse::setError;

 protected:
  const char* className() const override { return "ZVMutableCommandResponse"; }
};
