/*
 * Writes one orientation sample to a keyed archive and restores it through the same two keys.
 */
#include "OmniraKit/AssetProviders/DirectorTrack/ZVSphericalTimestampedQuaternion.h"

#include <cstdio>

namespace {
// Encoder and decoder share these keys, so with a changed spelling older archives would decode to
// the defaults.
constexpr std::string_view kTimeStampKey = "timeStamp";
constexpr std::string_view kQuatKey = "quat";
}  // namespace

void ZVSphericalTimestampedQuaternion::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeDouble(kTimeStampKey, ts_);
  // The order x, y, z, w is the layout initWithCoder reads back by index.
  coder.encodeNumberArray(kQuatKey, {platform::ArchivedNumber::real(quat_.x), platform::ArchivedNumber::real(quat_.y),
                                     platform::ArchivedNumber::real(quat_.z), platform::ArchivedNumber::real(quat_.w)});
}

std::shared_ptr<ZVSphericalTimestampedQuaternion> ZVSphericalTimestampedQuaternion::initWithCoder(
    platform::KeyedUnarchiver& coder) {
  auto sample = std::make_shared<ZVSphericalTimestampedQuaternion>();
  sample->ts_ = coder.decodeDouble(kTimeStampKey).value_or(0);
  if (const auto quat = coder.decodeNumberArray(kQuatKey, 4); quat && quat->size() == 4) {
    sample->quat_ = {static_cast<float>((*quat)[0]), static_cast<float>((*quat)[1]), static_cast<float>((*quat)[2]),
                     static_cast<float>((*quat)[3])};
  }
  return sample;
}

std::string ZVSphericalTimestampedQuaternion::description() const {
  // A very large double can print over 300 digits with %f; snprintf then cuts the text at 255
  // characters and still ends it properly.
  char text[256];
  std::snprintf(text, sizeof text, "timeStamp: %f x:%f y:%f z:%f w:%f", ts_, quat_.x, quat_.y, quat_.z, quat_.w);
  return text;
}
