/*
 * Adds spherical metadata to MP4 files by driving a separate injector, and to JPEG files by
 * copying the source into a temporary output with one extra segment. The JPEG path walks the
 * header segments up to the insertion point, writes the prepared segment, block-copies the rest
 * and commits. The source handle and the output are members shared by the read, write and close
 * helpers, so JPEG failures after the source is open leave through `failJpeg`, which releases
 * both.
 */
#include "zelvo-lib-quicktime64/ZVMediaMetadataInjector.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderJPEG.h"
#include "zelvo-lib-quicktime64/QuickTimeMetadataInjector.h"

namespace {

constexpr std::string_view kXMPIdentifier = ZVMediaFileReaderJPEG::kXMPIdentifier;
constexpr std::string_view kXMPPacket =
    "\n"
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Image::Zelvo360'>\n"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
    "<rdf:Description rdf:about=\"\" xmlns:GPano='http://ns.google.com/photos/1.0/panorama/'>\n"
    "<GPano:ProjectionType>equirectangular</GPano:ProjectionType>\n"
    "</rdf:Description>\n"
    "</rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end='w'?>";
// The offsets and the length in `MakeSegment` are written by hand and hold only for these sizes: 4
// + 28 + 1 + 391 + 1 = 425.
static_assert(kXMPIdentifier.size() == 28 && kXMPPacket.size() == 391);

std::array<uint8_t, ZVMediaMetadataInjector::kInjectedJPEGSegmentSize> MakeSegment() {
  // The zero fill supplies the NULs at 32 and 424, which no copy below writes.
  std::array<uint8_t, ZVMediaMetadataInjector::kInjectedJPEGSegmentSize> segment{};
  segment[0] = 0xFF;
  segment[1] = 0xE1;
  // The big-endian length counts itself but not the marker: 425 - 2 = 423 = 0x01A7.
  segment[2] = 0x01;
  segment[3] = 0xA7;
  std::memcpy(&segment[4], kXMPIdentifier.data(), kXMPIdentifier.size());  // then its NUL at 32
  std::memcpy(&segment[33], kXMPPacket.data(), kXMPPacket.size());         // then the final NUL
  return segment;
}

const std::array<uint8_t, ZVMediaMetadataInjector::kInjectedJPEGSegmentSize> kSegment = MakeSegment();

}  // namespace

std::span<const uint8_t> ZVMediaMetadataInjector::InjectedJPEGSegment() { return kSegment; }

const uint8_t* ZVMediaMetadataInjector::getInjectedJPEGMetadata(long* size) const {
  if (size) *size = static_cast<long>(kSegment.size());
  return kSegment.data();
}

int ZVMediaMetadataInjector::injectSpatialMetadataToMp4(const std::string& moviePath, const std::string& payloadPath,
                                                        long* newMoovLength) {
  QuickTimeMetadataInjector injector;
  if (injector.loadMoovAtomFromMedia(moviePath)) {
    std::fprintf(stderr, "Error loading moov atom from file %s\n", moviePath.c_str());
    return 11;
  }
  if (injector.injectUUIDToMoovAtom(payloadPath)) {
    std::fprintf(stderr, "Error injecting UUID metadata to file %s\n", payloadPath.c_str());
    return 11;
  }
  if (injector.writeModifiedMoovToMedia(moviePath)) {
    std::fprintf(stderr, "Error modifying media with injected metadata %s\n", moviePath.c_str());
    return 11;
  }
  // Set only after all three steps succeed; on failure the caller's variable keeps its value.
  if (newMoovLength) *newMoovLength = static_cast<long>(injector.moovAtomLength());
  return 0;
}

void ZVMediaMetadataInjector::closeFiles() {
  if (sourceFile_) {
    // Clearing the pointer lets this run repeatedly: on failure, at the start of the next call and
    // in the destructor.
    std::fclose(sourceFile_);
    sourceFile_ = nullptr;
  }
  output_.Discard();
}

bool ZVMediaMetadataInjector::readFromFile(void* buffer, size_t elementSize, size_t count) {
  // A short read is a failure, so a JPEG that ends before the insertion point is reported as a
  // read error.
  if (sourceFile_ && std::fread(buffer, elementSize, count, sourceFile_) == count && !std::ferror(sourceFile_)) return true;
  std::fprintf(stderr, "read error from %s\n", sourcePath_ ? sourcePath_ : "");
  return false;
}

bool ZVMediaMetadataInjector::writeToFile(const void* buffer, size_t elementSize, size_t count) {
  if (output_.File().isOpen() && output_.File().write(buffer, uint64_t{elementSize} * count) == FileIO::kOK) return true;
  std::fprintf(stderr, "write error to %s\n", sourcePath_ ? sourcePath_ : "");
  return false;
}

int ZVMediaMetadataInjector::failJpeg() {
  closeFiles();
  return 7;
}

int ZVMediaMetadataInjector::injectSpatialMetadataToJpeg(const std::string& jpegPath) {
  closeFiles();
  // Borrowed from the caller's string, not copied, so it is valid only while that string lives
  // unchanged.
  sourcePath_ = jpegPath.c_str();
  sourceFile_ = std::fopen(sourcePath_, "rb");
  if (!sourceFile_) {
    std::fprintf(stderr, "Cannot open for reading %s\n", sourcePath_);
    return 7;
  }
  uint8_t soi[2];
  if (std::fread(soi, 1, 2, sourceFile_) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) {
    std::fprintf(stderr, "Src is not jpeg file\n");
    return failJpeg();
  }
  // A private file beside the source (same file system, so the rename is atomic) that keeps the
  // source's permissions.
  struct stat sourceStatus {};
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits. If
  // the status cannot be read, only the owner gets access.
  const mode_t mode = ::fstat(::fileno(sourceFile_), &sourceStatus) == 0 ? sourceStatus.st_mode & 07777 : 0600;
  if (!output_.Open(jpegPath, mode)) {
    std::fprintf(stderr, "Cannot open for writing %s\n", sourcePath_);
    return failJpeg();
  }
  // The start marker has no length field, so it is copied here, before the loop that expects one
  // after each marker.
  if (!writeToFile(soi, 1, 2)) return failJpeg();

  // No marker equals -1, so the first segment is never taken for one that follows an APP0.
  int previousMarker = -1;
  bool injected = false;
  for (;;) {
    uint8_t byte = 0;
    if (!readFromFile(&byte, 1, 1)) return failJpeg();
    if (byte == 0xFF) {
      uint8_t marker = 0;
      if (!readFromFile(&marker, 1, 1)) return failJpeg();
      if (marker == 0xFF) {
        const uint8_t pair[2] = {0xFF, 0xFF};
        if (!writeToFile(pair, 1, 2)) return failJpeg();
        continue;
      }
      uint8_t lengthBytes[2];
      if (!readFromFile(lengthBytes, 1, 2)) return failJpeg();
      unsigned length = unsigned{lengthBytes[0]} << 8 | lengthBytes[1];
      // The length includes its own two bytes, so a smaller value would wrap around in `length -
      // 2`. A length of 423 leaves 421 payload bytes.
      if (length < 2) {
        std::fprintf(stderr, "read error from %s\n", sourcePath_);
        return failJpeg();
      }
      std::vector<uint8_t> payload(length - 2);
      if (!payload.empty() && !readFromFile(payload.data(), 1, payload.size())) return failJpeg();
      // The insertion point is right after an APP0, or else before the first APP1 or quantization
      // table. For E0, DB the APP0 is copied first and the new segment lands before DB; for a file
      // starting with E1 it lands before that.
      if (previousMarker == 0xE0 || marker == 0xE1 || marker == 0xDB) {
        if (marker == 0xE1 && ZVMediaFileReaderJPEG::XMPDeclaresEquirectangular(payload)) {
          std::fprintf(stderr, "spatial meta already exists\n");
          // The output was never committed, so closing discards it and the source stays as it is.
          closeFiles();
          return 0;
        }
        if (!writeToFile(kSegment.data(), 1, kSegment.size())) return failJpeg();
        injected = true;
      }
      // The segment that marked the insertion point has already been read, so it must be written
      // out here, behind the injected one.
      const uint8_t header[4] = {0xFF, marker, lengthBytes[0], lengthBytes[1]};
      if (!writeToFile(header, 1, 4)) return failJpeg();
      if (!payload.empty() && !writeToFile(payload.data(), 1, payload.size())) return failJpeg();
      previousMarker = marker;
    }
    if (!injected) continue;
    // The rest of the file, unchanged.
    std::array<uint8_t, 64 * 1024> chunk;
    for (;;) {
      size_t got = std::fread(chunk.data(), 1, chunk.size(), sourceFile_);
      if (std::ferror(sourceFile_)) {
        std::fprintf(stderr, "read error from %s\n", sourcePath_);
        return failJpeg();
      }
      if (got && !writeToFile(chunk.data(), 1, got)) return failJpeg();
      // Errors were ruled out above, so a short read means the end of the file. A rest of exactly
      // 64 KiB takes one more read that returns 0, hence the test of `got` before writing.
      if (got < chunk.size()) break;
    }
    std::fclose(sourceFile_);
    // Without this, `failJpeg` would close the source a second time if the commit fails.
    sourceFile_ = nullptr;
    if (!output_.Commit()) {
      std::fprintf(stderr, "Failed to write %s\n", sourcePath_);
      return failJpeg();
    }
    return 0;
  }
}
