#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "AurenCore/Base/HashCombine.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One word of a transcript revision: a segment id and the 0-based index of
// the word in that segment.
struct WordRef {
    std::string segmentID;
    std::int64_t word = 0;

    bool operator==(const WordRef&) const = default;
    auto operator<=>(const WordRef&) const = default;
};

void to_json(nlohmann::json& j, const WordRef& value);
void fromJSON(const JSONReader& reader, WordRef& value);

}  // namespace auren

template <>
struct std::hash<auren::WordRef> {
    std::size_t operator()(const auren::WordRef& ref) const noexcept {
        return auren::hashCombine(std::hash<std::string>{}(ref.segmentID), std::hash<std::int64_t>{}(ref.word));
    }
};
