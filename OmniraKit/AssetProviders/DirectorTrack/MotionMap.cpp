/*
 * Builds motion maps from segments plus one source of stabilization (a file path, an array of
 * samples or a state number), and saves and restores them as keyed archives. The public factories
 * go through a common builder that sets name and aspect and works out the time range; each then
 * adds its own source. Decoding reads all the keys first and picks the matching factory, so a
 * restored map is put together by the same route as a new one. Stabilized segments and fields of
 * view are not archived: reading from a file computes them again.
 */
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"

#include "OmniraKit/AssetProviders/DirectorTrack/ZVDirectorTrackStabilizer.h"
#include "platform/foundation/FileManager.h"

namespace {
// These strings are the stored format, shared by encodeWithCoder and initWithCoder. Changing one
// means values in files already saved are no longer found under it.
constexpr std::string_view kMotionSegmentsKey = "motionSegments";
constexpr std::string_view kDirectoryKey = "stabilizationFilePathDirectory";
constexpr std::string_view kFileNameKey = "stabilizationFilePathFileName";
constexpr std::string_view kStabilizationArrayKey = "stabilizationArray";
constexpr std::string_view kNameKey = "name";
constexpr std::string_view kKeyframingAspectRatioKey = "keyframingAspectRatioNum";
constexpr std::string_view kPunchAspectRatioKey = "punchAspectRatioNum";
constexpr std::string_view kIsPortraitKey = "isPortrait";
constexpr std::string_view kStabilizationStateKey = "zvmfStabilizationStateNum";

// Pairs each archived class name with the function that rebuilds it. The segment and quaternion
// classes are listed too because a map's archive contains objects of both.
std::vector<platform::KeyedUnarchiver::ArchivedClass> archivedClasses() {
  return {
      {std::string(MotionMap::kClassName),
       [](platform::KeyedUnarchiver& coder) -> std::shared_ptr<void> { return MotionMap::initWithCoder(coder); }},
      {std::string(MotionSegment::kClassName),
       [](platform::KeyedUnarchiver& coder) -> std::shared_ptr<void> { return MotionSegment::initWithCoder(coder); }},
      {std::string(ZVSphericalTimestampedQuaternion::kClassName),
       [](platform::KeyedUnarchiver& coder) -> std::shared_ptr<void> {
         return ZVSphericalTimestampedQuaternion::initWithCoder(coder);
       }},
  };
}

// Gives the archiver plain pointers without ownership, so the source vector must outlive their
// use. A missing array stays missing instead of turning into an empty one.
template <class T>
std::optional<std::vector<const platform::KeyedArchivable*>> archivables(
    const std::optional<std::vector<std::shared_ptr<T>>>& objects) {
  if (!objects) return std::nullopt;
  std::vector<const platform::KeyedArchivable*> pointers;
  pointers.reserve(objects->size());
  for (const auto& object : *objects) pointers.push_back(object.get());
  return pointers;
}

// Numbers are archived as signed, so a value above INT64_MAX is stored as a negative: UINT64_MAX
// becomes -1. The casts back to uint64_t in initWithCoder restore it.
std::optional<platform::ArchivedNumber> unsignedNumber(std::optional<uint64_t> value) {
  if (!value) return std::nullopt;
  return platform::ArchivedNumber::integer(static_cast<int64_t>(*value));
}

}  // namespace

// Leaves all stabilization sources unset; the calling factory fills in its own. The segments must
// be moved in before calculateRange(), which reads the member and not the argument.
std::shared_ptr<MotionMap> MotionMap::make(std::optional<Segments> segments, std::optional<std::string> name,
                                           Aspect aspect) {
  auto map = std::make_shared<MotionMap>();
  map->motionSegmentsArray_ = std::move(segments);
  map->name_ = std::move(name);
  map->punchAspectRatio_ = aspect.punchAspectRatio;
  map->isPortrait_ = aspect.isPortrait;
  map->keyframingAspectRatioNumber_ = aspect.keyframing;
  map->calculateRange();
  return map;
}

// "/a/b/c.dat" gives "/a/b" and "c.dat". A bare file name gives an empty directory string, which
// still counts as present when the map is decoded, so the file source is kept.
std::pair<std::string, std::string> MotionMap::splitPath(const std::string& path) {
  const std::filesystem::path p(path);
  return {p.parent_path().string(), p.filename().string()};
}

std::shared_ptr<MotionMap> MotionMap::initWithMotionSegmentsStabilizationFilePath(
    std::optional<Segments> segments, const std::string& stabilizationFilePath, uint64_t punchAspectRatio,
    bool isPortrait, std::optional<std::string> name) {
  auto [directory, fileName] = splitPath(stabilizationFilePath);
  return initWithMotionSegmentsStabilizationFilePathDirectory(std::move(segments), std::move(directory),
                                                              std::move(fileName), punchAspectRatio, isPortrait,
                                                              std::move(name));
}

// Either part may be missing here, but after archiving the pair counts as a file source only if
// both are there.
std::shared_ptr<MotionMap> MotionMap::initWithMotionSegmentsStabilizationFilePathDirectory(
    std::optional<Segments> segments, std::optional<std::string> directory, std::optional<std::string> fileName,
    uint64_t punchAspectRatio, bool isPortrait, std::optional<std::string> name) {
  auto map = make(std::move(segments), std::move(name), {punchAspectRatio, isPortrait, std::nullopt});
  map->stabilizationFilePathDirectory_ = std::move(directory);
  map->stabilizationFilePathFileName_ = std::move(fileName);
  return map;
}

std::shared_ptr<MotionMap> MotionMap::initWithMotionSegmentsStabilizationArray(
    std::optional<Segments> segments, std::optional<Samples> stabilizationArray, uint64_t punchAspectRatio,
    bool isPortrait, std::optional<std::string> name) {
  auto map = make(std::move(segments), std::move(name), {punchAspectRatio, isPortrait, std::nullopt});
  map->stabilizationArray_ = std::move(stabilizationArray);
  return map;
}

// The state is kept as an optional, so a state of 0 remains different from having no state.
std::shared_ptr<MotionMap> MotionMap::initWithMotionSegmentsZvmfStabilizationState(
    std::optional<Segments> segments, uint64_t zvmfStabilizationState, uint64_t punchAspectRatio, bool isPortrait,
    std::optional<std::string> name) {
  auto map = make(std::move(segments), std::move(name), {punchAspectRatio, isPortrait, std::nullopt});
  map->zvmfStabilizationStateNumber_ = zvmfStabilizationState;
  return map;
}

std::shared_ptr<MotionMap> MotionMap::initWithMotionSegmentsStabilizationFilePathKeyframingAspectRatio(
    std::optional<Segments> segments, const std::string& stabilizationFilePath, uint64_t keyframingAspectRatio,
    std::optional<std::string> name) {
  auto [directory, fileName] = splitPath(stabilizationFilePath);
  return initWithMotionSegmentsStabilizationFilePathDirectoryKeyframingAspectRatio(
      std::move(segments), std::move(directory), std::move(fileName), keyframingAspectRatio, std::move(name));
}

std::shared_ptr<MotionMap> MotionMap::initWithMotionSegmentsStabilizationFilePathDirectoryKeyframingAspectRatio(
    std::optional<Segments> segments, std::optional<std::string> directory, std::optional<std::string> fileName,
    uint64_t keyframingAspectRatio, std::optional<std::string> name) {
  // Punch ratio 0 and not portrait are fillers here: the keyframing ratio takes the place of the
  // punch ratio, and its presence decides which one encodeWithCoder writes.
  auto map = make(std::move(segments), std::move(name), {0, false, keyframingAspectRatio});
  map->stabilizationFilePathDirectory_ = std::move(directory);
  map->stabilizationFilePathFileName_ = std::move(fileName);
  return map;
}

std::shared_ptr<MotionMap> MotionMap::initWithMotionSegmentsStabilizationArrayKeyframingAspectRatio(
    std::optional<Segments> segments, std::optional<Samples> stabilizationArray, uint64_t keyframingAspectRatio,
    std::optional<std::string> name) {
  auto map = make(std::move(segments), std::move(name), {0, false, keyframingAspectRatio});
  map->stabilizationArray_ = std::move(stabilizationArray);
  return map;
}

std::shared_ptr<MotionMap> MotionMap::initWithMotionSegmentsZvmfStabilizationStateKeyframingAspectRatio(
    std::optional<Segments> segments, uint64_t zvmfStabilizationState, uint64_t keyframingAspectRatio,
    std::optional<std::string> name) {
  auto map = make(std::move(segments), std::move(name), {0, false, keyframingAspectRatio});
  map->zvmfStabilizationStateNumber_ = zvmfStabilizationState;
  return map;
}

// Reads only the first and last segments, so they must be non-null and in time order. Without a
// segment array the range keeps its initial value, whereas an empty array sets an explicit zero
// range.
void MotionMap::calculateRange() {
  if (!motionSegmentsArray_) return;
  const auto& segments = *motionSegmentsArray_;
  if (segments.empty()) {
    timeRange_ = platform::media::TimeRange::make(platform::media::Time::zero(), platform::media::Time::zero());
    return;
  }
  const platform::media::Time start = segments.front()->time();
  // The duration runs to the start of the last segment, not to its end: segments at 2, 5 and 9
  // seconds give a start of 2 and a duration of 7.
  timeRange_ = {start, segments.size() == 1 ? platform::media::Time::zero() : segments.back()->time() - start};
}

// The time range is left out because make() derives it again from the segments on decoding.
void MotionMap::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeObjectArray(kMotionSegmentsKey, archivables(motionSegmentsArray_));
  if (stabilizationFilePathDirectory_) coder.encodeString(kDirectoryKey, stabilizationFilePathDirectory_);
  coder.encodeString(kFileNameKey, stabilizationFilePathFileName_);
  coder.encodeObjectArray(kStabilizationArrayKey, archivables(stabilizationArray_));
  coder.encodeString(kNameKey, name_);
  // Just one of the two ratios is written. The presence of the keyframing key is what sends
  // initWithCoder down its keyframing branch, so writing both would make a punch-ratio map come
  // back as the other kind.
  if (keyframingAspectRatioNumber_)
    coder.encodeNumber(kKeyframingAspectRatioKey, unsignedNumber(keyframingAspectRatioNumber_));
  else
    coder.encodeNumber(kPunchAspectRatioKey, unsignedNumber(punchAspectRatio_));
  coder.encodeBool(kIsPortraitKey, isPortrait_);
  coder.encodeNumber(kStabilizationStateKey, unsignedNumber(zvmfStabilizationStateNumber_));
}

// Reads every key before choosing a factory, since the choice depends on which values are present
// together.
std::shared_ptr<MotionMap> MotionMap::initWithCoder(platform::KeyedUnarchiver& coder) {
  auto segments = coder.decodeObjectArray<MotionSegment>(kMotionSegmentsKey, MotionSegment::kClassName);
  auto directory = coder.decodeString(kDirectoryKey);
  auto fileName = coder.decodeString(kFileNameKey);
  auto samples = coder.decodeObjectArray<ZVSphericalTimestampedQuaternion>(
      kStabilizationArrayKey, ZVSphericalTimestampedQuaternion::kClassName);
  auto name = coder.decodeString(kNameKey);
  const auto keyframing = coder.decodeIntegerNumber(kKeyframingAspectRatioKey);
  // A missing punch ratio is normal for a map with a keyframing ratio and reads as 0.
  const auto punch = static_cast<uint64_t>(coder.decodeIntegerNumber(kPunchAspectRatioKey).value_or(0));
  const bool isPortrait = coder.decodeBool(kIsPortraitKey).value_or(false);
  const auto state = coder.decodeIntegerNumber(kStabilizationStateKey);
  // One check after all the reads covers them together, so a map is not built from partly decoded
  // values.
  if (coder.failed()) return nullptr;

  // A file source wins over a state, and a state over an array.
  if (!keyframing) {
    // Both parts are required; a directory without a file name falls through to the state or the
    // array.
    if (directory && fileName)
      return initWithMotionSegmentsStabilizationFilePathDirectory(std::move(segments), std::move(directory),
                                                                  std::move(fileName), punch, isPortrait,
                                                                  std::move(name));
    if (state)
      return initWithMotionSegmentsZvmfStabilizationState(std::move(segments), static_cast<uint64_t>(*state), punch,
                                                          isPortrait, std::move(name));
    // The last resort also takes a map with no source at all, in which case the samples are simply
    // absent.
    return initWithMotionSegmentsStabilizationArray(std::move(segments), std::move(samples), punch, isPortrait,
                                                    std::move(name));
  }
  // From here on the decoded punch ratio and portrait flag are not used; the keyframing factories
  // set 0 and false themselves.
  const auto ratio = static_cast<uint64_t>(*keyframing);
  if (directory && fileName)
    return initWithMotionSegmentsStabilizationFilePathDirectoryKeyframingAspectRatio(
        std::move(segments), std::move(directory), std::move(fileName), ratio, std::move(name));
  if (state)
    return initWithMotionSegmentsZvmfStabilizationStateKeyframingAspectRatio(
        std::move(segments), static_cast<uint64_t>(*state), ratio, std::move(name));
  return initWithMotionSegmentsStabilizationArrayKeyframingAspectRatio(std::move(segments), std::move(samples), ratio,
                                                                       std::move(name));
}

platform::Bytes MotionMap::getData() const { return platform::KeyedArchiver::archivedData(*this); }

bool MotionMap::saveToFile(const std::filesystem::path& path) const {
  // The write returns an error pointer, so null means success. The reason for a failure is dropped
  // and callers learn only that saving failed.
  return platform::FileManager::writeFileAtomically(path, getData()) == nullptr;
}

// Restores just what was archived; unlike readFromFile, it does not fill in the stabilized
// segments or fields of view.
std::shared_ptr<MotionMap> MotionMap::getMotionMapFromData(platform::ByteView data) {
  return platform::KeyedUnarchiver::unarchivedObject<MotionMap>(data, kClassName, archivedClasses());
}

std::shared_ptr<MotionMap> MotionMap::readFromFile(const std::filesystem::path& path) {
  const auto bytes = platform::FileManager::readFile(path);
  // An unreadable file and undecodable contents both end as null, so callers can't tell them
  // apart.
  auto map = bytes ? getMotionMapFromData(*bytes) : nullptr;
  if (!map) return nullptr;
  // Needs the fully decoded map, as it works from that map, and the two results are stored back
  // into the same object. Code that gets its map another way has to do this step itself if it
  // needs those arrays.
  ZVDirectorTrackStabilizer stabilizer(map);
  map->setStabilizedMotionSegmentsArray(stabilizer.generateStabilizedMotionSegmentsArray());
  map->setStabilizedFOVArray(stabilizer.generateStabilizedFOVArray());
  return map;
}
