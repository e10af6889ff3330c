#pragma once
// The key under which scanners report a camera, so that one seen over USB-Ethernet and over BLE
// becomes one scan result: the model number as at least two decimal digits, then the last four
// characters of the serial number ("%02d%@"). It is not the camera object's own identifier,
// which leaves the model out below model 18; code that matches a camera against scan results
// forms this key from the camera's model and serial number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr size_t kZVScanResultIdentifierSerialLength = 4;

// None when the serial number has fewer than four characters: such a camera has no key.
std::optional<std::string> ZVScanResultIdentifier(uint64_t model, std::string_view serialNumber);
