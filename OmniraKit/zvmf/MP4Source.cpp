/*
 * Finds telemetry in an MP4 file by walking its atoms and serves it as numbered payloads with
 * sizes and times. OpenMP4Source goes down the container atoms while readLeaf fills the MP4Source
 * from the tables of a track matching the handler type and sample format; OpenMP4SourceUDTA looks
 * for a single "ZVMF" atom instead. The walk needs filePosition to keep step with the stdio
 * position, so it moves through readExact, skipTo and LongSeek. Afterwards the getters work from
 * the stored tables, and GetPayload alone goes back to the file.
 */
#include "OmniraKit/zvmf/MP4Source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "OmniraKit/zvmf/ZVMFBytes.h"
#include "OmniraKit/zvmf/ZVMFFourCC.h"

namespace {

// Atom types are read little-endian so that they compare directly with these keys, whereas sizes
// and table values are read big-endian.
constexpr uint32_t fourCC(const char (&s)[5]) { return ZVMF_MakeKey(s[0], s[1], s[2], s[3]); }

constexpr uint32_t kMinimumFileSize = 64;
constexpr uint32_t kMaximumDepth = 19;

// Truncation toward zero into 32 bits, saturating (NaN gives 0).
int32_t truncated32(double v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for values
  // outside the range of int32_t.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t saturated32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeDeleter>;

// Gives null for a zero count and for a byte size that would overflow size_t, so callers have one
// test for both. The elements are uninitialised.
template <typename T>
T* allocateArray(uint64_t count) {
  if (count == 0 || count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
  return static_cast<T*>(std::malloc(static_cast<size_t>(count) * sizeof(T)));
}

MP4Source* createSource(const char* path) {
  if (!path) return nullptr;
  struct stat info {};
  if (stat(path, &info) != 0 || info.st_size < kMinimumFileSize) return nullptr;
  auto* source = new (std::nothrow) MP4Source{};
  if (!source) return nullptr;
  source->fileSize = static_cast<uint64_t>(info.st_size);
  source->file = std::fopen(path, "rb");
  if (!source->file) {
    delete source;
    return nullptr;
  }
  return source;
}

// The position advances by what was really read, even when the read falls short.
bool readExact(MP4Source* s, void* out, uint64_t count) {
  const size_t got = std::fread(out, 1, static_cast<size_t>(count), s->file);
  s->filePosition += got;
  return got == count;
}

// The next `count` bytes of the file, or none (memory or file short).
Buffer readBody(MP4Source* s, uint64_t count) {
  // At least one byte is asked for because allocateArray gives null for zero, and an empty atom
  // would otherwise look like a failed read.
  Buffer body(allocateArray<uint8_t>(std::max<uint64_t>(count, 1)));
  if (!body || !readExact(s, body.get(), count)) return nullptr;
  return body;
}

void skipTo(MP4Source* s, uint64_t position) {
  if (position > s->filePosition) LongSeek(s, position - s->filePosition);
}

struct AtomHeader {
  uint32_t type = 0;
  uint64_t dataLength = 0;  // after the header bytes read
};

enum class HeaderResult { Ok, EndWalk, BadType };

// Reads an atom header at the file position: 8 bytes, and 8 more for a 64-bit size. With
// `checkTypes`, the first atom must be "ftyp" and every type a valid code; a file that is not a
// movie fails on its type whatever its size says.
HeaderResult readHeader(MP4Source* s, AtomHeader& header, bool checkTypes, bool first) {
  uint8_t raw[8];
  if (s->filePosition >= s->fileSize || !readExact(s, raw, 8)) return HeaderResult::EndWalk;
  const ZVMFBytes bytes(raw, 8);
  uint64_t size = *bytes.u32BEAt(0);
  header.type = *bytes.u32LEAt(4);
  if (checkTypes && ((first && header.type != fourCC("ftyp")) || !ZVMFValidFourCC(header.type)))
    return HeaderResult::BadType;
  uint64_t headerBytes = 8;
  if (size == 1) {
    uint8_t large[8];
    if (!readExact(s, large, 8)) return HeaderResult::EndWalk;
    size = *ZVMFBytes(large, 8).u64BEAt(0);
    headerBytes = 16;
  }
  // The size counts the header itself: 24 leaves 16 bytes of data after a plain header and 8 after
  // the 64-bit form. A size below the header's own, 0 included, ends the walk, since the
  // subtraction would wrap.
  if (size < headerBytes) return HeaderResult::EndWalk;
  header.dataLength = size - headerBytes;
  return HeaderResult::Ok;
}

// The open containers of a walk, by the file position where each ends.
class ContainerStack {
 public:
  bool full() const { return depth_ == kMaximumDepth; }
  void push(uint64_t end) { ends_[depth_++] = end; }
  // Closes every container with 8 bytes or less left, skipping what is left of it.
  void closeUsedUp(MP4Source* s) {
    // A remainder of 8 bytes or less can hold no atom with data. The loop goes on outward because
    // the end of an inner container can be the end of its parents too.
    while (depth_ > 0 && (s->filePosition >= ends_[depth_ - 1] ||
                          ends_[depth_ - 1] - s->filePosition <= 8)) {
      skipTo(s, ends_[depth_ - 1]);
      --depth_;
    }
  }

 private:
  uint64_t ends_[kMaximumDepth] = {};
  uint32_t depth_ = 0;
};

// A track's edit list as read; its offset is worked out after the walk, when the track's own
// media timescale is known wherever its "edts" stood.
struct TrackEdits {
  bool present = false;
  int64_t empty = 0;                    // durations of the empty edits, movie units
  std::optional<int32_t> firstMediaTime;  // the first entry's, when it is not empty
};

// What the telemetry walk knows between atoms.
struct TrackWalk {
  uint32_t handlerType = 0;
  uint32_t sampleFormat = 0;
  uint32_t currentType = 0;  // 0: none
  TrackEdits edits[MP4_TRACK_SLOTS];
  uint32_t timescales[MP4_TRACK_SLOTS] = {};  // each track's "mdhd"
  std::optional<uint32_t> telemetrySlot;     // the track whose tables were taken

  bool telemetry() const { return currentType != 0 && currentType == handlerType; }
};

void readMovieHeader(MP4Source* s, const ZVMFBytes& body) {
  const auto version = body.u8At(0);
  if (!version) return;
  // Version 1 has 64-bit creation and modification times.
  if (const auto timescale = body.u32BEAt(*version == 1 ? 20 : 12)) s->movieTimescale = *timescale;
}

void readMediaHeader(MP4Source* s, TrackWalk& walk, const ZVMFBytes& body) {
  const auto version = body.u8At(0);
  if (!version) return;
  const bool large = *version == 1;
  // 24 and 36 bytes are the full lengths of the two header versions, so a header cut short changes
  // nothing and the timescale read below has its bytes.
  if (!body.fits(0, large ? 36 : 24)) return;
  s->trackTimescale = *body.u32BEAt(large ? 20 : 12);
  walk.timescales[s->trackIndex] = s->trackTimescale;
}

void readHandler(TrackWalk& walk, const ZVMFBytes& body) {
  const auto subtype = body.u32LEAt(8);
  // Data-reference handlers inside a track keep the track's own type.
  if (subtype && *subtype != fourCC("url ") && *subtype != fourCC("alis")) walk.currentType = *subtype;
}

void readEditList(MP4Source* s, TrackWalk& walk, const ZVMFBytes& edts) {
  const auto childSize = edts.u32BEAt(0);
  const auto childType = edts.u32LEAt(4);
  if (!childSize || !childType || *childType != fourCC("elst") || *childSize < 8) return;
  // The child's size includes its own 8 header bytes and is cut to what the "edts" body holds. The
  // type read at byte 4 proves that the body has at least 8 bytes, so that subtraction cannot
  // wrap.
  const auto elst = edts.bytesAt(8, std::min<uint64_t>(*childSize - 8, edts.size() - 8));
  if (!elst) return;
  const ZVMFBytes body(*elst);
  const auto version = body.u8At(0);
  const auto count = body.u32BEAt(4);
  // Only version 0, with its 12-byte entries, is taken. The count is widened to 64 bits so that
  // the product cannot wrap.
  if (!version || *version != 0 || !count || !body.fits(8, uint64_t{*count} * 12)) return;
  TrackEdits& edits = walk.edits[s->trackIndex];
  edits.present = true;
  for (uint32_t i = 0; i < *count; ++i) {
    const uint32_t duration = *body.u32BEAt(8 + uint64_t{i} * 12);
    const auto mediaTime = static_cast<int32_t>(*body.u32BEAt(12 + uint64_t{i} * 12));
    if (mediaTime == -1) {
      edits.empty += duration;  // an empty edit delays the track
    } else if (i == 0) {
      edits.firstMediaTime = mediaTime;
    }
  }
}

// Each track's edit offset in movie units: its empty edits, less the media time where its first
// edit starts; the telemetry track's becomes the telemetry offset.
void finishEditOffsets(MP4Source* s, const TrackWalk& walk) {
  for (uint32_t slot = 0; slot < MP4_TRACK_SLOTS; ++slot) {
    const TrackEdits& edits = walk.edits[slot];
    if (!edits.present) continue;
    // With a movie timescale of 1000, a track timescale of 30000 and a first media time of 15000,
    // the edit takes off 1000 * 0.5 = 500, giving -500 if there are no empty edits. Without a
    // track timescale only the empty edits count.
    int64_t offset = edits.empty;
    if (edits.firstMediaTime && walk.timescales[slot] != 0)
      offset -= truncated32(s->movieTimescale *
                            (static_cast<double>(*edits.firstMediaTime) / walk.timescales[slot]));
    s->trackEditOffsets[slot] = static_cast<int32_t>(offset);
  }
  if (walk.telemetrySlot) s->telemetryEditOffset = s->trackEditOffsets[*walk.telemetrySlot];
}

// Entries are pairs of sample count and delta. A video table gives the frame count and rate,
// another one the telemetry's length and payload duration. The track's "mdhd" must come first,
// since trackTimescale is used here.
void readTimeToSample(MP4Source* s, const TrackWalk& walk, const ZVMFBytes& body) {
  const auto count = body.u32BEAt(4);
  if (!count || !body.fits(8, uint64_t{*count} * 8)) return;
  auto entry = [&](uint32_t i, uint64_t field) { return *body.u32BEAt(8 + uint64_t{i} * 8 + field); };
  if (walk.currentType == fourCC("vide")) {
    uint64_t frames = 0;
    for (uint32_t i = 0; i < *count; ++i) {
      frames += entry(i, 0);
      // The rate comes from the first entry alone, while videoTimescale is still 0: a timescale of
      // 30000 with a delta of 1001 makes about 29.97 frames a second.
      if (i == 0 && s->videoTimescale == 0) {
        s->videoTimescale = s->trackTimescale;
        s->videoFrameDuration = entry(0, 4);
      }
    }
    if (*count > 0) s->videoFrameCount = static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX));
    return;
  }
  // Without a timescale the telemetry's times stay unknown.
  if (s->trackTimescale == 0) return;
  s->telemetryTimescale = s->trackTimescale;
  uint64_t samples = 0;
  // payloadDuration is the mean delta so far, renewed only at entries that qualify, so a lone
  // short sample at the end does not pull it down. With a timescale of 1000 and entries (10, 1000)
  // and (1, 500), the first gives 10000 / 10 = 1000 ticks and the second leaves that alone, while
  // telemetrySeconds reaches 10.5 from 0.
  for (uint32_t i = 0; i < *count; ++i) {
    const uint32_t sampleCount = entry(i, 0);
    const uint32_t delta = entry(i, 4);
    s->telemetrySeconds += static_cast<double>(delta) * sampleCount / s->telemetryTimescale;
    samples += sampleCount;
    // A table of one entry for one payload still times it: that entry's delta.
    if ((sampleCount >= 2 || i + 2 == *count || *count == 1) && samples > 0)
      s->payloadDuration = s->telemetrySeconds * s->telemetryTimescale / static_cast<double>(samples);
  }
}

// false: the open fails.
bool readSampleToChunk(MP4Source* s, const ZVMFBytes& body) {
  const auto count = body.u32BEAt(4);
  if (!count || !body.fits(8, uint64_t{*count} * 12)) return true;
  if (*count == 0) return false;
  std::free(s->chunkMap);
  s->chunkMapCount = 0;
  s->chunkMap = allocateArray<MP4SampleToChunk>(*count);
  if (!s->chunkMap) return true;
  for (uint32_t i = 0; i < *count; ++i) {
    const uint64_t at = 8 + uint64_t{i} * 12;
    s->chunkMap[i] = {*body.u32BEAt(at), *body.u32BEAt(at + 4), *body.u32BEAt(at + 8)};
  }
  s->chunkMapCount = *count;
  return true;
}

bool readSampleSizes(MP4Source* s, const ZVMFBytes& body) {
  const auto constant = body.u32BEAt(4);
  const auto count = body.u32BEAt(8);
  if (!constant || !count) return true;
  // Sizes are either listed one by one or given as one nonzero constant in a body of exactly 12
  // bytes. A body of neither kind is passed over, while an accepted table of no samples fails the
  // open.
  const bool listed = body.fits(12, uint64_t{*count} * 4);
  const bool constantOnly = body.size() == 12 && *constant != 0;
  if (!listed && !constantOnly) return true;
  if (*count == 0) return false;
  // One size for every sample: the samples must fit in the file, or the count is not true and
  // would only make the index allocate without bound.
  if (!listed && uint64_t{*count} * *constant > s->fileSize) return true;
  std::free(s->sampleSizes);
  s->sampleCount = 0;
  s->sampleSizes = allocateArray<uint32_t>(*count);
  if (!s->sampleSizes) return true;
  for (uint32_t i = 0; i < *count; ++i)
    s->sampleSizes[i] = *constant != 0 ? *constant : *body.u32BEAt(12 + uint64_t{i} * 4);
  s->sampleCount = *count;
  return true;
}

// Payload offsets from the chunk offsets: one payload per chunk, or the samples laid out through
// the sample-to-chunk map, each following the one before inside its chunk.
void buildPayloadOffsets(MP4Source* s, const uint64_t* chunks, uint32_t chunkCount) {
  std::free(s->payloadOffsets);
  s->payloadOffsets = nullptr;
  s->payloadCount = 0;
  // One payload per chunk is a plain copy. The other branch needs "stsz" to have been read: until
  // then sampleCount is 0, allocateArray gives null and no offsets are kept.
  if (!s->chunkMap || chunkCount == s->sampleCount) {
    s->payloadOffsets = allocateArray<uint64_t>(chunkCount);
    if (s->payloadOffsets) {
      std::memcpy(s->payloadOffsets, chunks, sizeof(uint64_t) * chunkCount);
      s->payloadCount = chunkCount;
    }
  } else if ((s->payloadOffsets = allocateArray<uint64_t>(s->sampleCount))) {
    s->payloadCount = s->sampleCount;
    uint32_t chunk = 0;
    uint32_t entry = 0;
    uint64_t inChunk = 1;
    // With two samples per chunk, chunks at 1000 and 5000 and sizes 100, 200, 50 and 60, the
    // offsets come out as 1000, 1100, 5000 and 5050.
    s->payloadOffsets[0] = chunks[0];
    for (uint32_t j = 1; j < s->sampleCount; ++j) {
      const uint64_t following = s->payloadOffsets[j - 1] + s->sampleSizes[j - 1];
      if (inChunk < s->chunkMap[entry].samplesPerChunk) {
        s->payloadOffsets[j] = following;
        ++inChunk;
        continue;
      }
      ++chunk;
      if (chunk >= chunkCount) {
        // The chunks are used up: the rest follow directly.
        s->payloadOffsets[j] = following;
        continue;
      }
      // firstChunk counts from 1 and chunk from 0, hence the + 1 on chunk. One step per chunk is
      // enough as long as the map lists its chunks in rising order.
      if (entry + 1 < s->chunkMapCount && s->chunkMap[entry + 1].firstChunk == chunk + 1) ++entry;
      s->payloadOffsets[j] = chunks[chunk];
      inChunk = 1;
    }
  }
  // The map describes one track, so it is dropped once used and cannot be applied to a later
  // track's chunks.
  std::free(s->chunkMap);
  s->chunkMap = nullptr;
  s->chunkMapCount = 0;
}

bool readChunkOffsets(MP4Source* s, TrackWalk& walk, const ZVMFBytes& body, bool large) {
  const auto count = body.u32BEAt(4);
  if (!count) return true;
  if (large && *count == 0) return false;
  if (!body.fits(8, uint64_t{*count} * (large ? 8 : 4))) return true;
  if (*count == 0) return false;
  std::unique_ptr<uint64_t[], FreeDeleter> chunks(allocateArray<uint64_t>(*count));
  if (!chunks) return true;
  for (uint32_t i = 0; i < *count; ++i)
    chunks[i] = large ? *body.u64BEAt(8 + uint64_t{i} * 8) : *body.u32BEAt(8 + uint64_t{i} * 4);
  buildPayloadOffsets(s, chunks.get(), *count);
  walk.telemetrySlot = s->trackIndex;
  return true;
}

bool isTelemetryContainer(uint32_t type) {
  for (const uint32_t c : {fourCC("moov"), fourCC("trak"), fourCC("mdia"), fourCC("minf"),
                           fourCC("dinf"), fourCC("stbl"), fourCC("gmin")})
    if (type == c) return true;
  return false;
}

// Handles one leaf atom of the telemetry walk, its header read; false: the open fails.
bool readLeaf(MP4Source* s, TrackWalk& walk, const AtomHeader& atom) {
  // What is wanted depends on earlier atoms: "hdlr" sets currentType, "stsd" can clear it, and the
  // sample tables count only while it matches handlerType. The "stts" of a video track is taken as
  // well, for the frame rate.
  const uint32_t t = atom.type;
  const bool wanted = t == fourCC("mvhd") || t == fourCC("mdhd") || t == fourCC("hdlr") ||
                      t == fourCC("edts") ||
                      (t == fourCC("stts") && (walk.telemetry() || walk.currentType == fourCC("vide"))) ||
                      (walk.telemetry() && (t == fourCC("stsd") || t == fourCC("stsc") ||
                                            t == fourCC("stsz") || t == fourCC("stco") ||
                                            t == fourCC("co64")));
  if (!wanted) return true;
  const Buffer data = readBody(s, atom.dataLength);
  // A body that cannot be read does not fail the open here; the check for sizes and offsets after
  // the walk decides.
  if (!data) return true;
  const ZVMFBytes body(data.get(), static_cast<size_t>(atom.dataLength));
  if (t == fourCC("mvhd")) {
    readMovieHeader(s, body);
  } else if (t == fourCC("mdhd")) {
    readMediaHeader(s, walk, body);
  } else if (t == fourCC("hdlr")) {
    readHandler(walk, body);
  } else if (t == fourCC("edts")) {
    readEditList(s, walk, body);
  } else if (t == fourCC("stsd")) {
    const auto format = body.u32LEAt(12);
    // Another sample format disowns the track: with currentType at 0 its remaining tables are
    // passed over until a "hdlr" sets a type again.
    if (format && *format != walk.sampleFormat) walk.currentType = 0;
  } else if (t == fourCC("stts")) {
    readTimeToSample(s, walk, body);
  } else if (t == fourCC("stsc")) {
    return readSampleToChunk(s, body);
  } else if (t == fourCC("stsz")) {
    return readSampleSizes(s, body);
  } else {
    return readChunkOffsets(s, walk, body, t == fourCC("co64"));
  }
  return true;
}

}  // namespace

// Returns null unless the walk found both sample sizes and payload offsets; otherwise the caller
// owns the source and ends it with CloseSource.
MP4Source* OpenMP4Source(const char* path, uint32_t handlerType, uint32_t sampleFormat) {
  MP4Source* s = createSource(path);
  if (!s) return nullptr;
  TrackWalk walk;
  walk.handlerType = handlerType;
  walk.sampleFormat = sampleFormat;
  ContainerStack containers;
  bool first = true;
  for (;;) {
    // Used-up containers must be closed before the next header is read, or their trailing bytes
    // would be taken for an atom.
    containers.closeUsedUp(s);
    AtomHeader atom;
    const HeaderResult header = readHeader(s, atom, true, first);
    first = false;
    if (header == HeaderResult::BadType) {
      CloseSource(s);
      return nullptr;
    }
    if (header == HeaderResult::EndWalk) break;
    if (atom.dataLength > s->fileSize - s->filePosition) {
      CloseSource(s);
      return nullptr;
    }
    const uint64_t end = s->filePosition + atom.dataLength;
    if (isTelemetryContainer(atom.type)) {
      // Nesting beyond the stack stops the walk but keeps the tables read so far.
      if (containers.full()) break;
      if (atom.type == fourCC("trak")) s->trackIndex = std::min<uint32_t>(s->trackIndex + 1, 15);
      containers.push(end);
      continue;
    }
    if (!readLeaf(s, walk, atom)) {
      CloseSource(s);
      return nullptr;
    }
    skipTo(s, end);
  }
  if (!s->sampleSizes || !s->payloadOffsets) {
    CloseSource(s);
    return nullptr;
  }
  finishEditOffsets(s, walk);
  return s;
}

// Unlike OpenMP4Source, this returns a source even when no "ZVMF" atom turns up, so the caller
// must look at GetNumberPayloads and still close it.
MP4Source* OpenMP4SourceUDTA(const char* path) {
  MP4Source* s = createSource(path);
  if (!s) return nullptr;
  ContainerStack containers;
  for (;;) {
    containers.closeUsedUp(s);
    AtomHeader atom;
    if (readHeader(s, atom, false, false) != HeaderResult::Ok) break;
    if (atom.dataLength > s->fileSize - s->filePosition) break;
    const uint64_t end = s->filePosition + atom.dataLength;
    if (atom.type == fourCC("ZVMF")) {
      if (atom.dataLength > UINT32_MAX) break;
      s->sampleSizes = allocateArray<uint32_t>(1);
      s->payloadOffsets = allocateArray<uint64_t>(1);
      if (s->sampleSizes && s->payloadOffsets) {
        s->sampleSizes[0] = static_cast<uint32_t>(atom.dataLength);
        s->payloadOffsets[0] = s->filePosition;
        s->payloadCount = s->sampleCount = 1;
        s->telemetrySeconds = 1;
      }
      break;
    }
    // Everything else is passed over whole, user-data items whose codes are not letters included.
    if (atom.type == fourCC("moov") || atom.type == fourCC("udta")) {
      if (containers.full()) break;
      containers.push(end);
      continue;
    }
    skipTo(s, end);
  }
  return s;
}

// Accepts null. Buffers returned by GetPayload are not the source's own and need FreePayload.
void CloseSource(MP4Source* source) {
  if (!source) return;
  if (source->file) std::fclose(source->file);
  std::free(source->sampleSizes);
  std::free(source->payloadOffsets);
  std::free(source->chunkMap);
  delete source;
}

uint32_t GetNumberPayloads(const MP4Source* source) { return source ? source->payloadCount : 0; }

uint32_t GetPayloadSize(const MP4Source* source, uint32_t index) {
  if (!source || !source->sampleSizes || index >= source->sampleCount) return 0;
  return source->sampleSizes[index];
}

// Takes over the buffer passed in, which must be null or come from an earlier call. It is resized
// on success and freed on every failure, so the caller must go on with the returned pointer alone.
uint32_t* GetPayload(MP4Source* source, uint32_t* buffer, uint32_t index) {
  if (!source || !source->file || !source->sampleSizes || !source->payloadOffsets ||
      index >= source->payloadCount || index >= source->sampleCount) {
    FreePayload(buffer);
    return nullptr;
  }
  const uint32_t size = source->sampleSizes[index];
  const uint64_t offset = source->payloadOffsets[index];
  // Testing the offset first lets the size be compared by subtraction, where offset + size could
  // wrap.
  if (size == 0 || offset > source->fileSize || size > source->fileSize - offset) {
    FreePayload(buffer);
    return nullptr;
  }
  auto* grown = static_cast<uint32_t*>(std::realloc(buffer, size));
  if (!grown) {
    FreePayload(buffer);
    return nullptr;
  }
  if (fseeko(source->file, static_cast<off_t>(offset), SEEK_SET) != 0) {
    FreePayload(grown);
    return nullptr;
  }
  // The seek is absolute and bypasses LongSeek, so the position is set by hand before readExact
  // adds to it.
  source->filePosition = offset;
  if (!readExact(source, grown, size)) {
    FreePayload(grown);
    return nullptr;
  }
  return grown;
}

void FreePayload(uint32_t* buffer) { std::free(buffer); }

// Counts from the current position. A jump that reaches the end, or fails, just sets filePosition
// to fileSize, which makes the next readHeader end the walk.
void LongSeek(MP4Source* source, uint64_t count) {
  if (!source || count == 0) return;
  if (source->filePosition < source->fileSize && count < source->fileSize - source->filePosition &&
      fseeko(source->file, static_cast<off_t>(count), SEEK_CUR) == 0) {
    source->filePosition += count;
  } else {
    source->filePosition = source->fileSize;
  }
}

float GetDuration(const MP4Source* source) {
  return source ? static_cast<float>(source->telemetrySeconds) : 0.0f;
}

uint32_t GetVideoFrameRateAndCount(const MP4Source* source, uint32_t* numerator,
                                   uint32_t* denominator) {
  if (!source || !numerator || !denominator || source->videoFrameCount == 0) return 0;
  *numerator = source->videoTimescale;
  *denominator = source->videoFrameDuration;
  return source->videoFrameCount;
}

namespace {

// Both values come from the telemetry's "stts". When either is 0 the time getters return 1 and
// leave their outputs untouched.
bool timesKnown(const MP4Source* s) {
  return s && s->payloadOffsets && s->payloadDuration != 0 && s->telemetryTimescale != 0;
}

}  // namespace

uint32_t GetPayloadTime(const MP4Source* source, uint32_t index, double* start, double* end) {
  if (!timesKnown(source) || !start || !end) return 1;
  const double scale = source->telemetryTimescale;
  // Without a movie timescale there is no edit offset to apply.
  const double edit =
      source->movieTimescale ? static_cast<double>(source->telemetryEditOffset) / source->movieTimescale : 0;
  *start = source->payloadDuration * index / scale + edit;
  *end = std::min(source->payloadDuration * (index + 1.0) / scale, source->telemetrySeconds) + edit;
  return 0;
}

uint32_t GetPayloadRationalTime(const MP4Source* source, uint32_t index, int32_t* start,
                                int32_t* end, int32_t* denominator) {
  if (!timesKnown(source) || !start || !end || !denominator) return 1;
  const double scale = source->telemetryTimescale;
  // The edit offset is in movie units and is turned into telemetry ticks: -500 at 1000 becomes
  // -15000 at a telemetry timescale of 30000. The sums below are made in 64 bits and saturated
  // afterwards, so they cannot overflow.
  const int64_t edit =
      source->movieTimescale
          ? truncated32(scale * source->telemetryEditOffset / source->movieTimescale)
          : 0;
  const int64_t first = truncated32(index * source->payloadDuration);
  const int64_t last = std::min(truncated32((index + 1.0) * source->payloadDuration),
                                truncated32(scale * source->telemetrySeconds));
  *start = saturated32(first + edit);
  *end = saturated32(last + edit);
  *denominator = saturated32(source->telemetryTimescale);
  return 0;
}

// Without a movie timescale the offset has no unit, so this returns 1 and leaves the output
// untouched.
uint32_t GetEditListOffset(const MP4Source* source, double* seconds) {
  if (!source || !seconds || source->movieTimescale == 0) return 1;
  *seconds = static_cast<double>(source->telemetryEditOffset) / source->movieTimescale;
  return 0;
}

// Gives the same offset as an unreduced fraction, such as -500 over 1000.
uint32_t GetEditListOffsetRationalTime(const MP4Source* source, int32_t* numerator,
                                       int32_t* denominator) {
  if (!source || !numerator || !denominator || source->movieTimescale == 0) return 1;
  *numerator = source->telemetryEditOffset;
  *denominator = saturated32(source->movieTimescale);
  return 0;
}
