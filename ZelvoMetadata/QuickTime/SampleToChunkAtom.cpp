/*
 * Maps a sample index to its chunk by walking runs of chunks that hold equally many samples, and
 * writes and reads those runs. A run stores only its first chunk, so where it ends follows from
 * the next run or, for the last, from the chunk count the caller passes.
 */
#include "ZelvoMetadata/QuickTime/SampleToChunkAtom.h"

namespace MovaraQuickTime64Atom {

// With runs {1, 3} and {3, 2} over 4 chunks, the first run covers samples 0 to 5. Sample 7 is then
// 1 into the second run: chunk 2, counted from zero, whose first sample is 6. The outputs are set
// only on success.
uint32_t SampleToChunkAtom::Locate(uint64_t sampleIndex, uint64_t chunkCount, uint64_t& chunk,
                                   uint64_t& firstSampleOfChunk) const {
  uint64_t samplesBefore = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // Chunk numbers start at 1; a 0 would wrap in the subtraction below.
    if (e.firstChunk == 0 || e.firstChunk > chunkCount) return kAtomNotFound;
    uint64_t first = e.firstChunk - 1;
    uint64_t end = i + 1 < entries.size() ? uint64_t{entries[i + 1].firstChunk} - 1 : chunkCount;
    // Runs out of order, or naming chunks the movie does not have, end the table.
    if (end < first) return kAtomNotFound;
    if (end > chunkCount) end = chunkCount;
    // An empty run holds no sample, and its zero would be a divisor below.
    if (e.samplesPerChunk == 0) continue;
    uint64_t runSamples = (end - first) * e.samplesPerChunk;
    if (sampleIndex < samplesBefore + runSamples) {
      uint64_t within = sampleIndex - samplesBefore;
      chunk = first + within / e.samplesPerChunk;
      firstSampleOfChunk = sampleIndex - within % e.samplesPerChunk;
      return kAtomOK;
    }
    samplesBefore += runSamples;
  }
  return kAtomNotFound;
}

void SampleToChunkAtom::WriteFields(ByteWriter& out) const {
  out.writeU32BE(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    out.writeU32BE(e.firstChunk);
    out.writeU32BE(e.samplesPerChunk);
    out.writeU32BE(e.sampleDescriptionIndex);
  }
}

uint32_t SampleToChunkAtom::ReadFields(ByteReader& in) {
  auto count = in.readU32BE();
  // Each entry is three 32-bit values, 12 bytes, and all must be present before the vector is
  // sized.
  if (!count || !in.canRead(uint64_t{*count} * 12)) return kAtomUnsupported;
  entries.resize(*count);
  for (auto& e : entries) {
    e.firstChunk = *in.readU32BE();
    e.samplesPerChunk = *in.readU32BE();
    e.sampleDescriptionIndex = *in.readU32BE();
  }
  return kAtomOK;
}

}  // namespace MovaraQuickTime64Atom
