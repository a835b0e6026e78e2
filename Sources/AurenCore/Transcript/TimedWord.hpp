#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One recognised word of a segment. Times are seconds on the recording's
// timeline; the offset and length locate the word in its segment's text in
// UTF-16 code units, as the files store them.
struct TimedWord {
    std::string text{};
    double start = 0;
    double end = 0;
    std::int64_t utf16Offset = 0;
    std::int64_t utf16Length = 0;
    std::optional<double> confidence{};

    bool operator==(const TimedWord&) const = default;
};

void to_json(nlohmann::json& j, const TimedWord& value);
// The same text as to_json gives, written with no tree in between.
void writeJSON(JSONWriter& writer, const TimedWord& value);
void fromJSON(const JSONReader& reader, TimedWord& value);
// The same reading as fromJSON, straight from the parser's events.
void readJSONMembers(JSONMembers& members, TimedWord& value);

}  // namespace auren
