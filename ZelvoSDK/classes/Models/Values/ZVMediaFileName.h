#pragma once
// Whether a folder or file name the camera lists can name a file in a request at all: not empty,
// not "." or "..", no control character. A "/" inside a name is allowed; requests escape it, so
// the name stays one segment. Stateless; any thread.

#include <string_view>

class ZVMediaFileName {
 public:
  ZVMediaFileName() = delete;

  static bool isUsable(std::string_view name);
};
