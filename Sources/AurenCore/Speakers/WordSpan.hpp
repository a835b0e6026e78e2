#pragma once

#include <cstdint>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// Consecutive words of one segment, half-open: `first` up to but not
// including `end`. A span whose end is not past its first covers no word.
struct WordSpan {
    std::string segmentID;
    std::int64_t first = 0;
    std::int64_t end = 0;

    bool isEmpty() const noexcept { return end <= first; }
    bool contains(std::int64_t word) const noexcept { return word >= first && word < end; }

    bool operator==(const WordSpan&) const = default;
};

void to_json(nlohmann::json& j, const WordSpan& value);
void fromJSON(const JSONReader& reader, WordSpan& value);
// The same reading as fromJSON, straight from the parser's events.
void readJSONMembers(JSONMembers& members, WordSpan& value);

}  // namespace auren
