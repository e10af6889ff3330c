#pragma once
// 'stts': sample durations as runs of {count, duration}, and the time arithmetic over them.

#include <vector>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

struct TimeToSampleEntry {
  uint32_t count = 0;
  uint32_t duration = 0;
  bool operator==(const TimeToSampleEntry&) const = default;
};

class TimeToSampleAtom : public FullLeafAtom {
 public:
  TimeToSampleAtom() : FullLeafAtom(MakeFourCC("stts")) {}
  TimeToSampleAtom(const TimeToSampleAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<TimeToSampleAtom>(*this); }

  const std::vector<TimeToSampleEntry>& Entries() const { return entries_; }
  void SetEntries(std::vector<TimeToSampleEntry> entries) { entries_ = std::move(entries); }
  // One run: `count` samples of `duration`.
  void SetSampleCountAndDuration(uint32_t count, uint32_t duration) { entries_ = {{count, duration}}; }

  // Media time where the sample starts; kAtomNotFound beyond the last sample.
  uint32_t SampleTime(uint64_t sampleIndex, uint64_t& time) const;
  // The sample playing at `time` (the last one for a time at or past the end); kAtomNotFound
  // without samples.
  uint32_t SampleIndex(uint64_t time, uint64_t& sampleIndex) const;
  uint32_t SampleDuration(uint64_t sampleIndex, uint32_t& duration) const;
  uint64_t SampleCount() const;
  uint64_t TotalDuration() const;

 protected:
  uint64_t FieldsSize() const override { return 4 + entries_.size() * 8; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;

 private:
  std::vector<TimeToSampleEntry> entries_;
};

}  // namespace MovaraQuickTime64Atom
