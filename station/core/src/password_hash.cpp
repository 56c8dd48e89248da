/*
 * Turns passwords into "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>" strings using
 * PBKDF2-HMAC-SHA256 from OpenSSL, with a 16-byte random salt and a 32-byte key, and checks a
 * password against such a string or against a stored value without the scheme prefix. Parsing
 * accepts only the exact shape HashPassword writes. A process-wide counter records every key
 * derivation, and PasswordKeyDerivations reads it.
 */
#include "station/core/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <vector>

namespace station {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256$";
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

// Two lower-case digits per byte, high nibble first: 0x3A becomes "3a".
std::string ToHex(const uint8_t *bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

// Upper-case digits are rejected, so FromHex accepts only text in the form ToHex writes.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Lower-case hex of an even length into bytes; false for anything else.
bool FromHex(std::string_view text, std::vector<uint8_t> &bytes) {
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

// Relaxed ordering is enough: the counter is only read as a total and orders no other data. Every
// attempt counts, including ones OpenSSL fails.
std::atomic<uint64_t> g_derivations{0};

bool DeriveKey(std::string_view password, const uint8_t *salt, size_t saltBytes, uint32_t iterations,
               std::array<uint8_t, kKeyBytes> &key) {
  g_derivations.fetch_add(1, std::memory_order_relaxed);
  // The int casts stay in range because every caller caps iterations at kMaxPasswordIterations;
  // PKCS5_PBKDF2_HMAC returns 1 on success.
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltBytes),
                           static_cast<int>(iterations), EVP_sha256(), static_cast<int>(key.size()), key.data()) == 1;
}

// The next '$'-separated field of rest, which then starts after it.
std::string_view NextField(std::string_view &rest) {
  // For rest "a$b" this returns "a" and leaves "b"; a second call returns "b" and leaves rest
  // empty.
  const size_t end = rest.find('$');
  const std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return field;
}

}  // namespace

std::string HashPassword(std::string_view password, uint32_t iterations) {
  // An empty string signals failure here, whether from a bad iteration count or from the salt or
  // key step, so callers must check for it before storing.
  if (iterations == 0 || iterations > kMaxPasswordIterations) return {};
  std::array<uint8_t, kSaltBytes> salt;
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return {};
  std::array<uint8_t, kKeyBytes> key;
  if (!DeriveKey(password, salt.data(), salt.size(), iterations, key)) return {};
  return std::string(kScheme) + std::to_string(iterations) + "$" + ToHex(salt.data(), salt.size()) + "$" +
         ToHex(key.data(), key.size());
}

bool IsPasswordHash(std::string_view stored) { return stored.starts_with(kScheme); }

uint64_t PasswordKeyDerivations() { return g_derivations.load(std::memory_order_relaxed); }

// Builds a string with the same layout and field lengths as HashPassword's output, so
// VerifyPassword parses it and runs a full derivation at the given iteration count.
std::string DecoyPasswordHash(uint32_t iterations) {
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + std::string(kSaltBytes * 2, '0') + "$" +
         std::string(kKeyBytes * 2, '0');
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
  // A value without the scheme prefix is compared as plain text: the lengths must match, then
  // CRYPTO_memcmp compares every byte.
  if (!IsPasswordHash(stored)) {
    return password.size() == stored.size() && CRYPTO_memcmp(password.data(), stored.data(), stored.size()) == 0;
  }
  std::string_view rest = stored.substr(kScheme.size());
  // Exactly two separators give exactly three fields; an empty salt or key field then fails
  // FromHex.
  if (std::count(rest.begin(), rest.end(), '$') != 2) return false;
  const std::string_view countText = NextField(rest);
  const std::string_view saltText = NextField(rest);
  const std::string_view keyText = NextField(rest);
  uint32_t iterations = 0;
  // The whole count field must be digits that parse into uint32_t, with nothing left over, and lie
  // in 1..kMaxPasswordIterations.
  const auto [end, error] = std::from_chars(countText.data(), countText.data() + countText.size(), iterations);
  if (error != std::errc() || end != countText.data() + countText.size() || iterations == 0 ||
      iterations > kMaxPasswordIterations)
    return false;
  std::vector<uint8_t> salt, expected;
  // The salt may have any non-empty even hex length, but the key must be exactly 32 bytes so the
  // comparison below reads only valid memory.
  if (!FromHex(saltText, salt) || !FromHex(keyText, expected) || expected.size() != kKeyBytes) return false;
  std::array<uint8_t, kKeyBytes> key;
  if (!DeriveKey(password, salt.data(), salt.size(), iterations, key)) return false;
  return CRYPTO_memcmp(key.data(), expected.data(), kKeyBytes) == 0;
}

}  // namespace station
