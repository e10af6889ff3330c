/*
 * Resolves a name to a resource file, trying svg before png; when neither is found the image keeps
 * its name and has no path.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"

namespace platform {

Image Image::named(const std::string& name) { return named(name, Bundle::main().get()); }

Image Image::named(const std::string& name, const Bundle* bundle) {
  Image image{name, std::nullopt};
  if (!bundle) return image;
  for (const char* type : {"svg", "png"}) {
    if (auto path = bundle->resourcePath(name, type)) {
      image.path = std::move(path);
      break;
    }
  }
  return image;
}

}  // namespace platform
