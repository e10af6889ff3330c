/*
 * Decides during a handshake whether a camera's certificate is acceptable, remembering the first
 * one it sees. The check from certificateCheckForCamera() carries the identity into pinOrMatch(),
 * which hashes the certificate, reads the file and then compares or adds an entry. Nothing is
 * cached in memory: each call reads the file anew. readPins() and writePins() take no lock
 * themselves, so their callers hold storeMutex() around them.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraCertificatePinStore.h"

#include <cctype>
#include <mutex>

#include "ZelvoSDK/classes/Utilities/HexString.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "ZelvoSDK/classes/Utilities/ZelvoSDKConfiguration.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Value.h"

namespace {

constexpr mode_t kPinFileMode = 0600;
constexpr size_t kIdentityLength = 12;

// The mutex is not recursive: a function that holds it must not call another one here that takes
// it.
std::mutex& storeMutex() {
  static std::mutex mutex;
  return mutex;
}

// The pins on disk; an unreadable or malformed file holds none (and is replaced by the next pin).
platform::Dictionary readPins() {
  auto bytes = platform::FileManager::readFile(ZVCameraCertificatePinStore::pinFile());
  if (!bytes) return {};
  auto value = platform::Value::fromJSON(platform::ByteView(*bytes));
  const platform::Dictionary* pins = value ? value->dictionaryPtr() : nullptr;
  return pins ? *pins : platform::Dictionary();
}

platform::ErrorPtr writePins(const platform::Dictionary& pins) {
  const std::filesystem::path file = ZVCameraCertificatePinStore::pinFile();
  if (auto error = platform::FileManager::createPrivateDirectory(file.parent_path())) return error;
  const std::string text = platform::Value(pins).toJSON(true).value_or("{}");
  return platform::FileManager::writeFileAtomically(file, platform::ByteView(
                                                              reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                                    kPinFileMode);
}

std::string fingerprint(platform::ByteView certificate) {
  const auto digest = platform::sha512(certificate);
  return hexadecimalString(platform::ByteView(digest.data(), digest.size()));
}

}  // namespace

std::filesystem::path ZVCameraCertificatePinStore::pinFile() {
  return ZelvoSDKConfiguration::sharedInstance().dataDirectoryURL() / kFileName;
}

// Only ':' and '-' are skipped, wherever they stand; any other character that isn't a hexadecimal
// digit ends the attempt. "0A:1b" becomes "0a1b", which has 4 digits instead of 12 and so gives
// none.
std::optional<std::string> ZVCameraCertificatePinStore::identityForMACAddress(std::string_view macAddress) {
  std::string identity;
  for (char c : macAddress) {
    if (c == ':' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    identity.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (identity.size() != kIdentityLength) return std::nullopt;
  return identity;
}

// The identity becomes the file key exactly as given, so pass what identityForMACAddress()
// returned. The same digits in upper case would be a different key with a pin of its own.
platform::ServerCertificateCheck ZVCameraCertificatePinStore::certificateCheckForCamera(std::string identity) {
  return [identity = std::move(identity)](platform::ByteView certificate) { return pinOrMatch(identity, certificate); };
}

bool ZVCameraCertificatePinStore::pinOrMatch(const std::string& identity, platform::ByteView certificate) {
  const std::string seen = fingerprint(certificate);
  // Held from the read to the write. Otherwise two first handshakes could both find no pin, and
  // the later write would replace the earlier certificate after both had been accepted.
  std::lock_guard lock(storeMutex());
  platform::Dictionary pins = readPins();
  if (const platform::Value* pinned = pins.find(identity)) {
    const std::string* text = pinned->stringPtr();
    // An entry that is there but isn't text counts as a mismatch, so it is refused and not pinned
    // anew.
    const bool same = text && *text == seen;
    if (!same) {
      ZVLOG(ZVLOG_ZelvoSDK_WiFi_Command_Sender, ZVSDKLogLevelError,
            "The camera %s presented a certificate other than the one pinned for it", identity.c_str());
    }
    return same;
  }
  pins.set(platform::Value(identity), platform::Value(seen));
  if (auto error = writePins(pins)) {
    // A pin that can't be kept would let any later certificate in: refuse instead.
    ZVLOG(ZVLOG_ZelvoSDK_WiFi_Command_Sender, ZVSDKLogLevelError, "Could not pin the certificate of camera %s: %s",
          identity.c_str(), platform::describeError(error).c_str());
    return false;
  }
  return true;
}

bool ZVCameraCertificatePinStore::hasPinForCamera(std::string_view identity) {
  std::lock_guard lock(storeMutex());
  return readPins().find(identity) != nullptr;
}

platform::ErrorPtr ZVCameraCertificatePinStore::forgetPinForCamera(std::string_view identity) {
  std::lock_guard lock(storeMutex());
  platform::Dictionary pins = readPins();
  // Without a pin to drop, the file is left untouched.
  if (!pins.erase(identity)) return nullptr;
  return writePins(pins);
}
