#pragma once
// The certificates of cameras' secure endpoints, pinned on first use. A camera's secure endpoint
// has a self-signed certificate that no authority vouches for and that names no address (and a
// USB camera always sits at the same address), so a camera is known by its identity (its MAC
// address) and the certificate it showed the first time: the first handshake pins the
// certificate, every later one must show the same certificate or is refused. A reset camera has a
// new certificate: forgetPinForCamera() lets it be pinned again.
//
// The pins are one JSON file, "certificate-pins.json" in ZelvoSDKConfiguration's data directory
// (a folder private to the user, 0700; the file 0600): an object from the camera identity (12
// lower-case hexadecimal digits) to the SHA-512 of the certificate's DER bytes, as hexadecimal
// text. Written through a temporary file and a rename. Any thread; one process-wide lock orders
// the reads and writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"

class ZVCameraCertificatePinStore {
 public:
  ZVCameraCertificatePinStore() = delete;

  static constexpr std::string_view kFileName = "certificate-pins.json";

  // The identity a pin is kept under: the MAC address's 12 hexadecimal digits in lower case,
  // separators dropped; none for anything else.
  static std::optional<std::string> identityForMACAddress(std::string_view macAddress);

  // The check for a request to the camera: pins the certificate when the camera has none yet
  // (and refuses it when the pin can't be stored), else requires the pinned one.
  static platform::ServerCertificateCheck certificateCheckForCamera(std::string identity);
  // Whether a certificate is pinned for the camera.
  static bool hasPinForCamera(std::string_view identity);
  // Drops the camera's pin; the next handshake pins again. No pin is no error.
  [[nodiscard]] static platform::ErrorPtr forgetPinForCamera(std::string_view identity);

  static std::filesystem::path pinFile();

 private:
  // Pins `certificate` for the camera unless one is pinned; answers whether the camera's pin is
  // this certificate.
  static bool pinOrMatch(const std::string& identity, platform::ByteView certificate);
};
