#pragma once
// 'stbl': a track's sample description and sample tables, and the lookups over them.

#include "ZelvoMetadata/QuickTime/ChunkOffsetAtom.h"
#include "ZelvoMetadata/QuickTime/CompositionOffsetAtom.h"
#include "ZelvoMetadata/QuickTime/ContainerAtom.h"
#include "ZelvoMetadata/QuickTime/SampleDependencyAtom.h"
#include "ZelvoMetadata/QuickTime/SampleDescriptionAtom.h"
#include "ZelvoMetadata/QuickTime/SampleSizeAtom.h"
#include "ZelvoMetadata/QuickTime/SampleToChunkAtom.h"
#include "ZelvoMetadata/QuickTime/SyncSampleAtom.h"
#include "ZelvoMetadata/QuickTime/TimeToSampleAtom.h"

namespace MovaraQuickTime64Atom {

class SampleTableAtom : public ContainerAtom {
 public:
  SampleTableAtom() : ContainerAtom(MakeFourCC("stbl")) {}
  // An empty table for that media type: description, time-to-sample, sample-to-chunk, sizes and
  // chunk offsets.
  static std::unique_ptr<SampleTableAtom> CreateDefault(FourCC mediaType);
  SampleTableAtom(const SampleTableAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<SampleTableAtom>(*this); }

  SampleDescriptionAtom* SampleDescription() const { return Find<SampleDescriptionAtom>(); }
  TimeToSampleAtom* TimeToSample() const { return Find<TimeToSampleAtom>(); }
  CompositionOffsetAtom* CompositionOffsets() const { return Find<CompositionOffsetAtom>(); }
  SyncSampleAtom* SyncSamples() const { return Find<SyncSampleAtom>(); }
  SampleDependencyAtom* SampleDependencies() const { return Find<SampleDependencyAtom>(); }
  SampleSizeAtom* SampleSizes() const { return Find<SampleSizeAtom>(); }
  SampleToChunkAtom* SampleToChunk() const { return Find<SampleToChunkAtom>(); }
  ChunkOffsetAtom* ChunkOffsets() const { return Find<ChunkOffsetAtom>(); }

  // The sample count of the size table (kAtomMissing without one).
  uint32_t GetSampleCount(uint32_t& count) const;
  // A sample's file offset and size; kAtomMissing without the tables, kAtomNotFound for an index
  // the tables do not cover.
  uint32_t GetSampleRetrievalInformation(uint64_t sampleIndex, uint64_t& offset, uint32_t& size) const;
  // Registers a chunk of samples written at `offset`: one size each (a constant-size table stays
  // constant while every size matches), all of `duration`; runs of equal durations and of equal
  // chunk lengths are merged.
  void AppendChunk(uint64_t offset, const std::vector<uint32_t>& sizes, uint32_t duration);
  // The chunk of a sample: its file offset and the sample's offset within it.
  uint32_t GetChunkOfSample(uint64_t sampleIndex, uint64_t& chunkOffset, uint64_t& offsetInChunk, uint32_t& size) const;
};

}  // namespace MovaraQuickTime64Atom
