#include "zelvo-lib-quicktime64/QuickTime64TagoraUtilities.h"

#include <array>
#include <set>
#include <vector>

#include "platform/foundation/ByteReader.h"

using namespace MovaraQuickTime64Atom;
using platform::ByteReader;

namespace {

constexpr uint32_t kEntryWords = 9;
constexpr uint32_t kEntryBytes = kEntryWords * 4;

void PutU32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    if (at + i < bytes.size()) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

uint32_t QuickTime64TagoraUtilities::TrimTpmkTagoras(ZelvoTagoraTagAtom* tags, double start, double end) {
  if (!tags) return kAtomBadArgument;
  auto stored = tags->Tags();
  std::set<uint32_t> kept;
  for (uint32_t t : std::set<uint32_t>(stored.begin(), stored.end())) {
    double seconds = t / 1000.0;
    if (seconds < start || seconds > end) continue;
    kept.insert(static_cast<uint32_t>((seconds - start) * 1000.0 + 0.5));
  }
  return tags->SetTags(kept);
}

uint32_t QuickTime64TagoraUtilities::TrimZvmfTagoras(ZelvoZVMFAtom* zvmf, double start, double end) {
  if (!zvmf || zvmf->Payload().empty()) return kAtomOK;
  std::vector<uint8_t>& payload = zvmf->MutablePayload();
  const uint64_t length = payload.size();
  const uint64_t startMs = static_cast<uint64_t>(start * 1000.0 + 0.5);
  const uint64_t endMs = static_cast<uint64_t>(end * 1000.0 + 0.5);

  // Find the TPLK item, stepping into device and stream nests.
  ByteReader in(payload);
  uint64_t tplk = 0;
  uint8_t type = 0, structSize = 0;
  uint16_t repeat = 0;
  bool found = false;
  while (in.remaining() >= 8) {
    uint64_t at = in.position();
    uint32_t key = *in.readU32BE();
    uint8_t itemType = *in.readU8();
    uint8_t itemSize = *in.readU8();
    uint16_t itemRepeat = *in.readU16BE();
    if (key == 0 && itemType == 0 && itemSize == 0 && itemRepeat == 0) continue;
    if (key == MakeFourCC("DEVC") || key == MakeFourCC("STRM")) continue;
    if (key == MakeFourCC("TPLK")) {
      tplk = at;
      type = itemType;
      structSize = itemSize;
      repeat = itemRepeat;
      found = true;
      break;
    }
    uint64_t data = (uint64_t{itemSize} * itemRepeat + 3) / 4 * 4;
    if (!in.skip(data)) break;
  }
  if (!found) return kAtomOK;
  // Entries are nine words each; an item that says otherwise is not one this trim understands.
  if (structSize != kEntryBytes) return kAtomUnsupported;

  std::vector<std::array<uint32_t, kEntryWords>> kept;
  uint32_t read = 0;
  try {
    kept.reserve(repeat);
  } catch (const std::bad_alloc&) {
    return kAtomOutOfMemory;
  }
  for (; read < repeat; ++read) {
    std::array<uint32_t, kEntryWords> entry{};
    bool whole = true;
    for (auto& word : entry) {
      auto value = in.readU32BE();
      if (!value) {
        whole = false;
        break;
      }
      word = *value;
    }
    if (!whole) break;
    if (entry[0] < startMs || entry[0] > endMs) continue;
    for (int i = 0; i < 3; ++i) entry[i] -= static_cast<uint32_t>(startMs);
    kept.push_back(entry);
  }

  // Written back: the header with the kept count, the old entry area zeroed, the kept entries
  // from its start. The enclosing nests keep their sizes, so the freed words are padding inside
  // them and never bare zero words at the top level. Nothing is written past the payload.
  const uint64_t area = tplk + 8;
  PutU32(payload, tplk + 4, (uint32_t{type} << 24) | (uint32_t{structSize} << 16) | static_cast<uint32_t>(kept.size()));
  uint64_t areaEnd = std::min<uint64_t>(area + uint64_t{repeat} * structSize, length);
  for (uint64_t i = area; i < areaEnd; ++i) payload[i] = 0;
  uint64_t at = area;
  for (const auto& entry : kept)
    for (uint32_t word : entry) {
      PutU32(payload, at, word);
      at += 4;
    }
  return kAtomOK;
}

uint32_t QuickTime64TagoraUtilities::TrimUdtaTagoras(UserDataAtom* userData, double start, double end) {
  if (!userData) return kAtomOK;
  uint32_t status = kAtomOK;
  if (auto* tags = userData->TagoraTagAtom()) status = TrimTpmkTagoras(tags, start, end);
  if (auto* zvmf = userData->ZVMFAtom()) status = TrimZvmfTagoras(zvmf, start, end);
  return status;
}
