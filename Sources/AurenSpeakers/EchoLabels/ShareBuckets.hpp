#pragma once

#include <cstdint>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// Words counted by the share S of local frames among their voiced frames.
struct ShareBuckets {
    std::int64_t from30To50 = 0;  // S < 0.5
    std::int64_t from50To80 = 0;  // 0.5 ≤ S < 0.8
    std::int64_t atLeast80 = 0;   // every other value

    // One more word of share `share`.
    void add(double share);
    void add(const ShareBuckets& other);
    // "30-50%:1 50-80%:0 ≥80%:2", with U+2265.
    std::string text() const;

    bool operator==(const ShareBuckets&) const = default;
};

void to_json(nlohmann::json& j, const ShareBuckets& value);

}  // namespace auren
