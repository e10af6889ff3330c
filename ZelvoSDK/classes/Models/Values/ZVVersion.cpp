/*
 * Breaks a version text into five optional components, then formats, compares, checks and encodes
 * them. The components stay the texts they came in as, and become integers just inside the number
 * accessors, so leading zeros survive into file names and the coder. Equality and ordering answer
 * different questions: isEqualToVersion matches texts exactly while compare goes by value, so "1"
 * and "01" are unequal to the first and equivalent to the second.
 */
#include "ZelvoSDK/classes/Models/Values/ZVVersion.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "ZelvoSDK/classes/Utilities/IntegerText.h"

namespace {

// The order must match the field arrays in the dictionary constructor and in encodeWithCoder,
// which pair key and field by index.
constexpr std::array<std::string_view, 5> kCoderKeys = {"generation", "model", "major", "minor", "revision"};

// The result has one more component than the text has dots, so it is never empty: an empty text
// gives one empty component, and "1..2" gives "1", "" and "2".
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> components;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    components.emplace_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return components;
    start = dot + 1;
  }
}

std::optional<std::string> component(const std::vector<std::string>& components, size_t index) {
  return index < components.size() ? std::optional<std::string>(components[index]) : std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isDigitRun(const std::optional<std::string>& text) {
  if (!text || text->empty()) return false;
  for (char c : *text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Texts in order with digit runs compared by value: "10" after "9", "01" the same as "1". Runs are
// compared by their significant digits, never converted, so their length does not matter.
std::weak_ordering numericCompare(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      const size_t aStart = i;
      const size_t bStart = j;
      while (i < a.size() && isDigit(a[i])) ++i;
      while (j < b.size() && isDigit(b[j])) ++j;
      std::string_view aRun = a.substr(aStart, i - aStart);
      std::string_view bRun = b.substr(bStart, j - bStart);
      // In a run of zeros the search finds nothing and returns npos; the minimum caps that at the
      // run's length, so "00" shrinks to an empty run and equals "0".
      aRun.remove_prefix(std::min(aRun.find_first_not_of('0'), aRun.size()));
      bRun.remove_prefix(std::min(bRun.find_first_not_of('0'), bRun.size()));
      // Without leading zeros the longer run is the larger number, and runs of equal length sort
      // as texts just as they do by value: "007" against "10" becomes "7" against "10" and is
      // less.
      if (aRun.size() != bRun.size()) return aRun.size() <=> bRun.size();
      if (const auto order = aRun.compare(bRun); order != 0) return order <=> 0;
      // Both indexes already stand past their runs, so the steps at the loop's end must be
      // skipped.
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) <=> static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // At least one text is used up here; the one with characters left comes later, so "1" precedes
  // "1a".
  return (a.size() - i) <=> (b.size() - j);
}

int64_t number(const std::optional<std::string>& text) { return text ? integerValueOfText(*text) : 0; }

// Two absent texts do not count as equal, which is why a version lacking a model, major or minor
// is not even equal to itself.
bool equalTexts(const std::optional<std::string>& mine, const std::optional<std::string>& theirs) {
  return mine && theirs && *mine == *theirs;
}

}  // namespace

ZVVersion::ZVVersion(std::string_view text) {
  const auto components = split(text);
  generation_ = component(components, 0);
  model_ = component(components, 1);
  major_ = component(components, 2);
  minor_ = component(components, 3);
  revision_ = component(components, 4);
}

ZVVersion::ZVVersion(const platform::Dictionary& coder) {
  std::optional<std::string>* fields[] = {&generation_, &model_, &major_, &minor_, &revision_};
  for (size_t i = 0; i < kCoderKeys.size(); ++i) {
    const platform::Value* value = coder.find(kCoderKeys[i]);
    if (value != nullptr && value->isString()) *fields[i] = value->string();
  }
}

std::optional<ZVVersion> ZVVersion::versionWithString(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return ZVVersion(*text);
}

// "01.40.07" with "KN3.21" gives the same components as the full text "KN3.21.01.40.07".
ZVVersion ZVVersion::versionWithCatalogVersion(std::string_view catalogVersion, std::string_view generationModel) {
  ZVVersion version;
  const auto family = split(generationModel);
  version.generation_ = component(family, 0);
  version.model_ = component(family, 1);
  const auto catalogue = split(catalogVersion);
  version.major_ = component(catalogue, 0);
  version.minor_ = component(catalogue, 1);
  version.revision_ = component(catalogue, 2);
  return version;
}

int64_t ZVVersion::majorNumber() const { return number(major_); }
int64_t ZVVersion::minorNumber() const { return number(minor_); }
int64_t ZVVersion::revisionNumber() const { return number(revision_); }

std::string ZVVersion::stringValue() const {
  std::string text = major_.value_or("") + "." + minor_.value_or("");
  if (revision_) text += "." + *revision_;
  return text;
}

std::string ZVVersion::fullVersionStringValue() const {
  // An absent generation takes its dot with it, but an absent model, major or minor keeps its dot:
  // a version read from "KN3" alone prints as "KN3...".
  std::string text = generation_ ? *generation_ + "." : std::string();
  text += model_.value_or("") + "." + stringValue();
  return text;
}

std::string ZVVersion::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<ZVVersion: " + std::string(address) + ", version: " + fullVersionStringValue() + ">";
}

std::optional<std::string> ZVVersion::modelCode() const {
  if (!generation_ || generation_->size() != 3 || !model_ || model_->size() != 2 || !isDigitRun(model_)) {
    return std::nullopt;
  }
  for (char c : *generation_) {
    if (!isDigit(c) && !(c >= 'A' && c <= 'Z')) return std::nullopt;
  }
  return *generation_ + "." + *model_;
}

std::optional<std::string> ZVVersion::fileNameVersionString() const {
  // A revision may be absent, but one that is present and empty, as in "KN3.21.01.40.", refuses
  // the whole name.
  if (!modelCode() || !isDigitRun(major_) || !isDigitRun(minor_) || (revision_ && !isDigitRun(revision_))) {
    return std::nullopt;
  }
  return fullVersionStringValue();
}

bool ZVVersion::isEqualToVersion(const ZVVersion& other) const {
  if (!equalTexts(model_, other.model_) || !equalTexts(major_, other.major_) || !equalTexts(minor_, other.minor_)) {
    return false;
  }
  return !revision_ || !other.revision_ || *revision_ == *other.revision_;
}

std::weak_ordering ZVVersion::compare(const ZVVersion& other) const {
  // Equivalent also means "cannot be ordered" here, so callers must not take it as proof of the
  // same version. A generation or model absent on either side does not stop the comparison.
  if (generation_ && other.generation_ && *generation_ != *other.generation_) return std::weak_ordering::equivalent;
  if (model_ && other.model_ && *model_ != *other.model_) return std::weak_ordering::equivalent;
  for (const auto field : {&ZVVersion::major_, &ZVVersion::minor_, &ZVVersion::revision_}) {
    if (!(this->*field) || !(other.*field)) continue;
    if (const auto order = numericCompare(*(this->*field), *(other.*field)); order != 0) return order;
  }
  return std::weak_ordering::equivalent;
}

void ZVVersion::encodeWithCoder(platform::Dictionary& coder) const {
  const std::optional<std::string>* fields[] = {&generation_, &model_, &major_, &minor_, &revision_};
  for (size_t i = 0; i < kCoderKeys.size(); ++i) {
    // An absent component writes no key, so decoding into a new version leaves it absent again,
    // unlike an empty text, which is written.
    if (*fields[i]) coder.set(platform::Value(kCoderKeys[i]), platform::Value(**fields[i]));
  }
}
