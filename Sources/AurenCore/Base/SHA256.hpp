#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace auren {

// SHA-256 over OpenSSL, written as lower-case hexadecimal: the form of chunk
// digests, fingerprints and digests in file names.
class SHA256 {
public:
    // Throws AurenError::io(failureMessage) when the digest cannot be set up.
    explicit SHA256(std::string failureMessage = "Cannot compute a SHA-256 digest.");
    ~SHA256();
    SHA256(const SHA256&) = delete;
    SHA256& operator=(const SHA256&) = delete;

    void update(const void* data, std::size_t size);
    // The digest of everything given so far; the object is used up.
    std::string hexDigest();

    static std::string hex(std::string_view data);

    // Whether a stored digest, which may be written in upper case, is the
    // computed (lower-case) one.
    static bool sameDigest(std::string_view stored, std::string_view computed) noexcept;

private:
    evp_md_ctx_st* context_;
    std::string failureMessage_;
};

}  // namespace auren
