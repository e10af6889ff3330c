/*
 * Keeps a filter's inputs in a table by key; storing a null value removes the key, so unset and
 * null inputs read back alike.
 */
#include "platform/image/ImageFilter.h"

namespace platform::image {

void ImageFilter::setValue(std::string_view key, Value value) {
  if (value.isNull())
    values_.erase(std::string(key));
  else
    values_.insert_or_assign(std::string(key), std::move(value));
}

Value ImageFilter::value(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? Value() : it->second;
}

}  // namespace platform::image
