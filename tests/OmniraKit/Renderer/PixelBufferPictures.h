#pragma once
// A 'BGRA' pixel buffer drawn by a function of the texel: colourOf(x, y) gives {red, blue};
// green 0, opaque.

#include <cstdint>
#include <utility>

#include "platform/media/PixelBuffer.h"

template <class ColourOf>
platform::media::PixelBufferPtr bgraPicture(int width, int height, ColourOf colourOf) {
  platform::media::PixelBufferAttributes a;
  a.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  a.width = width;
  a.height = height;
  platform::media::PixelBufferPtr buffer = platform::media::PixelBuffer::create(a);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow() + 4 * size_t(x);
      const std::pair<uint8_t, uint8_t> rb = colourOf(x, y);
      p[0] = rb.second, p[1] = 0, p[2] = rb.first, p[3] = 255;
    }
  return buffer;
}
