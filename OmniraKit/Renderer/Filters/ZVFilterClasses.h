#pragma once
// The library's image-filter classes by class name, as both filter constructors make them: a
// constructor answers for any of the library's filter classes, not only the one it was
// registered with. Any thread.

#include <memory>
#include <string_view>

#include "platform/image/ImageFilter.h"
#include "platform/image/ImageFilterConstructor.h"

// A new filter of the class so named; none for a name that is no filter class of the library.
std::shared_ptr<platform::image::ImageFilter> ZVNewFilterOfClassNamed(std::string_view name);

// Registers a filter class of the library under its name with the process's registry, in the
// categories every one of them has (still image, video, colour effect, interlaced, non-square
// pixels) and with its display name.
void ZVRegisterFilterClass(std::string_view name, std::shared_ptr<platform::image::ImageFilterConstructor> constructor,
                           std::string_view displayName);
