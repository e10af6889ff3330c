#pragma once
// 'stsc': runs of chunks with the same number of samples, as {first chunk (one-based), samples
// per chunk, sample description (one-based)}.

#include <vector>

#include "ZelvoMetadata/QuickTime/FullLeafAtom.h"

namespace MovaraQuickTime64Atom {

struct SampleToChunkEntry {
  uint32_t firstChunk = 1;
  uint32_t samplesPerChunk = 0;
  uint32_t sampleDescriptionIndex = 1;
  bool operator==(const SampleToChunkEntry&) const = default;
};

class SampleToChunkAtom : public FullLeafAtom {
 public:
  SampleToChunkAtom() : FullLeafAtom(MakeFourCC("stsc")) {}
  SampleToChunkAtom(const SampleToChunkAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<SampleToChunkAtom>(*this); }

  std::vector<SampleToChunkEntry> entries;

  // The zero-based chunk holding a sample and the sample's place in it, for a movie with
  // `chunkCount` chunks; kAtomNotFound when the table does not reach the sample.
  uint32_t Locate(uint64_t sampleIndex, uint64_t chunkCount, uint64_t& chunk, uint64_t& firstSampleOfChunk) const;

 protected:
  uint64_t FieldsSize() const override { return 4 + entries.size() * 12; }
  void WriteFields(ByteWriter& out) const override;
  uint32_t ReadFields(ByteReader& in) override;
};

}  // namespace MovaraQuickTime64Atom
