#pragma once
// An image filter, in the manner of a filter of an image-processing graph: named inputs set by
// key (images as FloatImage objects, numbers, sizes, any domain object) and one output image,
// computed when asked. Filters are made by name through ImageFilterRegistry or directly.
// One thread at a time.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/image/FloatImage.h"

namespace platform::image {

class ImageFilter {
 public:
  virtual ~ImageFilter() = default;

  // The filter's name as registered.
  virtual std::string_view name() const = 0;
  // Puts every input back to its default.
  virtual void setDefaults() {}
  // Inputs by key. A filter with typed inputs overrides both; the default keeps a plain table.
  virtual void setValue(std::string_view key, Value value);
  virtual Value value(std::string_view key) const;
  // The result, or none when the inputs do not make one.
  virtual std::shared_ptr<const FloatImage> outputImage() = 0;

  // An image input set as an object; none for anything else.
  static std::shared_ptr<const FloatImage> imageFrom(const Value& value) { return value.objectAs<FloatImage>(); }
  static Value imageValue(std::shared_ptr<const FloatImage> image) {
    return image ? Value::object(std::move(image)) : Value();
  }

 private:
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace platform::image
