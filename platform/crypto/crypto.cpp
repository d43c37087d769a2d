/*
 * Produces MD5 digests with libcrypto and random bytes from the kernel, and writes either as hex.
 * Md5Hex and RandomHex both finish in ToHex, and a failing source aborts the process instead of
 * returning an error.
 */
#include "platform/crypto/crypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace crypto {

std::string ToHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char may be negative and would give a negative index. As unsigned, 0xA7 yields
        // digits 10 and 7, "a7".
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string Md5Hex(std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1)
        std::abort(); // only fails when libcrypto itself is broken
    return ToHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::vector<std::uint8_t> RandomBytes(std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    std::size_t filled = 0;
    while (filled < count) {
        // May deliver fewer bytes than requested, so each pass asks only for the rest.
        const ssize_t got = getrandom(out.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            std::abort(); // no entropy source: continuing would hand out predictable values
        }
        filled += static_cast<std::size_t>(got);
    }
    return out;
}

std::string RandomHex(std::size_t count)
{
    const auto bytes = RandomBytes(count);
    return ToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace crypto
