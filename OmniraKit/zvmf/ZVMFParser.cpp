/*
 * Walks one payload by moving a word index and keeping, for the open levels, a count of the words
 * left in each. A caller binds a state with ZVMF_Init, may check the structure with ZVMF_Validate,
 * then moves with ZVMF_Next or the searches built on it and reads the item under the position
 * through the getters. ZVMF_FindNext and ZVMF_FindPrev save the whole state by value and put it
 * back when they find nothing. Position and levelRemaining must move together, since the bounds
 * tests in ZVMFItem rest on both.
 */
#include "OmniraKit/zvmf/ZVMFParser.h"

#include <algorithm>
#include <cstring>

#include "OmniraKit/zvmf/ZVMFItem.h"

namespace {

constexpr uint32_t kDEVC = ZVMF_MakeKey('D', 'E', 'V', 'C');
constexpr uint32_t kDVID = ZVMF_MakeKey('D', 'V', 'I', 'D');
constexpr uint32_t kDVNM = ZVMF_MakeKey('D', 'V', 'N', 'M');

// ZVMF_SeekToSamples consults this list for a level's last item: one of these keys there means
// that the level holds no samples.
constexpr uint32_t kReservedKeys[] = {
    kDEVC,
    kDVID,
    kDVNM,
    ZVMF_MakeKey('S', 'T', 'R', 'M'),
    ZVMF_MakeKey('T', 'Y', 'P', 'E'),
    ZVMF_MakeKey('S', 'C', 'A', 'L'),
    ZVMF_MakeKey('T', 'S', 'M', 'P'),
    ZVMF_MakeKey('T', 'I', 'C', 'K'),
    ZVMF_MakeKey('T', 'O', 'C', 'K'),
    ZVMF_MakeKey('E', 'M', 'P', 'T'),
    ZVMF_MakeKey('R', 'M', 'R', 'K'),
    ZVMF_MakeKey('S', 'T', 'N', 'M'),
    ZVMF_MakeKey('S', 'I', 'U', 'N'),
    ZVMF_MakeKey('U', 'N', 'I', 'T'),
};

// A word that is not wholly inside the payload does not count as zero, which ends the padding loop
// at the payload's end.
bool zeroWordAt(const ZVMF_PARSER_STATE* s, uint32_t position) {
  const auto word = ZVMFItem::payload(s).u32LEAt(uint64_t{position} * 4);
  return word && *word == 0;
}

// Padding inside a nest: zero words where a header is expected, each taking a word off the level.
void skipPadding(ZVMF_PARSER_STATE* s) {
  uint32_t& remaining = s->levelRemaining[s->nestLevel];
  while (remaining > 0 && zeroWordAt(s, s->position)) {
    ++s->position;
    --remaining;
  }
}

// Remembers the device of the item just stepped onto, once its data is known to lie inside its
// level and the payload.
void captureDevice(ZVMF_PARSER_STATE* s, const ZVMFItem& item) {
  if ((item.key != kDVNM && item.key != kDVID) || !item.readable(s)) return;
  const ZVMFBytes bytes = ZVMFItem::payload(s);
  if (item.key == kDVNM) {
    // The name's padding counts, as stored, but never past the payload's end.
    uint64_t length = std::min<uint64_t>((item.dataBytes() + 3) & ~3u, ZVMF_DEVICE_NAME_SIZE - 1);
    // The subtraction cannot wrap, because readable() has shown that the data starts and ends
    // inside the payload. A 9-byte name counts as 12 bytes, and 31 is the most that leaves room
    // for the terminator.
    length = std::min<uint64_t>(length, bytes.size() - item.dataOffset());
    const auto name = *bytes.bytesAt(item.dataOffset(), length);
    std::memcpy(s->deviceName, name.data(), name.size());
    s->deviceName[name.size()] = 0;
  } else if (item.dataBytes() > 0) {
    if (const auto id = bytes.u32BEAt(item.dataOffset())) s->deviceId = *id;
  }
}

// Checks the items in `limit` words from `position`, calling itself for nests. `top` marks the
// walk outside any device nest, where the payload's first key must be DEVC and foreign words may
// follow the last device. It works on its own position and limit, so the state's walk does not
// move; only deviceCount changes.
uint32_t validateLevel(ZVMF_PARSER_STATE* s, uint32_t position, uint32_t limit, uint32_t level,
                       bool top, uint32_t descend) {
  const ZVMFBytes bytes = ZVMFItem::payload(s);
  while (limit > 0) {
    const auto key = bytes.u32LEAt(uint64_t{position} * 4);
    if (!key) break;
    if (top && position == 0 && s->deviceCount == 0 && *key != kDEVC)
      return ZVMF_RESULT_BAD_STRUCTURE;
    if (ZVMFValidFourCC(*key)) {
      // A header cut by the payload's end ends the walk at the top level; inside a nest the
      // nest claims words that hold no item.
      const auto item = ZVMFItem::at(s, position);
      if (!item) return top ? ZVMF_RESULT_OK : ZVMF_RESULT_BAD_STRUCTURE;
      const uint32_t words = item->words();
      // Besides refusing an oversized item, this keeps `limit -= words` below from wrapping
      // around.
      if (!item->fitsIn(limit, bytes)) return ZVMF_RESULT_BAD_STRUCTURE;
      if (item->type == 0 && descend == ZVMF_DESCEND) {
        // A device nest keeps its children at the top level's number, as stepping does.
        const bool device = top && item->key == kDEVC;
        const uint32_t childLevel = device ? level : level + 1;
        // This bounds the recursion as well as the level number, so nests in a damaged payload
        // cannot exhaust the stack.
        if (childLevel > ZVMF_NEST_LIMIT) return ZVMF_RESULT_BAD_STRUCTURE;
        if (validateLevel(s, position + 2, words - 2, childLevel, false, descend) != ZVMF_RESULT_OK)
          return ZVMF_RESULT_BAD_STRUCTURE;
        if (device) ++s->deviceCount;
      }
      position += words;
      limit -= words;
    } else if (*key == 0) {
      ++position;
      --limit;
    } else {
      // Trailing bytes after the last device are not telemetry and are left alone.
      if (!top || s->deviceCount == 0) return ZVMF_RESULT_BAD_STRUCTURE;
      return ZVMF_RESULT_OK;
    }
  }
  return ZVMF_RESULT_OK;
}

}  // namespace

// The word count rounds up, so 10 bytes give 3 words and the partial last one still belongs to the
// level's budget. Refused arguments leave the state as it was.
uint32_t ZVMF_Init(ZVMF_PARSER_STATE* state, const uint32_t* buffer, int32_t bytes) {
  if (!state || !buffer || bytes <= 0) return ZVMF_RESULT_BAD_ARGUMENT;
  state->buffer = buffer;
  state->bufferBytes = static_cast<uint32_t>(bytes);
  state->bufferWords = (state->bufferBytes + 3) / 4;
  state->codebook = nullptr;
  return ZVMF_ResetState(state);
}

// Clearing entry 0 of the level arrays is enough: ZVMF_Next fills the entries of a deeper level
// when it enters it. The payload binding and the codebook stay.
uint32_t ZVMF_ResetState(ZVMF_PARSER_STATE* state) {
  if (!state) return ZVMF_RESULT_BAD_ARGUMENT;
  state->position = 0;
  state->levelStart[0] = 0;
  state->levelRemaining[0] = 0;
  state->levelSearchEnd[0] = 0;
  state->nestLevel = 0;
  state->deviceCount = 0;
  state->deviceId = 0;
  state->deviceName[0] = 0;
  return ZVMF_RESULT_OK;
}

uint32_t ZVMF_CopyState(const ZVMF_PARSER_STATE* source, ZVMF_PARSER_STATE* destination) {
  if (!source || !destination) return ZVMF_RESULT_BAD_ARGUMENT;
  *destination = *source;
  return ZVMF_RESULT_OK;
}

// Checks from the current position on, within the current level. A zero count at level 0 means
// that no device nest is open, which is what selects the rules of the top level.
uint32_t ZVMF_Validate(ZVMF_PARSER_STATE* state, uint32_t descend) {
  if (!state) return ZVMF_RESULT_BAD_ARGUMENT;
  if (state->nestLevel > ZVMF_NEST_LIMIT) return ZVMF_RESULT_BAD_STRUCTURE;
  const bool top = state->nestLevel == 0 && state->levelRemaining[0] == 0;
  return validateLevel(state, state->position, ZVMFItem::levelLimit(state), state->nestLevel, top,
                       descend);
}

uint32_t IsValidSize(const ZVMF_PARSER_STATE* state, uint32_t dataWords) {
  if (!state) return ZVMF_RESULT_BAD_STRUCTURE;
  // The sum is taken in 64 bits, since 0xFFFFFFFF data words plus the header would wrap to 1 and
  // appear to fit.
  return uint64_t{dataWords} + 2 <= ZVMFItem::levelLimit(state) ? ZVMF_RESULT_OK
                                                                 : ZVMF_RESULT_BAD_STRUCTURE;
}

// Moves to the next item, or to a nest's first child when `descend` is set. The item's words are
// charged to its level first, then padding is skipped and used-up nests are closed, and only then
// is the key landed on checked. A BUFFER_END or a bad key found after the move leaves the position
// moved, so a caller that needs the old place must save the state.
uint32_t ZVMF_Next(ZVMF_PARSER_STATE* state, uint32_t descend) {
  if (!state) return ZVMF_RESULT_BAD_ARGUMENT;
  if (state->nestLevel > ZVMF_NEST_LIMIT) return ZVMF_RESULT_BAD_STRUCTURE;
  const auto item = ZVMFItem::current(state);
  if (!item) return ZVMF_RESULT_BUFFER_END;
  const uint32_t words = item->words();
  if (!item->fits(state)) return ZVMF_RESULT_BAD_STRUCTURE;

  uint32_t& level = state->nestLevel;
  if (item->type == 0 && item->key == kDEVC && level == 0) {
    // A device nest's children stay at level 0. Passed over, it leaves the walk at the top level,
    // so that the next device is measured against the rest of the payload.
    state->levelStart[0] = state->position;
    if (descend) {
      state->levelRemaining[0] = words - 2;
      state->position += 2;
    } else {
      state->levelRemaining[0] = 0;
      state->position += words;
    }
  } else {
    uint32_t& remaining = state->levelRemaining[level];
    // At the top level fits() measures against the rest of the payload while the count itself is
    // 0, so this second test is what refuses items outside a device nest.
    if (remaining < words) return ZVMF_RESULT_BAD_STRUCTURE;
    if (item->type == 0 && descend) {
      if (level + 1 > ZVMF_NEST_LIMIT) return ZVMF_RESULT_BAD_STRUCTURE;
      state->levelStart[level] = state->position;
      state->position += 2;
      // The parent pays for the whole nest on entry, so closing the nest later needs no
      // correction. With 30 words left, a 10-word nest leaves the parent 20 and gives the child
      // level 8.
      remaining -= words;
      ++level;
      state->levelRemaining[level] = words - 2;
    } else if (!descend && words == remaining) {
      // Returned before anything is changed, so the state still stands on the last item.
      return ZVMF_RESULT_LAST_ITEM;
    } else {
      state->position += words;
      remaining -= words;
    }
  }

  // Padding is skipped twice: here for the level just walked, whose count may thereby reach 0 and
  // let it close, and again below for the outer level that then becomes current.
  skipPadding(state);
  while (level > 0 && state->levelRemaining[level] == 0) --level;
  if (!ZVMFItem::keyInside(state, state->position)) return ZVMF_RESULT_BUFFER_END;
  skipPadding(state);
  if (!ZVMFItem::keyInside(state, state->position)) return ZVMF_RESULT_BUFFER_END;

  if (!ZVMFValidFourCC(ZVMF_Key(state))) return ZVMF_RESULT_BAD_STRUCTURE;
  if (const auto landed = ZVMFItem::current(state)) captureDevice(state, *landed);
  return ZVMF_RESULT_OK;
}

// Steps before comparing, so the current item is not itself a match and repeated calls move from
// one match to the next.
uint32_t ZVMF_FindNext(ZVMF_PARSER_STATE* state, uint32_t key, uint32_t descend) {
  if (!state || !ZVMFItem::keyInside(state, state->position)) return ZVMF_RESULT_NOT_FOUND;
  const ZVMF_PARSER_STATE saved = *state;
  for (;;) {
    if (ZVMF_Next(state, descend) != ZVMF_RESULT_OK) {
      *state = saved;
      return ZVMF_RESULT_NOT_FOUND;
    }
    if (ZVMF_Key(state) == key) return ZVMF_RESULT_OK;
  }
}

// Rescans each level forward from its first child up to the starting point, so the match is the
// first one in that level, not the nearest before the current item. With ZVMF_DESCEND it then
// climbs outward, stopping after level 1.
uint32_t ZVMF_FindPrev(ZVMF_PARSER_STATE* state, uint32_t key, uint32_t descend) {
  if (!state || state->nestLevel == 0 || state->nestLevel > ZVMF_NEST_LIMIT ||
      !ZVMFItem::keyInside(state, state->position))
    return ZVMF_RESULT_NOT_FOUND;
  const ZVMF_PARSER_STATE saved = *state;
  uint32_t level = saved.nestLevel;
  // Where the level's count was taken: the current item, or for an outer level the end of the nest
  // climbed out of. Counts come from the saved state, which the scans do not touch.
  uint32_t resume = saved.position;
  for (;;) {
    const uint32_t first = saved.levelStart[level - 1] + 2;
    if (first > resume) break;
    state->nestLevel = level;
    state->levelSearchEnd[level] = resume;
    // Rebuilds the count as it stood at the first child. With that child at word 12, the search
    // begun at word 20 and 5 words left there, it is 5 + 8 = 13.
    state->levelRemaining[level] = saved.levelRemaining[level] + (resume - first);
    state->position = first;
    while (state->position < state->levelSearchEnd[level]) {
      if (ZVMF_Key(state) == key) return ZVMF_RESULT_OK;
      if (ZVMF_Next(state, ZVMF_THIS_LEVEL) != ZVMF_RESULT_OK) break;
    }
    if (descend != ZVMF_DESCEND || level - 1 == 0) break;
    const auto nest = ZVMFItem::at(&saved, saved.levelStart[level - 1]);
    if (!nest) break;
    // The outer level's saved count already excludes this nest, so it belongs to the nest's end.
    // The scan up to there also covers the nest itself, which can therefore match.
    resume = nest->position + nest->words();
    --level;
  }
  *state = saved;
  return ZVMF_RESULT_NOT_FOUND;
}

// Enters the nest if it stands on one, then steps along the level until it meets a nest, the first
// of two neighbours with equal keys, or the level's last item. The step comes before the test, so
// the item it starts from is not considered.
uint32_t ZVMF_SeekToSamples(ZVMF_PARSER_STATE* state) {
  const auto start = ZVMFItem::current(state);
  if (!start) return ZVMF_RESULT_NOT_FOUND;
  const ZVMF_PARSER_STATE saved = *state;
  if (start->type == 0 && ZVMF_Next(state, ZVMF_DESCEND) != ZVMF_RESULT_OK) {
    *state = saved;
    return ZVMF_RESULT_NOT_FOUND;
  }
  for (;;) {
    if (ZVMF_Next(state, ZVMF_THIS_LEVEL) != ZVMF_RESULT_OK) {
      *state = saved;
      return ZVMF_RESULT_NOT_FOUND;
    }
    const auto item = ZVMFItem::current(state);
    if (!item || !item->fits(state)) {
      *state = saved;
      return ZVMF_RESULT_BAD_STRUCTURE;
    }
    if (item->type == 0) return ZVMF_RESULT_OK;
    if (item->words() == state->levelRemaining[state->nestLevel])
      return ZVMF_Reserved(item->key) ? ZVMF_RESULT_NOT_FOUND : ZVMF_RESULT_OK;
    const auto following = ZVMFItem::at(state, item->position + item->words());
    if (following && following->key == item->key) return ZVMF_RESULT_OK;
  }
}

uint32_t ZVMF_Reserved(uint32_t key) {
  return std::find(std::begin(kReservedKeys), std::end(kReservedKeys), key) !=
                 std::end(kReservedKeys)
             ? ZVMF_RESULT_RESERVED_KEY
             : ZVMF_RESULT_OK;
}

// Counts on a copy, so the caller's position stays. Two further items with the same key in the
// level give 3; with none, the item's own repeat counts, for a compressed item the one from before
// compression, and at least 1 is returned.
uint32_t ZVMF_PayloadSampleCount(const ZVMF_PARSER_STATE* state) {
  if (!state) return 0;
  ZVMF_PARSER_STATE walk = *state;
  const uint32_t key = ZVMF_Key(state);
  uint32_t following = 0;
  while (ZVMF_FindNext(&walk, key, ZVMF_THIS_LEVEL) == ZVMF_RESULT_OK) ++following;
  if (following > 0) return following + 1;
  const uint32_t repeat = ZVMF_Repeat(state);
  return repeat ? repeat : 1;
}

uint32_t ZVMF_Key(const ZVMF_PARSER_STATE* state) {
  if (!state) return 0;
  return ZVMFItem::payload(state).u32LEAt(uint64_t{state->position} * 4).value_or(0);
}

// 255 stands for no item, because 0 is the type of a nest.
uint32_t ZVMF_Type(const ZVMF_PARSER_STATE* state) {
  const auto item = ZVMFItem::effective(state);
  return item ? item->type : 255;
}

uint32_t ZVMF_StructSize(const ZVMF_PARSER_STATE* state) {
  const auto item = ZVMFItem::effective(state);
  return item ? item->structSize : 0;
}

uint32_t ZVMF_Repeat(const ZVMF_PARSER_STATE* state) {
  const auto item = ZVMFItem::effective(state);
  return item ? item->repeat : 0;
}

const uint32_t* ZVMF_RawData(const ZVMF_PARSER_STATE* state) {
  if (!ZVMFItem::current(state)) return nullptr;
  return state->buffer + state->position + 2;
}

// Measures the item as stored, so for a compressed item this is the compressed size, while
// ZVMF_Type, ZVMF_StructSize and ZVMF_Repeat describe the original data.
uint32_t ZVMF_RawDataSize(const ZVMF_PARSER_STATE* state) {
  const auto item = ZVMFItem::current(state);
  return item && item->readable(state) ? item->dataBytes() : 0;
}

uint32_t ZVMF_NestLevel(const ZVMF_PARSER_STATE* state) { return state ? state->nestLevel : 0; }

uint32_t ZVMF_DeviceID(const ZVMF_PARSER_STATE* state) { return state ? state->deviceId : 0; }

// A name that does not fit is refused, not cut: five characters need a capacity of 6 for the
// terminator.
uint32_t ZVMF_DeviceName(const ZVMF_PARSER_STATE* state, char* name, uint32_t capacity) {
  if (!state || !name) return ZVMF_RESULT_BAD_ARGUMENT;
  const size_t length = strnlen(state->deviceName, ZVMF_DEVICE_NAME_SIZE);
  if (length >= capacity) return ZVMF_RESULT_BAD_ARGUMENT;
  std::memcpy(name, state->deviceName, length);
  name[length] = 0;
  return ZVMF_RESULT_OK;
}

uint32_t ZVMF_SizeofType(char type) {
  switch (type) {
    case 'b':
    case 'B':
    case 'c':
      return 1;
    case 's':
    case 'S':
      return 2;
    case 'l':
    case 'L':
    case 'f':
    case 'F':
    case 'q':
      return 4;
    case 'j':
    case 'J':
    case 'd':
    case 'Q':
      return 8;
    case 'G':
    case 'U':
      return 16;
    // Nests, '?', '#' and unknown types have no fixed element size, and callers take 0 as that
    // answer.
    default:
      return 0;
  }
}
