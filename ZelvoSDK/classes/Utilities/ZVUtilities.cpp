/*
 * Puts queue hand-offs, well-known directories, the resource bundle, digests and clock texts
 * behind static functions over the platform layer. Work given to a queue, directory cleanup
 * included, is started and not waited for, while the path, digest and time functions finish on the
 * calling thread. The directory functions build on one another, and of the code here only
 * cleanupDirectory removes or creates anything on disk. The bundle search runs behind
 * frameworkBundle, which keeps its first result. Both clock texts take their rounding from
 * wholeSeconds, so they agree from one second upwards.
 */
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/MonotonicTime.h"

namespace fs = std::filesystem;
using platform::DispatchQueue;
using platform::FileManager;

namespace {

// Appended to each candidate parent: a directory named in the environment is the folder that holds
// this one, not the resource folder itself.
constexpr std::string_view kResourcesFolder = "ZelvoSDKResources";

// A bundle already registered under the identifier wins before any path is tried, so a program can
// supply its own by registering it ahead of the first lookup. Otherwise the candidates are tried
// in the order they were added, and the first that opens is registered, so that lookups by
// identifier find it too.
std::shared_ptr<platform::Bundle> findFrameworkBundle() {
  if (auto registered = platform::Bundle::withIdentifier(kZelvoSDKBundleIdentifier)) return registered;

  std::vector<fs::path> candidates;
  // An empty variable counts as unset. Joined to the folder name it would give a relative path,
  // and the search would depend on the working directory.
  if (const char* dir = std::getenv("ZELVO_RESOURCES_DIR"); dir != nullptr && *dir != '\0') {
    candidates.push_back(fs::path(dir) / kResourcesFolder);
  }
  Dl_info library{};
  // The address of this very function tells dladdr which loaded binary to look up, so the folder
  // is sought beside the library or executable that contains this code. A return of 0 means no
  // match, and then the candidate is left out.
  if (dladdr(reinterpret_cast<void*>(&findFrameworkBundle), &library) != 0 && library.dli_fname != nullptr) {
    candidates.push_back(fs::path(library.dli_fname).parent_path() / kResourcesFolder);
  }
#ifdef ZELVO_SOURCE_RESOURCES_DIR
  candidates.push_back(fs::path(ZELVO_SOURCE_RESOURCES_DIR) / kResourcesFolder);
#endif
  for (const auto& candidate : candidates) {
    if (auto bundle = platform::Bundle::open(candidate)) {
      platform::Bundle::registerBundle(std::string(kZelvoSDKBundleIdentifier), bundle);
      return bundle;
    }
  }
  return nullptr;
}

// Whole seconds as the clock texts count them: the nearest (halves away from zero), except that
// anything between 0 and 1 counts as 1. Negative and NaN read as 0; the top saturates.
uint64_t wholeSeconds(double seconds) {
  // Written as a negation so that NaN ends here as well: each ordered comparison with NaN is
  // false, and `seconds <= 0` would let it through.
  if (!(seconds > 0)) return 0;
  // 0.2 becomes 1 through ceil, where round would give 0; 1.4 becomes 1 and 2.5 becomes 3.
  const double whole = seconds < 1 ? std::ceil(seconds) : std::round(seconds);
  // The literal is 2^64, which a double holds exactly, while UINT64_MAX has no exact double.
  // Converting a value this large to uint64_t is undefined, so the test has to precede the cast;
  // infinity is caught here too.
  if (whole >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(whole);
}

// `error` must not be null. Both callers pass it from inside the condition that tested it.
void logCleanupError(const fs::path& path, const platform::ErrorPtr& error) {
  ZVLOG(ZVLOG_ZelvoSDK, ZVSDKLogLevelError, "cleanupTemporaryDownloadDirectory %s error: %s", path.c_str(),
        error->description().c_str());
}

}  // namespace

void ZVUtilities::executeBlockOnMainThread(Block block) {
  // An empty block is dropped here, because calling an empty std::function later would throw on
  // the queue. The block is queued even when the caller is already on the main thread, so it must
  // not be counted on to have run when this returns.
  if (block) DispatchQueue::main()->async(std::move(block));
}

void ZVUtilities::executeBlockOnMainThread(Block block, double delay) {
  if (block) DispatchQueue::main()->asyncAfter(delay, std::move(block));
}

void ZVUtilities::executeBlockOnMainThread(Block block, double delay, platform::QueuePriority priority) {
  if (!block) return;
  // The priority governs only the waiting queue, since the block itself still runs on the main
  // queue. The inner lambda is not mutable, so its captured block is const and can't be moved out
  // again.
  DispatchQueue::global(priority)->asyncAfter(delay, [block = std::move(block)] { DispatchQueue::main()->async(block); });
}

void ZVUtilities::executeBlockOnBackgroundThread(Block block) {
  if (block) DispatchQueue::global()->async(std::move(block));
}

void ZVUtilities::executeBlockOnBackgroundThread(Block block, double delay) {
  if (block) DispatchQueue::global()->asyncAfter(delay, std::move(block));
}

fs::path ZVUtilities::applicationDocumentsDirectory() {
  return FileManager::userDirectory(platform::UserDirectory::Documents);
}

fs::path ZVUtilities::applicationCachesDirectory() { return FileManager::userDirectory(platform::UserDirectory::Caches); }

fs::path ZVUtilities::applicationLibraryDirectory() { return FileManager::userDirectory(platform::UserDirectory::Library); }

fs::path ZVUtilities::applicationSupportDirectory() {
  return FileManager::userDirectory(platform::UserDirectory::ApplicationSupport);
}

fs::path ZVUtilities::temporaryDownloadDirectory() { return FileManager::temporaryDirectory() / "Downloads"; }

fs::path ZVUtilities::temporaryClipAndShareDirectory() { return FileManager::temporaryDirectory() / "ClipAndShare"; }

fs::path ZVUtilities::temporarySettingsControlDirectory() { return FileManager::temporaryDirectory() / "Settings"; }

fs::path ZVUtilities::applicationAnalyticsDirectory() {
  fs::path dir = applicationCachesDirectory();
  if (auto main = platform::Bundle::main()) {
    // Without an identifier the level is skipped, and programs of the same user that have none
    // share one "analytics" folder directly in the caches directory.
    if (auto identifier = main->identifier(); identifier && !identifier->empty()) dir /= *identifier;
  }
  return dir / "analytics";
}

fs::path ZVUtilities::cameraAnalyticsDirectoryURL() { return applicationAnalyticsDirectory() / "camera"; }

void ZVUtilities::cleanupDirectory(const fs::path& directory, bool createDirectory, Block completion) {
  // The arguments are captured by value because the work runs after the caller's own objects may
  // be gone.
  DispatchQueue::global(platform::QueuePriority::Background)->async([directory, createDirectory, completion] {
    if (FileManager::exists(directory)) {
      if (auto error = FileManager::removeItem(directory)) logCleanupError(directory, error);
    }
    // Existence is tested again because the removal may have failed. In that case the old
    // directory stays as it is and no creation is tried.
    if (createDirectory && !FileManager::exists(directory)) {
      if (auto error = FileManager::createDirectory(directory, true)) logCleanupError(directory, error);
    }
    // Runs after a failure as well. The block takes no argument, so a caller that needs to know
    // the outcome has to look at the directory.
    if (completion) completion();
  });
}

void ZVUtilities::cleanupTemporaryDownloadDirectory() { cleanupDirectory(temporaryDownloadDirectory(), true); }

std::optional<uint64_t> ZVUtilities::temporaryDirectoryFreeDiskspace() {
  platform::ErrorPtr error;
  auto freeBytes = FileManager::freeSpace(FileManager::temporaryDirectory(), &error);
  // None is kept apart from a disk with 0 bytes free. The error object may be missing even so,
  // hence the empty domain and code 0 in the log.
  if (!freeBytes) {
    ZVLOG(ZVLOG_ZelvoSDK, ZVSDKLogLevelError, "Error Obtaining File System Info: Domain = %s, Code = %" PRId64,
          error ? error->domain().c_str() : "", error ? error->code() : int64_t{0});
  }
  return freeBytes;
}

uint64_t ZVUtilities::fileSizeForPath(const fs::path& path, platform::ErrorPtr* error) {
  // An empty file and an unreadable one both give 0; only `error` tells them apart.
  return FileManager::fileSize(path, error).value_or(0);
}

std::shared_ptr<platform::Bundle> ZVUtilities::frameworkBundle() {
  // The language runs this initialization once even when threads arrive together. A null result is
  // kept as well, so a bundle registered after a failed first call is not picked up here.
  static const std::shared_ptr<platform::Bundle> bundle = findFrameworkBundle();
  return bundle;
}

std::optional<std::string> ZVUtilities::createSHA1Digest(const fs::path& file) {
  // The deleter closes the stream on each way out, the early return on a read error included. It
  // is not run for a null pointer, so fclose is not called when the open failed.
  std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!stream) return std::nullopt;
  platform::Sha1 sha1;
  std::array<uint8_t, 4096> buffer;
  // A file of 10000 bytes is read as 4096, 4096 and 1808, and the short read ends the loop. One of
  // exactly 4096 bytes needs a second read that returns 0 and adds nothing to the digest.
  for (;;) {
    const size_t count = std::fread(buffer.data(), 1, buffer.size(), stream.get());
    if (count > 0) sha1.update(platform::ByteView(buffer.data(), count));
    if (count < buffer.size()) {
      // A short read is the end of the file or a failure (a directory, an I/O error).
      if (std::ferror(stream.get())) return std::nullopt;
      break;
    }
  }
  const auto digest = sha1.finish();
  return platform::hexString(digest);
}

std::optional<std::string> ZVUtilities::createSHA512FromString(std::string_view string) {
  if (string.empty()) return std::nullopt;
  for (char c : string) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and never
    // reach the limit.
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  const auto digest = platform::sha512(platform::ByteView(reinterpret_cast<const uint8_t*>(string.data()), string.size()));
  return platform::hexString(digest);
}

double ZVUtilities::machTimeInSeconds(uint64_t ticks) {
  const platform::Timebase timebase = platform::monotonicTimebase();
  // Guards the division below. Otherwise ticks * numerator / denominator gives nanoseconds: 24
  // ticks at 125/3 are 1000 ns, or 0.000001 s. Fractions of a nanosecond are dropped.
  if (timebase.denominator == 0) return -1.0;
  // 128 bits, so that a large tick count times the numerator does not wrap.
  const unsigned __int128 nanoseconds = static_cast<unsigned __int128>(ticks) * timebase.numerator / timebase.denominator;
  return static_cast<double>(nanoseconds) / 1e9;
}

uint64_t ZVUtilities::currentTimeInMilliseconds() {
  // Wall-clock time, which can jump when the system clock is set. Intervals are better measured in
  // monotonic ticks with machTimeInSeconds.
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

std::string ZVUtilities::durationToString(double seconds) {
  // Rounding comes before the split into fields, so 59.6 becomes 60 and reads "1:00", not ":60".
  // For 3907 the fields are h = 1, m = 65 % 60 = 5 and r = 7, which gives "1:05:07".
  const uint64_t s = wholeSeconds(seconds);
  const uint64_t h = s / 3600;
  const uint64_t m = (s / 60) % 60;
  const uint64_t r = s % 60;
  char text[64];
  // Only zero, negative and NaN input gets here, since wholeSeconds lifts any positive value to at
  // least 1.
  if (s == 0) return ":01";
  if (s < 3600 && m == 0) {
    std::snprintf(text, sizeof text, ":%02" PRIu64, r);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, m, r);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, h, m, r);
  }
  return text;
}

std::string ZVUtilities::elapsedTimeToString(double seconds, bool withPreceedingZeros) {
  if (seconds < 1) return withPreceedingZeros ? "0:00" : ":00";
  std::string text = durationToString(seconds);
  // Only texts under a minute start with a colon: ":05" becomes "0:05", while "5:07" is left
  // alone.
  if (withPreceedingZeros && text.starts_with(':')) text.insert(text.begin(), '0');
  return text;
}
