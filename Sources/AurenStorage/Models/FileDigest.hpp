#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace auren {

// The digest of a whole open file, read from its start in 1 MiB blocks
// through OpenSSL: SHA-256, or SHA-1 where a publisher gives only that.
struct FileDigest {
    enum class Algorithm { sha256, sha1 };

    std::int64_t size = 0;  // bytes read
    std::string hex;        // lower-case hexadecimal

    bool operator==(const FileDigest&) const = default;

    // `progress` receives the bytes read so far after each block; the token
    // is looked at before each block (CancellationError). Read failures:
    // AurenError::io naming `name`.
    static FileDigest of(int fd, Algorithm algorithm, const std::string& name,
                         const std::function<void(std::int64_t)>& progress, std::stop_token token);
};

}  // namespace auren
