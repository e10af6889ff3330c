#pragma once
// The activation expressions of a filter object: one group of alternative conditions per entry of
// "activated_by" ("key==value" for each of its values), combined so that every expression takes
// one condition from each group, in document order. A setting id maps to its key path, a status
// id to its status key; an id without an entry stays as it is. An activation with an empty value
// list empties the result; a filter without activations gives the single empty expression.
// The combinations multiply, so a filter that would give more than kMaximumExpressions gives none
// (a camera document has a handful; more is a broken or hostile one).
// Stateless; any thread.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class ZVCameraFiltersJSONHelper {
 public:
  static constexpr size_t kMaximumExpressions = 1024;

  static std::vector<std::string> filterExpressionsWithJSONObject(const platform::Value& filter);
  // Every expression followed by every condition, in order ("a&&c1", "a&&c2", "b&&c1" …).
  static std::vector<std::string> buildExpressions(const std::vector<std::string>& expressions,
                                                   const std::vector<std::string>& condition);
};
