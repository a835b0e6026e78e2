#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Transcript/TimedWord.hpp"
#include "AurenCore/Transcript/TranscriptWordFix.hpp"

namespace auren {

// One form of a segment's content: its text, timed words and fixes.
struct TranscriptSegmentWords {
    std::string text{};
    std::vector<TimedWord> words{};
    std::optional<std::vector<TranscriptWordFix>> fixes{};

    bool operator==(const TranscriptSegmentWords&) const = default;
};

void to_json(nlohmann::json& j, const TranscriptSegmentWords& value);
// The same text as to_json gives, written with no tree in between.
void writeJSON(JSONWriter& writer, const TranscriptSegmentWords& value);
void fromJSON(const JSONReader& reader, TranscriptSegmentWords& value);

}  // namespace auren
