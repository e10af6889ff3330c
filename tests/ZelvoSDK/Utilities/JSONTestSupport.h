#pragma once
// JSON documents written into tests as text.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/foundation/Value.h"

// The document of a JSON text; a text that does not parse fails the test and gives null.
inline platform::Value json(std::string_view text) {
  auto value = platform::Value::fromJSON(text);
  if (!value) ADD_FAILURE() << "not JSON: " << text;
  return value.value_or(platform::Value());
}
