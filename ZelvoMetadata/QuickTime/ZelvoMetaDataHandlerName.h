#pragma once
// The text in the handler name of the camera's telemetry tracks.

#include <string_view>

namespace MovaraQuickTime64Atom {

inline constexpr std::string_view ZelvoMetaDataHandlerName = "Zelvo MET";

}  // namespace MovaraQuickTime64Atom
