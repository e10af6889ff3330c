/*
 * Hashes bytes through libcrypto's EVP interface and turns bytes into hexadecimal text. A Sha1
 * object keeps one digest context for its whole life: it is ready after construction, takes input
 * through any number of updates, and starts over after finish. Library failures surface as
 * std::bad_alloc through check.
 */
#include "platform/foundation/Digest.h"

#include <openssl/evp.h>

#include <new>

namespace platform {

// The high half of each byte comes first and zeros are kept, so 0x0a gives "0a" and the text is
// twice as long as the input.
std::string hexString(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0f];
  }
  return text;
}

// Owns the context. When the Sha1 constructor throws, ~Sha1 does not run, but the already built
// state_ member is destroyed and frees it here.
struct Sha1::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

namespace {

// libcrypto fails these calls only when it cannot allocate.
void check(int ok) {
  if (ok != 1) throw std::bad_alloc();
}

}  // namespace

Sha1::Sha1() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (!state_->context) throw std::bad_alloc();
  check(EVP_DigestInit_ex(state_->context, EVP_sha1(), nullptr));
}

// Defined here because destroying the unique_ptr needs the complete State type.
Sha1::~Sha1() = default;

void Sha1::update(ByteView bytes) {
  // An empty view may carry a null pointer, and adding no bytes leaves the digest unchanged.
  if (bytes.empty()) return;
  check(EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()));
}

std::array<uint8_t, Sha1::kDigestLength> Sha1::finish() {
  std::array<uint8_t, kDigestLength> out{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(state_->context, out.data(), &length));
  // Ready for the next message.
  check(EVP_DigestInit_ex(state_->context, EVP_sha1(), nullptr));
  return out;
}

std::array<uint8_t, Sha1::kDigestLength> Sha1::digest(ByteView bytes) {
  Sha1 sha;
  sha.update(bytes);
  return sha.finish();
}

std::array<uint8_t, 64> sha512(ByteView bytes) {
  std::array<uint8_t, 64> out{};
  unsigned int length = 0;
  check(EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha512(), nullptr));
  return out;
}

}  // namespace platform
