#pragma once
// The renderer's shader library: its functions are C++ kernels and fragment functions registered
// under the framework's bundle name, each kernel file adding its own as the library loads.

#include <string_view>

inline constexpr std::string_view kZVShaderLibraryBundle = "OmniraKit";
