#pragma once

#include <cstdint>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// Words counted by the median echo level L (dB) of their local frames.
struct LevelBuckets {
    std::int64_t atLeast0 = 0;  // L ≥ 0
    std::int64_t from1To0 = 0;  // −1 ≤ L < 0
    std::int64_t from3To1 = 0;  // −3 ≤ L < −1
    std::int64_t from6To3 = 0;  // −6 ≤ L < −3
    std::int64_t below6 = 0;    // every other value, NaN included

    // One more word of level `level`.
    void add(double level);
    void add(const LevelBuckets& other);
    // "≥0:1 −1..0:0 −3..−1:2 −6..−3:0 <−6:0", with U+2265 and U+2212.
    std::string text() const;

    bool operator==(const LevelBuckets&) const = default;
};

void to_json(nlohmann::json& j, const LevelBuckets& value);

}  // namespace auren
