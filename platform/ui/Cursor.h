#pragma once
// The mouse cursor shapes the model uses, and the one set now (read by the backend). Main
// thread only.

namespace platform {

enum class Cursor { Arrow, ResizeLeftRight };

class CursorState {
 public:
  static Cursor current();
  static void set(Cursor cursor);
};

}  // namespace platform
