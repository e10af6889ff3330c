/*
 * Answers questions about a movie from its parsed 'moov' tree: where a sample lies, what the time
 * code reads, whose camera made the file. Each Open ends in Parse, which fills movieAtom_ and the
 * atom's offset and size, so the queries need a successful Open first. A sample read looks up a
 * byte range in the tree, starts the read through ReadRange and, in the variants without Async,
 * waits for the bytes. Errors from those lookups and from the file reader pass through ReadSide,
 * which adds the reading-side mark.
 */
#include "zelvo-lib-quicktime64/QuickTimeReader.h"

#include <cstring>

#include "platform/foundation/ByteReader.h"
#include "ZelvoMetadata/IO/FileBuffer.h"

using namespace MovaraQuickTime64Atom;
using platform::ByteReader;

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::Open(const std::string& path) {
  // This buffer ends with the call; a caller who wants the movie atom's bytes afterwards passes a
  // buffer to the other overload.
  FileBuffer buffer;
  return Open(path, buffer);
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::Open(const std::string& path, GenericBuffer& buffer) {
  if (uint32_t status = fileReader_.Open(path)) return ReadSide(status);
  return Parse(buffer);
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::Open(FileIO* file) {
  if (uint32_t status = fileReader_.Open(file)) return ReadSide(status);
  FileBuffer buffer;
  return Parse(buffer);
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::Parse(GenericBuffer& buffer) {
  uint64_t offset = 0, size = 0;
  // The cause is dropped here: a read error and a file without a 'moov' both come back as
  // kAtomNotFound, without the reading-side mark.
  if (FindMoovAtom(&offset, &size)) return kAtomNotFound;
  if (uint32_t status = ReadMovieAtom(fileReader_, buffer, offset, size)) return status;
  // Set only once the tree is built, so a failed Parse does not change them. GetOffsetToTagoraTags
  // adds positions inside the atom to this offset.
  moovOffset_ = offset;
  moovSize_ = size;
  return kAtomOK;
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::ReadAtomSizeAndType(uint64_t offset, uint64_t* size, uint32_t* type, uint64_t* next) {
  return QuickTimeFile::ReadAtomSizeAndType(fileReader_, offset, size, type, next);
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::FindMoovAtom(uint64_t* offset, uint64_t* size) {
  return QuickTimeFile::FindMoovAtom(fileReader_, offset, size);
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::ReadRange(uint64_t offset, uint32_t size, GenericBuffer& buffer) {
  // This only starts the read. The bytes may be relied on after fileReader_.Wait has returned 0
  // for the same buffer.
  if (uint32_t status = fileReader_.Read(buffer, offset, size)) return ReadSide(status);
  return kAtomOK;
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::GetVideoTimeCode(QuickTime64TimeCodeRecord* record, bool bigEndian) {
  if (!record) return kAtomBadArgument;
  // Cleared before the first lookup, so a failure further down does not leave an earlier time code
  // in the record.
  record->Clear();
  uint32_t frameDuration = 0, timeScale = 0, unused = 0, sampleSize = 0;
  uint8_t fps = 0;
  char reelName[1024];
  uint64_t chunkOffset = 0, offsetInChunk = 0;
  // The first lookup supplies the rate and reel name, the second the place of the sample that
  // holds the frame number.
  if (uint32_t status = movieAtom_.GetVideoTimeCodeCalculationInformation(&frameDuration, &timeScale, &fps, reelName, sizeof reelName))
    return ReadSide(status);
  if (uint32_t status = movieAtom_.GetVideoTimeCodeRetrievalInformation(&chunkOffset, &unused, &offsetInChunk, &sampleSize))
    return ReadSide(status);
  FileBuffer sample;
  if (uint32_t status = ReadRange(chunkOffset + offsetInChunk, sampleSize, sample)) return status;
  if (uint32_t status = fileReader_.Wait(sample)) return ReadSide(status);
  // The frame number takes four bytes; a shorter sample is refused before the indexing below.
  if (sample.availableLength() < 4) return kAtomWrongState | kReadSide;
  const uint8_t* b = sample.bytes().data();
  // Each byte is widened to uint32_t before it is shifted, since a byte of 0x80 or more shifted by
  // 24 would overflow a signed int. The bytes 00 00 07 08 read big-endian give 1800.
  uint32_t n = bigEndian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                         : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
  // Without a frame rate the frame number can't be split into a time.
  if (fps == 0) return kAtomUnsupported | kReadSide;
  // A drop-frame count skips two frame numbers a minute for every 30 frames a second, except in
  // every tenth minute: put them back so the number splits like any other. Rates that are no
  // multiple of 30 have no drop-frame form.
  const bool dropFrame = movieAtom_.IsVideoTimeCodeDropFrame() && fps % 30 == 0;
  if (dropFrame) {
    // At 30 frames a second this gives 2 dropped numbers, 1798 frames in a dropping minute and
    // 17982 in ten minutes; at 60 it gives 4, 3596 and 35964.
    const uint32_t drop = fps / 15, framesPerMinute = uint32_t{fps} * 60 - drop, framesPerTen = uint32_t{fps} * 600 - drop * 9;
    const uint32_t tens = n / framesPerTen, within = n % framesPerTen;
    // The first minute of each ten keeps all its numbers, hence the subtraction of drop before
    // dividing, and the within > drop test keeps that subtraction from wrapping. At 30 frames a
    // second, frame 1799 stays 1799 (00:00:59, frame 29), 1800 becomes 1802 (00:01:00, frame 2),
    // and 17982 becomes 18000, exactly ten minutes.
    const uint64_t restored = uint64_t{n} + uint64_t{drop} * 9 * tens + (within > drop ? uint64_t{drop} * ((within - drop) / framesPerMinute) : 0);
    // The sum is made in 64 bits so that a count too large for the 32-bit split is refused instead
    // of wrapping.
    if (restored > UINT32_MAX) return kAtomUnsupported | kReadSide;
    n = static_cast<uint32_t>(restored);
  }
  // With 1802 at 30 frames a second, perMinute is 1800, so the split gives minute 1, second 0,
  // frame 2.
  uint32_t perHour = uint32_t{fps} * 3600, perMinute = uint32_t{fps} * 60;
  uint32_t hours = n / perHour;
  uint32_t rest = n % perHour;
  uint32_t minutes = rest / perMinute;
  rest %= perMinute;
  uint32_t seconds = rest / fps;
  uint32_t frames = rest % fps;
  // The drop-frame flag follows the local decision, not the track's own flag: a track marked
  // drop-frame at 25 frames a second is reported without it, as its number was not adjusted.
  record->Set(static_cast<uint8_t>(hours), static_cast<uint8_t>(minutes), static_cast<uint8_t>(seconds),
              static_cast<uint8_t>(frames), reelName, dropFrame ? QuickTime64TimeCodeRecord::kDropFrame : 0, fps);
  return kAtomOK;
}

// Turns the sample index into a byte range through the tree and starts reading it. The caller must
// keep the buffer and wait on GetFileReader() before using the bytes; the audio and telemetry
// versions work the same way.
template <class FileReader>
uint32_t QuickTimeReader<FileReader>::ReadVideoSampleAtSampleIndexAsync(uint64_t sampleIndex, GenericBuffer& buffer,
                                                                        uint32_t videoIndex) {
  uint64_t offset = 0;
  uint32_t size = 0;
  if (uint32_t status = movieAtom_.GetVideoSampleRetrievalInformationFromSampleIndex(sampleIndex, videoIndex, &offset, &size))
    return ReadSide(status);
  return ReadRange(offset, size, buffer);
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::ReadAudioSampleAtSampleIndexAsync(uint32_t soundIndex, uint64_t sampleIndex,
                                                                        GenericBuffer& buffer) {
  uint64_t offset = 0;
  uint32_t size = 0;
  if (uint32_t status = movieAtom_.GetAudioSampleRetrievalInformationFromSampleIndex(soundIndex, sampleIndex, &offset, &size))
    return ReadSide(status);
  return ReadRange(offset, size, buffer);
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::ReadZelvoMetadataSampleAtSampleIndexAsync(uint32_t telemetryIndex, uint64_t sampleIndex,
                                                                                GenericBuffer& buffer) {
  uint64_t offset = 0;
  uint32_t size = 0;
  if (uint32_t status =
          movieAtom_.GetZelvoMetadataSampleRetrievalInformationFromSampleIndex(telemetryIndex, sampleIndex, &offset, &size))
    return ReadSide(status);
  return ReadRange(offset, size, buffer);
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::ReadVideoSampleAtSampleIndex(uint64_t sampleIndex, GenericBuffer& buffer, uint32_t videoIndex) {
  if (uint32_t status = ReadVideoSampleAtSampleIndexAsync(sampleIndex, buffer, videoIndex)) return status;
  // ReadSide is applied to success too, so this relies on it leaving 0 as 0.
  return ReadSide(fileReader_.Wait(buffer));
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::ReadAudioSampleAtSampleIndex(uint32_t soundIndex, uint64_t sampleIndex, GenericBuffer& buffer) {
  if (uint32_t status = ReadAudioSampleAtSampleIndexAsync(soundIndex, sampleIndex, buffer)) return status;
  return ReadSide(fileReader_.Wait(buffer));
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::ReadZelvoMetadataSampleAtSampleIndex(uint32_t telemetryIndex, uint64_t sampleIndex,
                                                                           GenericBuffer& buffer) {
  if (uint32_t status = ReadZelvoMetadataSampleAtSampleIndexAsync(telemetryIndex, sampleIndex, buffer)) return status;
  return ReadSide(fileReader_.Wait(buffer));
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::GetVideoHandlerReferenceComponentName(std::string* name, uint32_t videoIndex) {
  if (!name) return kAtomBadArgument;
  char buffer[64];
  if (uint32_t status = movieAtom_.GetVideoHandlerReferenceComponentName(buffer, sizeof buffer, videoIndex))
    return ReadSide(status);
  // Past the Pascal length byte; the buffer is NUL-terminated.
  *name = buffer[0] ? std::string(buffer + 1) : std::string();
  return kAtomOK;
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::GetAudioFormat(uint32_t soundIndex, uint32_t* format, bool* bigEndian) {
  uint32_t dataFormat = 0, endianness = 0;
  // Both lookups finish before either output is written, so a failure leaves the caller's values
  // alone. Either pointer may be null when that answer is not wanted.
  if (uint32_t status = movieAtom_.GetAudioDataFormat(&dataFormat, soundIndex)) return ReadSide(status);
  if (uint32_t status = movieAtom_.GetAudioEndian(&endianness, soundIndex)) return ReadSide(status);
  if (format) *format = dataFormat;
  if (bigEndian) *bigEndian = endianness == 2;
  return kAtomOK;
}

namespace {

// The encoding tool ('©too') of an item list ('meta' payload: 'hdlr' of type 'mdir', then 'ilst')
// is the maker's name. Every read is checked against the payload's length.
bool EncodingToolIsZelvo(std::span<const uint8_t> meta) {
  ByteReader in(meta);
  // Reads four bytes at an absolute offset with a fresh reader, or gives nullopt when they are not
  // there. A nullopt never equals a four-character code, so the comparisons below need no length
  // check of their own.
  auto at = [&](uint64_t offset) -> std::optional<uint32_t> {
    ByteReader probe(meta);
    if (!probe.skip(offset)) return std::nullopt;
    return probe.readU32BE();
  };
  // The payload opens with four bytes of version and flags and the four-byte size of 'hdlr', which
  // puts that type at 8 and the handler type 12 bytes further on, at 20.
  if (at(8) != MakeFourCC("hdlr") || at(20) != MakeFourCC("mdir")) return false;
  // The handler's name varies in length, so the list is searched for byte by byte. Only the first
  // 'ilst' found counts, as each path after a match returns.
  for (uint64_t p = 32; p + 4 <= meta.size(); ++p) {
    if (at(p) != MakeFourCC("ilst")) continue;
    // The list's size field sits in front of its type.
    auto listSize = at(p - 4);
    if (!listSize || *listSize < 8) return false;
    // The end is cut to the payload, so an overstated list size cannot lead the walk outside it.
    uint64_t end = std::min<uint64_t>(p - 4 + *listSize, meta.size());
    for (uint64_t item = p + 4; item + 8 <= end;) {
      auto itemSize = at(item);
      auto itemType = at(item + 4);
      // A size below 8 could not cover the item's own header, and a size of 0 would keep the loop
      // on the same item for good.
      if (!itemSize || !itemType || *itemSize < 8) return false;
      uint64_t itemEnd = std::min<uint64_t>(item + *itemSize, end);
      if (*itemType == MakeFourCC("\xA9too")) {
        for (uint64_t child = item + 8; child + 16 <= itemEnd;) {
          auto childSize = at(child);
          auto childType = at(child + 4);
          auto indicator = at(child + 8);
          if (!childSize || !childType || !indicator || *childSize < 8) return false;
          // The low 24 bits of the indicator are 1 for UTF-8 text. Text starts after 16 bytes of
          // size, type, indicator and locale, so a 'data' atom of size 21 holds five characters,
          // just enough for "Zelvo".
          if (*childType == MakeFourCC("data") && (*indicator & 0xFFFFFF) == 1 && *childSize >= 16 &&
              child + *childSize <= itemEnd) {
            std::string text(reinterpret_cast<const char*>(meta.data() + child + 16), *childSize - 16);
            // Cuts the text at its first NUL, so a zero-padded name still matches. The comparison
            // is for equality, stricter than the substring search on the handler name.
            text = text.c_str();  // made zero-terminated
            return text == kZelvoString;
          }
          child += *childSize;
        }
        return false;
      }
      item += *itemSize;
    }
    return false;
  }
  return false;
}

}  // namespace

// Tries the clues in turn and stops at the first that speaks for the maker: handler name, firmware
// atom, encoding tool. A file that has none of them is still a success, with *supported left
// false.
template <class FileReader>
uint32_t QuickTimeReader<FileReader>::IsSupportedZelvoSourceFile(bool* supported) {
  if (!supported) return kAtomNotFound | kReadSide;
  *supported = false;
  char buffer[64];
  if (uint32_t status = movieAtom_.GetVideoHandlerReferenceComponentName(buffer, sizeof buffer, 0)) return ReadSide(status);
  // An empty handler name is reported as an error, not as an unsupported file.
  if (buffer[0] == 0) return kAtomWrongMedia | kReadSide;
  // Searching for a substring lets the Pascal length byte stay in front, and strnlen bounds the
  // view even if the buffer were full.
  if (std::string_view(buffer, strnlen(buffer, sizeof buffer)).find(kZelvoString) != std::string_view::npos) {
    *supported = true;
    return kAtomOK;
  }
  UserDataAtom* udta = movieAtom_.UserData();
  if (!udta) return kAtomOK;
  if (auto* firmware = udta->FirmwareAtom(); firmware && !firmware->Payload().empty() && firmware->Payload()[0] != 0) {
    *supported = true;
    return kAtomOK;
  }
  if (auto* meta = udta->UnparsedChild(MakeFourCC("meta"))) *supported = EncodingToolIsZelvo(meta->Payload());
  return kAtomOK;
}

template <class FileReader>
uint32_t QuickTimeReader<FileReader>::GetOffsetToTagoraTags(uint64_t* countOffset, uint64_t* tagsOffset) {
  UserDataAtom* udta = movieAtom_.UserData();
  ZelvoTagoraTagAtom* tags = udta ? udta->TagoraTagAtom() : nullptr;
  if (!tags) return kAtomNotApplicable | kReadSide;
  // A position of 0 is treated as unknown, since adding it would point at the start of the movie
  // atom itself.
  if (tags->Position() == 0) return kAtomMissing | kReadSide;
  uint64_t header = tags->HeaderSize();
  // The position counts from the start of the movie atom. With the atom at 1000, the tag atom 200
  // into it and an 8-byte header, the count is at 1208 and the first slot at 1212, after the
  // four-byte count.
  if (countOffset) *countOffset = moovOffset_ + tags->Position() + header;
  if (tagsOffset) *tagsOffset = moovOffset_ + tags->Position() + header + 4;
  return kAtomOK;
}

// The member definitions live in this source file, so a reader over another FileReader type needs
// its own instantiation here, matched by an extern declaration in the header.
template class QuickTimeReader<SyncFileReader>;
