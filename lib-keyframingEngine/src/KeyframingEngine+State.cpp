// Saving and restoring the state of KeyframingEngine: the blob clients store.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "lib-keyframingEngine/src/KeyframingEngine.h"
#include "lib-keyframingEngine/src/protogen/KeyframingEngineState.pb.h"

namespace {

// Used for stored keyframes that have no shutter angle of their own.
constexpr float kDefaultShutterAngle = 180.0f;
// About 142 years either way: far beyond any clip, and small enough that the sums and differences
// the engine forms from restored times cannot overflow.
constexpr int64_t kTimeLimit = int64_t{1} << 52;

bool inRange(int64_t time) { return time >= -kTimeLimit && time <= kTimeLimit; }

// Checks that the taken elements form one chain: one head, each link answered by its target,
// strictly increasing times, every element visited once. The walk is bounded by the element
// count, so a cycle ends it. `overlapEnd` gives, for moments, the end before which the next one
// may not start. Returns the first key, or an error text.
template <class Element, class EndOf>
const char* checkChain(const std::unordered_map<uint32_t, Element>& elements, uint32_t& first, EndOf endOf) {
  // An empty map is a valid chain whose first key is 0, meaning none.
  first = 0;
  if (elements.empty()) return nullptr;
  // The head is the element without a previous link. Two of them would mean two separate chains,
  // of which a walk could reach just one.
  for (const auto& [key, element] : elements) {
    if (element.previousKey != 0) continue;
    if (first != 0) return "more than one element starts the chain";
    first = key;
  }
  if (first == 0) return "no element starts the chain";
  size_t visited = 0;
  uint32_t previousKey = 0;
  const Element* previous = nullptr;
  for (uint32_t key = first; key != 0;) {
    const auto it = elements.find(key);
    if (it == elements.end()) return "a chain link points to a missing element";
    const Element& element = it->second;
    if (++visited > elements.size()) return "the chain runs in a cycle";
    // Catches one-sided links: if 1 names 2 as next, 2 must name 1 as previous. The head is
    // compared with 0.
    if (element.previousKey != previousKey) return "a chain link is not answered by its target";
    // For a moment at 2 s lasting 1 s, a next moment at exactly 3 s is refused and one a
    // microsecond later passes. For keyframes the end is their own time, so equal times are
    // refused.
    if (previous != nullptr && element.presentationTime <= endOf(*previous)) return "the chain is out of time order";
    previous = &element;
    previousKey = key;
    key = element.nextKey;
  }
  // What is left over has a previous link but cannot be reached from the head, such as keys 2 and
  // 3 pointing at each other beside a chain of key 1 alone.
  if (visited != elements.size()) return "elements are left out of the chain";
  return nullptr;
}

}  // namespace

// Taking the state counts as saving it: stateChanged_ is cleared at the end, so a call made just
// to look would lose the mark of unsaved edits.
std::unique_ptr<KeyframingEngineStateDto> KeyframingEngine::currentEngineState() {
  auto state = std::make_unique<KeyframingEngineStateDto>();
  state->set_starttime(startTime_.count());
  state->set_originalendtime(originalEndTime_.count());
  state->set_endtime(endTime_.count());
  state->set_aspectratiowidth(aspectRatio_.first);
  state->set_aspectratioheight(aspectRatio_.second);
  // Both trim times are written or neither, and restoring likewise takes the range only when both
  // are present.
  if (validTrimRange()) {
    state->set_trimstarttime(trimRange_.first.count());
    state->set_trimendtime(trimRange_.second.count());
  }
  state->set_zvmfstabilizationstate(static_cast<KeyframingEngineZVMFStabilizationState>(stabilizationState_));
  // The map gives no particular order, and none is needed: the links stored with each element
  // carry it.
  for (const auto& [key, k] : keyframes_) {
    KeyframeDto* dto = state->add_keyframes();
    KeyframeDto::Quaternion* q = dto->mutable_rotationquaternion();
    // The rotation is stored with the sign it was given and the negate flag separately, so
    // restoring both brings back the same effective quaternion.
    q->set_x(k.rotationQuaternion.x());
    q->set_y(k.rotationQuaternion.y());
    q->set_z(k.rotationQuaternion.z());
    q->set_w(k.rotationQuaternion.w());
    dto->set_fov(k.fov);
    dto->set_easing(k.easing);
    dto->set_negate(k.negate);
    dto->set_key(key);
    dto->set_presentationtime(k.presentationTime.count());
    dto->set_mediatime(k.mediaTime.count());
    dto->set_previouskey(k.previousKey);
    dto->set_nextkey(k.nextKey);
    dto->set_motionblurenabled(k.motionBlurEnabled);
    dto->set_motionblurshutterangle(k.motionBlurShutterAngle);
  }
  for (const auto& [key, m] : moments_) {
    MomentDto* dto = state->add_moments();
    dto->set_key(key);
    dto->set_presentationtime(m.presentationTime.count());
    dto->set_mediatime(m.mediaTime.count());
    dto->set_duration(m.duration.count());
    dto->set_previouskey(m.previousKey);
    dto->set_nextkey(m.nextKey);
  }
  stateChanged_ = false;
  return state;
}

bool KeyframingEngine::initWith(const KeyframingEngineStateDto* state) {
  // Everything is read into a staging engine and checked there: a refused blob leaves this
  // engine as it was.
  const auto refuse = [this](std::string why) {
    // A refusal writes nothing but this text.
    restoreError_ = "Refused keyframing state: " + why + ".";
    return false;
  };
  if (state == nullptr) return refuse("no state");
  // Presence is what counts here; a field that is set to zero passes.
  if (!state->has_starttime()) return refuse("no start time");
  if (!state->has_endtime()) return refuse("no end time");
  if (!state->has_originalendtime()) return refuse("no original end time");
  if (!state->has_aspectratiowidth() || !state->has_aspectratioheight()) return refuse("no aspect ratio");
  if (!state->has_zvmfstabilizationstate()) return refuse("no stabilization state");
  KeyframingEngine staged;
  // Restoring is not an edit, so the change mark carries over as it was. The key counters carry
  // over too, which keeps keys given out earlier from being used again.
  staged.stateChanged_ = stateChanged_;
  staged.nextKeyframeKey_ = nextKeyframeKey_;
  staged.nextMomentKey_ = nextMomentKey_;
  staged.startTime_ = KeyframingTime(state->starttime());
  staged.endTime_ = KeyframingTime(state->endtime());
  staged.originalEndTime_ = KeyframingTime(state->originalendtime());
  if (!inRange(state->starttime()) || !inRange(state->endtime()) || !inRange(state->originalendtime()) ||
      !inRange(state->trimstarttime()) || !inRange(state->trimendtime()))
    return refuse("a time is out of range");
  // Equal start and end are accepted, which gives a timeline of zero length.
  if (staged.endTime_ < staged.startTime_ || staged.originalEndTime_ < staged.startTime_)
    return refuse("the timeline ends before it starts");
  staged.aspectRatio_ = {state->aspectratiowidth(), state->aspectratioheight()};
  if (state->has_trimstarttime() && state->has_trimendtime())
    staged.trimRange_ = {KeyframingTime(state->trimstarttime()), KeyframingTime(state->trimendtime())};
  staged.stabilizationState_ = state->zvmfstabilizationstate();

  // Incomplete elements are skipped; a repeated key keeps its first element.
  staged.keyframes_.reserve(static_cast<size_t>(state->keyframes_size()));
  staged.moments_.reserve(static_cast<size_t>(state->moments_size()));
  uint32_t largestKeyframeKey = 0;
  for (const KeyframeDto& dto : state->keyframes()) {
    // The motion blur fields are not required: without them blur is off and the angle is the
    // default. Skipping a keyframe is tolerated only if no other links to it; otherwise the chain
    // check below refuses the whole state.
    if (!(dto.has_rotationquaternion() && dto.has_fov() && dto.has_easing() && dto.has_negate() && dto.has_key() &&
          dto.has_presentationtime() && dto.has_mediatime() && dto.has_previouskey() && dto.has_nextkey()))
      continue;
    // Key 0 stands for no link, so an element stored under it could not be reached.
    if (dto.key() == 0) return refuse("a keyframe has key 0");
    if (!inRange(dto.presentationtime()) || !inRange(dto.mediatime())) return refuse("a keyframe time is out of range");
    const KeyframeDto::Quaternion& q = dto.rotationquaternion();
    Keyframe k(KeyframingTime(dto.presentationtime()), KeyframingTime(dto.mediatime()), dto.fov(),
               Quat::Quaternion(q.x(), q.y(), q.z(), q.w()), dto.easing(),
               dto.has_motionblurenabled() && dto.motionblurenabled(),
               dto.has_motionblurshutterangle() ? dto.motionblurshutterangle() : kDefaultShutterAngle);
    // The flag is restored as saved and not worked out again from the neighbours.
    k.negate = dto.negate();
    k.previousKey = dto.previouskey();
    k.nextKey = dto.nextkey();
    staged.keyframes_.try_emplace(dto.key(), k);
    largestKeyframeKey = std::max(largestKeyframeKey, dto.key());
  }
  uint32_t largestMomentKey = 0;
  for (const MomentDto& dto : state->moments()) {
    if (!(dto.has_key() && dto.has_presentationtime() && dto.has_mediatime() && dto.has_duration() &&
          dto.has_previouskey() && dto.has_nextkey()))
      continue;
    if (dto.key() == 0) return refuse("a moment has key 0");
    // A negative duration would put the moment's end before its start and defeat the overlap
    // check.
    if (dto.duration() < 0) return refuse("a moment has a negative duration");
    if (!inRange(dto.presentationtime()) || !inRange(dto.mediatime()) || !inRange(dto.duration()))
      return refuse("a moment time is out of range");
    Moment m(KeyframingTime(dto.presentationtime()), KeyframingTime(dto.duration()), KeyframingTime(dto.mediatime()));
    m.previousKey = dto.previouskey();
    m.nextKey = dto.nextkey();
    staged.moments_.try_emplace(dto.key(), m);
    largestMomentKey = std::max(largestMomentKey, dto.key());
  }
  // The next key is one past the largest of the counter and the keys taken; the largest possible
  // key would wrap it to "none".
  constexpr uint32_t kLastKey = std::numeric_limits<uint32_t>::max();
  if (state->keyframes_size() > 0) {
    // With a counter of 5 and a largest stored key of 9 the next key is 10; with a counter of 12
    // it is 13. A state that lists no keyframes leaves the counter alone.
    const uint32_t largest = std::max(nextKeyframeKey_, largestKeyframeKey);
    if (largest == kLastKey) return refuse("a keyframe key leaves no next key");
    staged.nextKeyframeKey_ = largest + 1;
  }
  if (state->moments_size() > 0) {
    const uint32_t largest = std::max(nextMomentKey_, largestMomentKey);
    if (largest == kLastKey) return refuse("a moment key leaves no next key");
    staged.nextMomentKey_ = largest + 1;
  }
  // The check also fills in the head key, which is not stored in the state but found from the
  // links.
  if (const char* why = checkChain(staged.keyframes_, staged.firstKeyframeKey_, [](const Keyframe& k) { return k.presentationTime; }))
    return refuse(std::string("keyframes: ") + why);
  // Moments may not overlap: the next one starts after the previous one's end.
  if (const char* why = checkChain(staged.moments_, staged.firstMomentKey_,
                                   [](const Moment& m) { return m.presentationTime + m.duration; }))
    return refuse(std::string("moments: ") + why);
  // Called once links and times are final, so that the time-ordered lists are built from the
  // restored chains.
  staged.chainsChanged();
  *this = std::move(staged);
  // Cleared after the move, so a success also wipes the text of an earlier refusal.
  restoreError_.clear();
  return true;
}
