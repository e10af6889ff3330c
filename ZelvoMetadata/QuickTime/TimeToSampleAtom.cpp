/*
 * Answers time and index questions over a run-length table by walking the runs from the start, so
 * a lookup costs more the more runs there are. Nothing is cached, so new entries count at once.
 */
#include "ZelvoMetadata/QuickTime/TimeToSampleAtom.h"

namespace MovaraQuickTime64Atom {

uint32_t TimeToSampleAtom::SampleTime(uint64_t sampleIndex, uint64_t& time) const {
  uint64_t t = 0;
  for (const auto& e : entries_) {
    if (sampleIndex < e.count) {
      // With runs {3, 100} and {2, 50}, index 4 passes the first run as index 1 and t = 300,
      // giving 300 + 1 * 50 = 350.
      time = t + sampleIndex * e.duration;
      return kAtomOK;
    }
    sampleIndex -= e.count;
    t += static_cast<uint64_t>(e.count) * e.duration;
  }
  return kAtomNotFound;
}

uint32_t TimeToSampleAtom::SampleIndex(uint64_t time, uint64_t& sampleIndex) const {
  uint64_t t = 0, index = 0;
  bool any = false;
  for (const auto& e : entries_) {
    // Runs without samples must not set `any`, or a table made only of them would reach the index
    // - 1 below with index 0.
    if (e.count == 0) continue;
    any = true;
    uint64_t span = static_cast<uint64_t>(e.count) * e.duration;
    if (time < t + span) {
      // With runs {3, 100} and {2, 50}, time 360 falls in the second run: 3 + (360 - 300) / 50 =
      // 4.
      sampleIndex = index + (e.duration ? (time - t) / e.duration : 0);
      return kAtomOK;
    }
    t += span;
    index += e.count;
  }
  if (!any) return kAtomNotFound;
  sampleIndex = index - 1;
  return kAtomOK;
}

uint32_t TimeToSampleAtom::SampleDuration(uint64_t sampleIndex, uint32_t& duration) const {
  for (const auto& e : entries_) {
    if (sampleIndex < e.count) {
      duration = e.duration;
      return kAtomOK;
    }
    sampleIndex -= e.count;
  }
  return kAtomNotFound;
}

uint64_t TimeToSampleAtom::SampleCount() const {
  uint64_t count = 0;
  for (const auto& e : entries_) count += e.count;
  return count;
}

uint64_t TimeToSampleAtom::TotalDuration() const {
  uint64_t total = 0;
  for (const auto& e : entries_) total += static_cast<uint64_t>(e.count) * e.duration;
  return total;
}

void TimeToSampleAtom::WriteFields(ByteWriter& out) const {
  out.writeU32BE(static_cast<uint32_t>(entries_.size()));
  for (const auto& e : entries_) {
    out.writeU32BE(e.count);
    out.writeU32BE(e.duration);
  }
}

uint32_t TimeToSampleAtom::ReadFields(ByteReader& in) {
  auto count = in.readU32BE();
  // Eight bytes per run, multiplied in 64 bits and checked before the resize.
  if (!count || !in.canRead(uint64_t{*count} * 8)) return kAtomUnsupported;
  entries_.resize(*count);
  for (auto& e : entries_) {
    e.count = *in.readU32BE();
    e.duration = *in.readU32BE();
  }
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
