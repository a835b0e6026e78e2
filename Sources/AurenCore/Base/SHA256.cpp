/*
 * Wraps an OpenSSL digest context that the object owns from construction to destruction. Data is
 * fed in pieces, then finished once into hexadecimal text; a failing OpenSSL call in any of these
 * steps throws the message given at construction.
 */
#include "AurenCore/Base/SHA256.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

SHA256::SHA256(std::string failureMessage) : context_(EVP_MD_CTX_new()), failureMessage_(std::move(failureMessage)) {
    if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(context_);
        throw AurenError::io(failureMessage_);
    }
}

SHA256::~SHA256() { EVP_MD_CTX_free(context_); }

void SHA256::update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(context_, data, size) != 1) throw AurenError::io(failureMessage_);
}

std::string SHA256::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest, &length) != 1) throw AurenError::io(failureMessage_);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0xA7 becomes "a7".
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0F]);
    }
    return hex;
}

// Only the stored side is folded to lower case, so a computed digest in upper case would not
// match. Different lengths compare unequal.
bool SHA256::sameDigest(std::string_view stored, std::string_view computed) noexcept {
    return std::ranges::equal(stored, computed, [](char s, char c) {
        return (s >= 'A' && s <= 'Z' ? static_cast<char>(s - 'A' + 'a') : s) == c;
    });
}

std::string SHA256::hex(std::string_view data) {
    SHA256 hasher;
    hasher.update(data.data(), data.size());
    return hasher.hexDigest();
}

}  // namespace auren
