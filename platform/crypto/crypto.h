// platform/crypto: MD5 and random bytes. Uses OpenSSL libcrypto and the kernel.
//
// Digests and randomness over OpenSSL's libcrypto and the kernel's getrandom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crypto {

// MD5 of `data` as 32 lower-case hex digits (APOP, digest authentication).
std::string Md5Hex(std::string_view data);

// Cryptographically strong random bytes; aborts only if the kernel cannot supply them.
std::vector<std::uint8_t> RandomBytes(std::size_t count);

// `count` random bytes as 2*count lower-case hex digits.
std::string RandomHex(std::size_t count);

// Lower-case hex of arbitrary bytes.
std::string ToHex(std::string_view bytes);

} // namespace crypto
