/*
 * Lends out textures and pyramids and takes them back, moving each between an active and a free
 * array filed under its usage key. The public getters funnel into getTexture() and getPyramid(),
 * which reject impossible usages and then run take() on the serial queue; freeing searches the
 * active array and puts what it finds at the front of the free one. The four maps have no lock of
 * their own, so their consistency rests on that queue. Counts with synced false go straight to the
 * maps, and their caller must already be on the queue.
 */
#include "OmniraKit/Renderer/ZVTextureManager.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Indexed by usage number, so the order must follow ZVTextureUsage exactly; a name out of place
// would file textures under another usage's key. The array's length is also the upper bound for
// valid usages.
constexpr std::array<std::string_view, 15> kTextureKeys = {
    "ToneCurve",   "Stitched", "OneChannelThumbnail", "HighColorThumbnail", "FinalOutput",
    "EnhancementMask", "DerivativeOutput", "CostMap", "WarpDisplacementMap", "WarpDisplacementStrip",
    "NadirStrip",  "3DLut",    "YImage",              "CbCrImage",          "RGBImage"};
// Indexed in the same way by pyramid usage number.
constexpr std::array<std::string_view, 4> kPyramidKeys = {"MaskPyramid", "GaussianPyramid", "LaplacianPyramid",
                                                          "WarpOverlayPyramid"};

// Finds the array for a key, adding an empty one if there is none. The maps compare with
// std::less<>, so the look-up needs no temporary string. Inserting into a std::map leaves
// references to its other entries valid, so a returned array can be held while further keys are
// added.
template <class Map>
typename Map::mapped_type& arrayFor(Map& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) it = map.emplace(std::string(key), typename Map::mapped_type{}).first;
  return it->second;
}

// The pool's one rule for textures and pyramids alike: the first free one that matches, else the
// one freed longest ago resized, else a new one; whichever is taken becomes active. A resize
// that fails leaves the free one as it was and gives none.
template <class T, class Matches, class Resize, class Make>
std::shared_ptr<T> take(std::vector<std::shared_ptr<T>>& free, std::vector<std::shared_ptr<T>>& active,
                        Matches matches, Resize resize, Make make) {
  for (auto it = free.begin(); it != free.end(); ++it) {
    if (matches(**it)) {
      // Copied before the erase, which destroys the array's own pointer and invalidates the
      // iterator.
      std::shared_ptr<T> taken = *it;
      free.erase(it);
      active.push_back(taken);
      return taken;
    }
  }
  if (!free.empty()) {
    // Frees insert at the front, so the back is the oldest: after freeing A, B and C the array
    // reads C, B, A, and A is resized.
    std::shared_ptr<T> taken = free.back();
    if (!resize(*taken)) return nullptr;
    free.pop_back();
    active.push_back(taken);
    return taken;
  }
  std::shared_ptr<T> made = make();
  // A failed make is not recorded, so the active counts contain no null entries.
  if (made) active.push_back(made);
  return made;
}

}  // namespace

std::shared_ptr<ZVTextureManager> ZVTextureManager::initWithDevice(platform::gpu::DevicePtr device) {
  if (!device) return nullptr;
  std::shared_ptr<ZVTextureManager> manager(new ZVTextureManager(std::move(device)));
  // A constructor cannot return failure, so the cache is checked here and a manager without one is
  // discarded.
  if (!manager->textureCache_) return nullptr;
  return manager;
}

ZVTextureManager::ZVTextureManager(platform::gpu::DevicePtr device)
    : device_(std::move(device)),
      textureCache_(platform::gpu::TextureCache::create(device_)),
      queue_(platform::DispatchQueue::createSerial("com.ZVTextureManager.serialQueue")) {}

ZVTextureManager::~ZVTextureManager() {
  // The cache can be null here, when initWithDevice() discards a manager whose cache could not be
  // created.
  if (textureCache_) textureCache_->flush();
}

// Runs f on the serial queue and hands back its result, or runs it directly when already there.
// Since the call waits for the task, the lambdas may capture the caller's locals by reference.
template <class F>
auto ZVTextureManager::onQueue(F&& f) -> decltype(f()) {
  // A call from a task already on the queue would wait for itself.
  if (queue_->isCurrent()) return f();
  using R = decltype(f());
  // A void result cannot be stored in an optional, so this case gets its own branch, chosen at
  // compile time.
  if constexpr (std::is_void_v<R>) {
    queue_->sync([&] { f(); });
  } else {
    // An optional lets the task construct the result in place, so R needs no default constructor.
    std::optional<R> result;
    queue_->sync([&] { result.emplace(f()); });
    return std::move(*result);
  }
}

std::optional<std::string_view> ZVTextureManager::keyFromTextureUsage(uint64_t usage) {
  // The usage is unsigned, so one comparison covers every bad value; 15 is the first one refused.
  if (usage >= kTextureKeys.size()) return std::nullopt;
  return kTextureKeys[usage];
}

std::optional<std::string_view> ZVTextureManager::keyFromTexturePyramidUsage(uint64_t usage) {
  if (usage >= kPyramidKeys.size()) return std::nullopt;
  return kPyramidKeys[usage];
}

ZVTexturePtr ZVTextureManager::getTextureWithUsage(uint64_t usage, uint64_t width, uint64_t height) {
  return getTextureWithUsage(usage, width, height, 1);
}

ZVTexturePtr ZVTextureManager::getTextureWithUsage(uint64_t usage, uint64_t width, uint64_t height, uint64_t depth) {
  return getTexture(usage, width, height, depth, false);
}

ZVTexturePtr ZVTextureManager::getCubeMapTextureWithUsage(uint64_t usage, uint64_t width) {
  return getTexture(usage, width, width, 1, true);
}

// The common path of pooled requests. For a cube, the usage is checked by making a cube of width 1
// and discarding it; for a plain texture, by the key table minus the two usages that exist only as
// views.
ZVTexturePtr ZVTextureManager::getTexture(uint64_t usage, uint64_t width, uint64_t height, uint64_t depth, bool cube) {
  // A usage the request cannot have must not take (and resize) a free texture of another form.
  const bool possible = cube ? ZVTexture::newCubeMapTextureWithUsage(usage, 1, device_) != nullptr
                             : keyFromTextureUsage(usage) && usage != ZVTextureUsageYImage &&
                                   usage != ZVTextureUsageCbCrImage;
  if (!possible) return nullptr;
  return onQueue([&]() -> ZVTexturePtr {
    // Dereferencing is sound because the check above passed: the plain branch tested the key
    // itself, and cubes exist only for usages 1 to 8, all within the table.
    const std::string_view key = *keyFromTextureUsage(usage);
    return take(
        arrayFor(freeTextures_, key), arrayFor(activeTextures_, key),
        [&](const ZVTexture& t) { return t.matchesWidth(width, height, depth); },
        [&](ZVTexture& t) { return t.resizeWithWidth(width, height, depth); },
        [&] {
          return cube ? ZVTexture::initCubeMapWithUsage(usage, width, device_)
                      : ZVTexture::initWithUsage(usage, width, height, depth, device_);
        });
  });
}

ZVTexturePtr ZVTextureManager::getTextureWithUsage(uint64_t usage, const platform::media::PixelBufferPtr& sourceImage,
                                                   uint64_t width, uint64_t height) {
  platform::media::PixelBufferPtr retained = sourceImage;  // for the duration of the call
  // The view is returned without entering the active or free arrays, so it appears in no count.
  return onQueue([&] {
    textureCache_->flush();
    return ZVTexture::initWithUsage(usage, retained, textureCache_, width, height, device_);
  });
}

ZVTexturePyramidPtr ZVTextureManager::getTexturePyramidWithUsage(uint64_t usage, uint64_t width, uint64_t height,
                                                                 double downscale, int32_t levels,
                                                                 const platform::Value& options) {
  return getPyramid(usage, width, height, downscale, levels, options, false);
}

ZVTexturePyramidPtr ZVTextureManager::getCubeMapTexturePyramidWithUsage(uint64_t usage, uint64_t width,
                                                                        double downscale, int32_t levels,
                                                                        const platform::Value& options) {
  return getPyramid(usage, width, width, downscale, levels, options, true);
}

ZVTexturePyramidPtr ZVTextureManager::getWarpOverlayPyramidWithWidth(uint64_t width, uint64_t overlapBandsWidth,
                                                                     float bandAspectRatio) {
  // The warp overlay reuses the general parameters: the band width travels as the height, the
  // aspect ratio as the downscale, and the levels are 0. Matching and resizing receive them in the
  // same positions, so both must read them that way for this usage.
  return getPyramid(ZVTexturePyramidUsageWarpOverlayPyramid, width, overlapBandsWidth, bandAspectRatio, 0, {}, false);
}

ZVTexturePyramidPtr ZVTextureManager::getPyramid(uint64_t usage, uint64_t width, uint64_t height, double downscale,
                                                 int32_t levels, const platform::Value& options, bool cube) {
  const std::optional<std::string_view> key = keyFromTexturePyramidUsage(usage);
  // Decided before entering the queue, as it depends only on the arguments and the constant table.
  if (!key || (cube && usage == ZVTexturePyramidUsageWarpOverlayPyramid)) return nullptr;
  return onQueue([&]() -> ZVTexturePyramidPtr {
    return take(
        arrayFor(freePyramids_, *key), arrayFor(activePyramids_, *key),
        [&](const ZVTexturePyramid& p) { return p.matchesWidth(width, height, downscale, levels); },
        [&](ZVTexturePyramid& p) {
          p.resizeWithWidth(width, height, downscale, levels);
          return true;
        },
        [&] {
          // The options are used only here, for a new pyramid; matching and resizing a free one do
          // not look at them.
          return cube ? ZVTexturePyramid::initCubeMapTexturePyramidWithUsage(usage, width, downscale, levels, options,
                                                                             device_)
                      : ZVTexturePyramid::initWithUsage(usage, width, height, downscale, levels, options, device_);
        });
  });
}

void ZVTextureManager::freeTexture(const ZVTexturePtr& texture) {
  if (!texture) return;
  const std::optional<std::string_view> key = keyFromTextureUsage(texture->usage());
  if (!key) return;
  onQueue([&] {
    std::vector<ZVTexturePtr>& active = arrayFor(activeTextures_, *key);
    // Read once before the search. The emptiness test below matters because an entry emptied by a
    // hand-over has no UUID either, and two missing ones would otherwise compare equal.
    const std::string uuid = texture->UUID();
    for (auto it = active.begin(); it != active.end(); ++it) {
      // The entry stays the wrapper the pool handed out; after a hand-over it names the new one.
      const bool same = (!uuid.empty() && (*it)->UUID() == uuid) || (*it)->currentHolder() == texture;
      if (same) {
        active.erase(it);
        std::vector<ZVTexturePtr>& free = arrayFor(freeTextures_, *key);
        // The wrapper passed in goes to the free array, not the erased entry: after a hand-over
        // from W1 to W2 the entry is the empty W1, while W2 holds the texture. Returning at once
        // also avoids using the iterator that the erase invalidated.
        free.insert(free.begin(), texture);
        return;
      }
    }
  });
}

void ZVTextureManager::freeTexturePyramid(const ZVTexturePyramidPtr& pyramid) {
  if (!pyramid || pyramid->textureArray().empty()) return;
  const std::optional<std::string_view> key = keyFromTexturePyramidUsage(pyramid->usage());
  if (!key) return;
  onQueue([&] {
    std::vector<ZVTexturePyramidPtr>& active = arrayFor(activePyramids_, *key);
    // Pyramids are matched by pointer alone, so the caller must return the very object it was
    // given. A second free finds nothing in the active array and changes nothing.
    const auto it = std::find(active.begin(), active.end(), pyramid);
    if (it == active.end()) return;
    active.erase(it);
    std::vector<ZVTexturePyramidPtr>& free = arrayFor(freePyramids_, *key);
    free.insert(free.begin(), pyramid);
  });
}

// Even counting can write, since arrayFor() adds an empty array for a key not seen before. That is
// why this must run on the queue, although it looks read-only. An unknown usage counts as 0.
size_t ZVTextureManager::countTexturesLocked(uint64_t usage, bool free) {
  const std::optional<std::string_view> key = keyFromTextureUsage(usage);
  return key ? arrayFor(free ? freeTextures_ : activeTextures_, *key).size() : 0;
}

size_t ZVTextureManager::countPyramidsLocked(uint64_t usage, bool free) {
  const std::optional<std::string_view> key = keyFromTexturePyramidUsage(usage);
  return key ? arrayFor(free ? freePyramids_ : activePyramids_, *key).size() : 0;
}

size_t ZVTextureManager::numberOfTexturesForTextureUsage(uint64_t usage, bool free, bool synced) {
  if (!synced) return countTexturesLocked(usage, free);
  // If the caller is already on the queue, onQueue() runs in place, so the default synced value
  // works there too.
  return onQueue([&] { return countTexturesLocked(usage, free); });
}

size_t ZVTextureManager::numberOfTexturePyramidsForTexturePyramidUsage(uint64_t usage, bool free, bool synced) {
  if (!synced) return countPyramidsLocked(usage, free);
  return onQueue([&] { return countPyramidsLocked(usage, free); });
}

size_t ZVTextureManager::totalNumberOfTexturesFree(bool free, bool synced) {
  // The whole sum runs as one task, so no texture can move between arrays halfway through and be
  // missed or counted twice.
  auto sum = [&] {
    size_t n = 0;
    for (uint64_t u = 0; u < kTextureKeys.size(); ++u) n += countTexturesLocked(u, free);
    return n;
  };
  return synced ? onQueue(sum) : sum();
}

size_t ZVTextureManager::totalNumberOfTexturePyramidsFree(bool free, bool synced) {
  auto sum = [&] {
    size_t n = 0;
    for (uint64_t u = 0; u < kPyramidKeys.size(); ++u) n += countPyramidsLocked(u, free);
    return n;
  };
  return synced ? onQueue(sum) : sum();
}

std::string ZVTextureManager::status() {
  return onQueue([&] {
    // All four counts are taken inside one task and so describe the same moment; they skip the
    // queue because this code is already on it.
    const size_t freeTextures = totalNumberOfTexturesFree(true, false);
    const size_t activeTextures = totalNumberOfTexturesFree(false, false);
    const size_t freePyramids = totalNumberOfTexturePyramidsFree(true, false);
    const size_t activePyramids = totalNumberOfTexturePyramidsFree(false, false);
    // Large enough: six counts of up to 20 digits and the fixed text stay below 200 characters.
    // With 2 free and 3 active textures the line begins "5 total textures 2 free 3 active".
    char line[256];
    std::snprintf(line, sizeof line, "%zu total textures %zu free %zu active, %zu total texturePyramids %zu free %zu active",
                  freeTextures + activeTextures, freeTextures, activeTextures, freePyramids + activePyramids,
                  freePyramids, activePyramids);
    return std::string(line);
  });
}
