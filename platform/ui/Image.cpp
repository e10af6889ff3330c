#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"

namespace platform {

Image Image::named(const std::string& name) {
  Image image{name, std::nullopt};
  for (const char* type : {"svg", "png"}) {
    if (auto path = Bundle::main()->resourcePath(name, type)) {
      image.path = std::move(path);
      break;
    }
  }
  return image;
}

}  // namespace platform
