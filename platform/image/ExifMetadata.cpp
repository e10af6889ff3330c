/*
 * Loads the bytes into a libexif tree, then looks up two tags in its EXIF directory. The tree
 * lives only for the length of read(), and the values are copied out as plain numbers. An absent
 * or unusable tag empties just its own field, while a tree without entries gives no result at all.
 */
#include "platform/image/ExifMetadata.h"

#include <memory>

extern "C" {
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
}

namespace platform::image {

namespace {

// Drops the reference that exif_data_new() returned, on each way out of read().
struct ExifDataRelease {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The entry's format and size are checked before a value is taken: a block may declare any
// format for any tag.
std::optional<double> rationalSeconds(ExifEntry* entry, ExifByteOrder order) {
  if (!entry || entry->components < 1 || !entry->data) return std::nullopt;
  // A rational is two 32-bit numbers, hence 8 bytes; 1 over 125 gives 0.008 seconds.
  if (entry->format == EXIF_FORMAT_RATIONAL && entry->size >= 8) {
    const ExifRational value = exif_get_rational(entry->data, order);
    if (value.numerator == 0 || value.denominator == 0) return std::nullopt;
    return static_cast<double>(value.numerator) / value.denominator;
  }
  if (entry->format == EXIF_FORMAT_SRATIONAL && entry->size >= 8) {
    const ExifSRational value = exif_get_srational(entry->data, order);
    // Both parts must be positive, so -1 over -125 is refused although its quotient is not
    // negative.
    if (value.numerator <= 0 || value.denominator <= 0) return std::nullopt;
    return static_cast<double>(value.numerator) / value.denominator;
  }
  return std::nullopt;
}

std::optional<uint32_t> firstInteger(ExifEntry* entry, ExifByteOrder order) {
  if (!entry || entry->components < 1 || !entry->data) return std::nullopt;
  // A tag may hold several values; the first is read, at the width its declared format calls for.
  if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) return exif_get_short(entry->data, order);
  if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) return exif_get_long(entry->data, order);
  return std::nullopt;
}

}  // namespace

std::optional<ExifMetadata> ExifMetadata::read(ByteView bytes) {
  // The loader takes an unsigned int length, so a larger size would be cut short by the cast
  // below.
  if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return std::nullopt;
  std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
  if (!data) return std::nullopt;
  // Only what the file holds: no maker notes, nothing filled in or repaired.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_load_data(data.get(), bytes.data(), static_cast<unsigned int>(bytes.size()));
  // The load returns no status, so success is judged by whether any directory received an entry.
  bool any = false;
  for (ExifContent* content : data->ifd) {
    if (content && content->count > 0) any = true;
  }
  if (!any) return std::nullopt;
  // Entry data stays in the byte order of the file, which the readers need to decode it.
  const ExifByteOrder order = exif_data_get_byte_order(data.get());
  ExifMetadata result;
  result.exposureTime = rationalSeconds(exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_EXPOSURE_TIME), order);
  result.iso = firstInteger(exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_ISO_SPEED_RATINGS), order);
  return result;
}

}  // namespace platform::image
