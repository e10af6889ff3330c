/*
 * Turns comma-separated text into a list of timestamped quaternions and finds the one for a video
 * frame. Parsing is lenient: a line without exactly five fields is passed over, and a field
 * without a leading number counts as 0. Timestamps become seconds relative to the first line, but
 * the lookup does not use them; it works out a frame number from time and frame rate and takes
 * that position in the array. An array supplied by the caller goes through the same lookup.
 */
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/UTF8.h"

namespace {

// The cast to unsigned char matters: std::isspace is undefined for negative char values, which the
// bytes of non-ASCII UTF-8 text can be.
std::string_view skipLeadingSpace(std::string_view field) {
  while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.remove_prefix(1);
  return field;
}

// The leading integer of the field, as a text number's integer value reads: leading space and a
// sign allowed, the digits up to the first other character, clamped at the limits; 0 without digits.
int64_t leadingInteger(std::string_view field) {
  field = skipLeadingSpace(field);
  bool negative = false;
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  int64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    // Tested before multiplying, so the value cannot overflow. At 922337203685477580 a next digit
    // of 7 still fits and gives the int64 maximum, while an 8 clamps; with a minus sign that clamp
    // is the exact minimum.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
      return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The leading decimal number of the field; 0 when it starts with none.
double leadingNumber(std::string_view field) {
  field = skipLeadingSpace(field);
  // std::from_chars takes a minus sign but neither a plus nor leading space, so both are removed
  // first.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  (void)end;
  return error == std::errc() ? value : 0.0;
}

// Empty parts are kept, so "a,,b" gives three and an empty text gives one; the five-field test
// relies on this. The parts are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

int64_t wholeSeconds(double seconds) {
  // Written so that NaN fails too. The bound lies just under the int64 limit of about 9.22e18,
  // beyond which the cast would be undefined. The fraction is cut off: 12.9 gives 12.
  if (!(std::fabs(seconds) < 9.2e18)) return 0;
  return static_cast<int64_t>(seconds);
}

}  // namespace

std::shared_ptr<ZVOldSphericalStabilizationParser> ZVOldSphericalStabilizationParser::initWithFilePath(
    const std::filesystem::path& path) {
  const auto bytes = platform::FileManager::readFile(path);
  if (!bytes) return nullptr;
  return initWithText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::shared_ptr<ZVOldSphericalStabilizationParser> ZVOldSphericalStabilizationParser::initWithText(
    std::string_view text) {
  if (!platform::isValidUTF8(text)) return nullptr;
  auto parser = std::make_shared<ZVOldSphericalStabilizationParser>();
  int64_t base = 0;
  const auto lines = split(text, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto fields = split(lines[i], ',');
    if (fields.size() != 5) continue;
    const int64_t t = leadingInteger(fields[0]);
    if (i == 0) base = t;
    // Subtracting as doubles avoids integer overflow between clamped extremes. With a base of
    // 5000000000, a time of 5500000000 gives 0.5 seconds.
    const double ts = (static_cast<double>(t) - static_cast<double>(base)) / 1e9;
    // The file's frame has x and y the other way round.
    const simd_float4 quat{-static_cast<float>(leadingNumber(fields[1])), -static_cast<float>(leadingNumber(fields[2])),
                           static_cast<float>(leadingNumber(fields[3])), static_cast<float>(leadingNumber(fields[4]))};
    parser->stabilizationArray_.push_back(ZVSphericalTimestampedQuaternion::initWithTimestamp(ts, quat));
    // Overwritten by each sample, so the last one accepted decides the duration.
    parser->duration_ = wholeSeconds(ts);
  }
  return parser;
}

std::shared_ptr<ZVOldSphericalStabilizationParser> ZVOldSphericalStabilizationParser::initWithStabilizationArray(
    const Samples& samples) {
  auto parser = std::make_shared<ZVOldSphericalStabilizationParser>();
  parser->stabilizationArray_ = samples;
  parser->duration_ = samples.empty() || !samples.back() ? 0 : wholeSeconds(samples.back()->ts());
  return parser;
}

std::shared_ptr<ZVSphericalTimestampedQuaternion> ZVOldSphericalStabilizationParser::quaternionForTime(
    platform::media::Time time, platform::media::Time offset, float videoFrameRate) const {
  if (stabilizationArray_.empty() || videoFrameRate == 0.0f) return nullptr;
  const double seconds = (time + offset).seconds();
  // Rounds to the nearest frame: 1.02 seconds at 30 frames per second is 30.6, so index 31. This
  // is right only while the array holds one sample per frame from time 0.
  const float index = std::round(static_cast<float>(seconds * videoFrameRate));
  const size_t last = stabilizationArray_.size() - 1;
  // An index that is no number (an invalid time) takes the first sample, like a negative one.
  if (!(index >= 0.0f)) return stabilizationArray_.front();
  // Compared while still a float, so that a huge or infinite index never reaches the integer cast.
  if (index >= static_cast<float>(last)) return stabilizationArray_[last];
  return stabilizationArray_[static_cast<size_t>(index)];
}

std::shared_ptr<ZVOldSphericalStabilizationParser> ZVOldSphericalStabilizationParser::copy() const {
  auto parser = std::make_shared<ZVOldSphericalStabilizationParser>();
  parser->duration_ = duration_;
  // Null entries are copied as null, because dropping them would shift the frame index of the
  // samples after them.
  for (const auto& sample : stabilizationArray_)
    parser->stabilizationArray_.push_back(sample ? std::make_shared<ZVSphericalTimestampedQuaternion>(*sample)
                                                 : nullptr);
  return parser;
}
