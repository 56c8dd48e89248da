// Salted password hashes for the station's users: PBKDF2-HMAC-SHA256 with a random 16-byte salt,
// stored as text that says how it was made, so that the work factor can grow without breaking
// stored passwords:
//   "pbkdf2-sha256$<iterations>$<salt, hex>$<32-byte key, hex>"
// Thread-safe; the key derivation takes a noticeable time by design, so callers run it outside
// any lock that other threads wait for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace station {

inline constexpr uint32_t kDefaultPasswordIterations = 600000;
// Stored counts above this are refused, so that a damaged row cannot pin the processor.
inline constexpr uint32_t kMaxPasswordIterations = 10'000'000;

// The stored form of password; empty when no random salt could be had.
std::string HashPassword(std::string_view password, uint32_t iterations = kDefaultPasswordIterations);

// True when stored is in the hashed form above (well formed or not).
bool IsPasswordHash(std::string_view stored);

// True when password matches stored. A stored value that is not in the hashed form is a password
// kept in clear by an older station and is compared as text. A malformed hash matches nothing.
bool VerifyPassword(std::string_view password, std::string_view stored);

// A well-formed hash with the given work factor that no password matches: a check of an unknown
// user name verifies against it, so that it takes as long as a known name's.
std::string DecoyPasswordHash(uint32_t iterations);

// Key derivations run by this process so far (diagnostics and tests).
uint64_t PasswordKeyDerivations();

}  // namespace station
