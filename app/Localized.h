#pragma once
// The program's texts, looked up in the main bundle's localized strings with the English text as
// the key; the English text shows where there is no translation.

#include <string>
#include <string_view>

#include "platform/foundation/Bundle.h"

inline std::string localized(std::string_view english) {
  return platform::Bundle::main()->localizedString(english, {});
}
