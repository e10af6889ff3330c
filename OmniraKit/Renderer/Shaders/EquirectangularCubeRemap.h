#pragma once
// Where each texel of a cube face reads an equirectangular picture: the luma texel under its
// direction (CubeMapGeometry.h), worked out once per face size and picture size, a row at a time
// the first time a pass draws that row, then shared by every later frame. The two arc tangents of
// a direction are most of what the start pass costs per texel. A chroma plane of exactly half the
// luma's size in each direction is read at half the luma texel's place: u·w/2 is u·w halved
// exactly, so its texel is the luma texel's halved, held to the edge alike. Any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zv_shaders {

class EquirectangularCubeRemap {
 public:
  struct Key {
    uint32_t faceWidth, faceHeight, lumaWidth, lumaHeight;
    bool operator==(const Key&) const = default;
  };
  struct Texel {
    uint16_t lumaX, lumaY;
  };

  explicit EquirectangularCubeRemap(const Key& key);

  // The table of `key`, shared while that size is in use (the two latest sizes are kept), or
  // none for a size the table cannot hold.
  static std::shared_ptr<EquirectangularCubeRemap> of(const Key& key);

  // The texels of row y of `face` (faceWidth of them), or none while another thread is still
  // working that row out.
  const Texel* row(uint32_t face, uint32_t y);

  // The luma texel texel (x, y) of `face` reads, from the direction itself: what the table holds.
  static Texel texelOf(const Key& key, uint32_t face, uint32_t x, uint32_t y);

  const Key& key() const { return key_; }

 private:
  Key key_;
  std::vector<Texel> texels_;
  std::unique_ptr<std::atomic<uint8_t>[]> rows_;  // 0 not worked out, 1 being worked out, 2 ready
};

}  // namespace zv_shaders
