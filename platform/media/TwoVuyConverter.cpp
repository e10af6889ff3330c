#include "platform/media/TwoVuyConverter.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

// Wider vectors where the processor has them, chosen at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZELVO_TWOVUY_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZELVO_TWOVUY_CLONES
#endif

namespace platform::media {

namespace {

// Below this many pixels a split costs more than it saves.
constexpr int64_t kSplitPixels = 1280 * 720;
constexpr unsigned kMostBands = 4;

// One output row: pixel pair x gets Cb = avg(cbA[x], cbB[x]), Cr likewise, and luma 2x, 2x + 1.
// Plain loads and one 32-bit store per pair, which the compiler turns into wide shuffles.
ZELVO_TWOVUY_CLONES
void packRow(const uint8_t* __restrict luma, const uint8_t* __restrict cbA, const uint8_t* __restrict cbB,
             const uint8_t* __restrict crA, const uint8_t* __restrict crB, int pairs, uint8_t* __restrict out) {
  for (int x = 0; x < pairs; ++x) {
    const uint32_t cb = (static_cast<uint32_t>(cbA[x]) + cbB[x] + 1) >> 1;
    const uint32_t cr = (static_cast<uint32_t>(crA[x]) + crB[x] + 1) >> 1;
    const uint32_t word = cb | static_cast<uint32_t>(luma[2 * x]) << 8 | cr << 16 | static_cast<uint32_t>(luma[2 * x + 1]) << 24;
    std::memcpy(out + 4 * static_cast<ptrdiff_t>(x), &word, 4);  // little-endian: Cb Y0 Cr Y1
  }
}

}  // namespace

bool TwoVuyConverter::handles(int width, int height) {
  return width > 0 && height >= 8 && width % 2 == 0 && height % 2 == 0;
}

void TwoVuyConverter::convertRows(const Planes& p, int width, int height, int firstRow, int endRow, uint8_t* destination,
                                  size_t destinationBytesPerRow) {
  if (!handles(width, height)) return;
  const int chromaRows = height / 2;
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, height);
  for (int y = firstRow; y < endRow; ++y) {
    int a = y / 2;
    int b = a;
    if (y == height - 1) {
      a = chromaRows - 2;
      b = chromaRows - 1;
    } else if (y > 0 && y % 2 == 0) {
      a = y / 2 - 1;
    }
    packRow(p.luma + y * p.lumaBytesPerRow, p.cb + a * p.cbBytesPerRow, p.cb + b * p.cbBytesPerRow,
            p.cr + a * p.crBytesPerRow, p.cr + b * p.crBytesPerRow, width / 2,
            destination + static_cast<size_t>(y) * destinationBytesPerRow);
  }
}

void TwoVuyConverter::convert(const Planes& source, int width, int height, uint8_t* destination, size_t destinationBytesPerRow) {
  if (!handles(width, height)) return;
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned bands = static_cast<int64_t>(width) * height >= kSplitPixels ? std::min(kMostBands, cores) : 1;
  if (bands <= 1) {
    convertRows(source, width, height, 0, height, destination, destinationBytesPerRow);
    return;
  }
  // Bands of whole row pairs; the caller converts the first.
  auto bandStart = [&](unsigned band) { return static_cast<int>(static_cast<int64_t>(height / 2) * band / bands) * 2; };
  DispatchGroup group;
  const DispatchQueuePtr queue = DispatchQueue::global(QueuePriority::High);
  for (unsigned band = 1; band < bands; ++band) {
    group.async(queue, [=, &source] {
      convertRows(source, width, height, bandStart(band), bandStart(band + 1), destination, destinationBytesPerRow);
    });
  }
  convertRows(source, width, height, 0, bandStart(1), destination, destinationBytesPerRow);
  group.wait();
}

}  // namespace platform::media
