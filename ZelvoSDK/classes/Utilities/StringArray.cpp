/*
 * Filters and splits in one pass: kept characters join the last item, and a comma opens another.
 */
#include "ZelvoSDK/classes/Utilities/StringArray.h"

std::vector<std::string> toArray(std::string_view text) {
  std::vector<std::string> items(1);
  for (char c : text) {
    if (c == ',') {
      items.emplace_back();
    } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
      items.back().push_back(c);
    }
  }
  return items;
}
