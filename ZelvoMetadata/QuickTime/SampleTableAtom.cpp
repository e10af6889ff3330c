/*
 * Builds the sample tables chunk by chunk and answers where a sample lies in the file. AppendChunk
 * updates the chunk offsets, sample-to-chunk runs, sizes and durations together, because a lookup
 * combines them. GetSampleRetrievalInformation goes through GetChunkOfSample, which has the
 * sample-to-chunk table locate the chunk and then adds up the sizes ahead of the sample.
 */
#include "ZelvoMetadata/QuickTime/SampleTableAtom.h"

namespace MovaraQuickTime64Atom {

std::unique_ptr<SampleTableAtom> SampleTableAtom::CreateDefault(FourCC mediaType) {
  auto table = std::make_unique<SampleTableAtom>();
  table->AppendChild(std::make_unique<SampleDescriptionAtom>(mediaType));
  table->AppendChild(std::make_unique<TimeToSampleAtom>());
  table->AppendChild(std::make_unique<SampleToChunkAtom>());
  table->AppendChild(std::make_unique<SampleSizeAtom>());
  table->AppendChild(std::make_unique<ChunkOffsetAtom>());
  return table;
}

void SampleTableAtom::AppendChunk(uint64_t offset, const std::vector<uint32_t>& sizes, uint32_t duration) {
  // A chunk without samples is not recorded at all.
  if (sizes.empty()) return;
  if (!ChunkOffsets()) AppendChild(std::make_unique<ChunkOffsetAtom>());
  if (!SampleToChunk()) AppendChild(std::make_unique<SampleToChunkAtom>());
  if (!SampleSizes()) AppendChild(std::make_unique<SampleSizeAtom>());
  if (!TimeToSample()) AppendChild(std::make_unique<TimeToSampleAtom>());
  // Past 4 GiB a chunk offset needs the 64-bit table; the offsets so far move into it.
  if (offset > UINT32_MAX && !ChunkOffsets()->Is64Bit()) {
    auto wide = std::make_unique<ChunkOffsetAtom>(MakeFourCC("co64"));
    wide->offsets = std::move(ChunkOffsets()->offsets);
    RemoveChild(ChunkOffsets());
    AppendChild(std::move(wide));
  }
  // Taken only after the possible swap above, since a reference to the replaced table would
  // dangle.
  auto& offsets = ChunkOffsets()->offsets;
  offsets.push_back(offset);
  auto& runs = SampleToChunk()->entries;
  uint32_t samples = static_cast<uint32_t>(sizes.size());
  // Chunk numbers start at 1 and the new offset is already stored, so the list's size is this
  // chunk's number. Chunks of 30, 30 and 20 samples give the runs {1, 30, 1} and {3, 20, 1}.
  if (runs.empty() || runs.back().samplesPerChunk != samples)
    runs.push_back({static_cast<uint32_t>(offsets.size()), samples, 1});
  SampleSizes()->AppendSizes(sizes);
  // This is a copy, so the change takes effect only through SetEntries. After {60, 1001}, 30 more
  // samples of 1001 give {90, 1001}.
  auto entries = TimeToSample()->Entries();
  if (!entries.empty() && entries.back().duration == duration) entries.back().count += samples;
  else entries.push_back({samples, duration});
  TimeToSample()->SetEntries(std::move(entries));
}

uint32_t SampleTableAtom::GetSampleCount(uint32_t& count) const {
  auto* sizes = SampleSizes();
  if (!sizes) return kAtomMissing;
  count = sizes->SampleCount();
  return kAtomOK;
}

uint32_t SampleTableAtom::GetChunkOfSample(uint64_t sampleIndex, uint64_t& chunkOffset, uint64_t& offsetInChunk,
                                           uint32_t& size) const {
  auto* sizes = SampleSizes();
  auto* toChunk = SampleToChunk();
  auto* offsets = ChunkOffsets();
  if (!sizes || !toChunk || !offsets) return kAtomMissing;
  if (sampleIndex >= sizes->SampleCount()) return kAtomNotFound;
  uint64_t chunk = 0, first = 0;
  if (uint32_t status = toChunk->Locate(sampleIndex, offsets->offsets.size(), chunk, first)) return status;
  if (chunk >= offsets->offsets.size()) return kAtomNotFound;
  uint64_t within = 0;
  // With one size a multiplication is enough: size 100, first sample 30 and index 32 give 200.
  // Otherwise the cost grows with the sample's position in its chunk.
  if (sizes->ConstantSize()) {
    within = (sampleIndex - first) * sizes->ConstantSize();
  } else {
    for (uint64_t i = first; i < sampleIndex; ++i) {
      uint32_t s = 0;
      if (uint32_t status = sizes->SampleSize(i, s)) return status;
      within += s;
    }
  }
  if (uint32_t status = sizes->SampleSize(sampleIndex, size)) return status;
  chunkOffset = offsets->offsets[chunk];
  offsetInChunk = within;
  return kAtomOK;
}

// A chunk at 4096 whose first two samples take 100 and 150 bytes puts its third at 4346. If the
// sum would overflow, offset is left alone but size has already been set.
uint32_t SampleTableAtom::GetSampleRetrievalInformation(uint64_t sampleIndex, uint64_t& offset, uint32_t& size) const {
  uint64_t chunkOffset = 0, within = 0;
  if (uint32_t status = GetChunkOfSample(sampleIndex, chunkOffset, within, size)) return status;
  if (chunkOffset > UINT64_MAX - within) return kAtomUnsupported;
  offset = chunkOffset + within;
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
