#pragma once

#include <cstdint>
#include <string>

namespace auren {

// The identity of the one acceptable Tidy Up model file: its exact size and
// the SHA-256 of its bytes (64 lower-case hexadecimal digits; empty while
// this build has no published digest to check against).
struct TidyModelPin {
    std::int64_t size = 0;
    std::string sha256;

    bool operator==(const TidyModelPin&) const = default;

    // TidyModel::size and TidyModel::sha256.
    static TidyModelPin qwen();
};

}  // namespace auren
