#pragma once
// SHA-1 and SHA-512 over OpenSSL's libcrypto, and lower-case hexadecimal text of bytes.

#include <array>
#include <memory>
#include <string>

#include "platform/foundation/Bytes.h"

namespace platform {

std::string hexString(ByteView bytes);

class Sha1 {
 public:
  static constexpr size_t kDigestLength = 20;
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;
  void update(ByteView bytes);
  std::array<uint8_t, kDigestLength> finish();

  static std::array<uint8_t, kDigestLength> digest(ByteView bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::array<uint8_t, 64> sha512(ByteView bytes);

}  // namespace platform
