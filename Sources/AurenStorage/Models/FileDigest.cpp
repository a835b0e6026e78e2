/*
 * Reads a file block by block into one OpenSSL digest and returns the hexadecimal text with the
 * number of bytes it covers. That running size is also the next read's offset and the value
 * reported as progress.
 */
#include "AurenStorage/Models/FileDigest.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

// Lets unique_ptr free the context on every way out, also when the progress callback throws.
struct FileDigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

constexpr std::size_t fileDigestBlock = 1 << 20;

}  // namespace

FileDigest FileDigest::of(int fd, Algorithm algorithm, const std::string& name,
                          const std::function<void(std::int64_t)>& progress, std::stop_token token) {
    const std::unique_ptr<EVP_MD_CTX, FileDigestContextDeleter> context(EVP_MD_CTX_new());
    const EVP_MD* method = algorithm == Algorithm::sha1 ? EVP_sha1() : EVP_sha256();
    if (!context || EVP_DigestInit_ex(context.get(), method, nullptr) != 1) {
        throw AurenError::io("Cannot compute the digest of " + name + ".");
    }
    std::vector<unsigned char> block(fileDigestBlock);
    FileDigest result;
    while (true) {
        if (token.stop_requested()) throw CancellationError();
        // pread takes its offset from the size so far and leaves the descriptor's position alone,
        // so a file being appended to can be digested without moving its write position. A short
        // read just makes the next one start earlier.
        const ssize_t count = ::pread(fd, block.data(), block.size(), static_cast<off_t>(result.size));
        if (count < 0) {
            // An interrupted read is tried again from the top, past the stop check.
            if (errno == EINTR) continue;
            throw AurenError::io("Cannot read " + name + ": " + systemReason(errno) + ".");
        }
        // End of file; an empty file gets here at once and yields size 0 with the digest of no
        // bytes.
        if (count == 0) break;
        if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count)) != 1) {
            throw AurenError::io("Cannot compute the digest of " + name + ".");
        }
        result.size += count;
        if (progress) progress(result.size);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        throw AurenError::io("Cannot compute the digest of " + name + ".");
    }
    static constexpr char digits[] = "0123456789abcdef";
    result.hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so 0xA7 becomes "a7"; SHA-1's 20 bytes give 40 characters, SHA-256's 32
        // give 64.
        result.hex.push_back(digits[digest[i] >> 4]);
        result.hex.push_back(digits[digest[i] & 0x0F]);
    }
    return result;
}

}  // namespace auren
