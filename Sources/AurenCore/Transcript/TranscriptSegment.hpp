#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Transcript/TimedWord.hpp"
#include "AurenCore/Transcript/TranscriptRemovedWords.hpp"
#include "AurenCore/Transcript/TranscriptWordFix.hpp"

namespace auren {

// One recognised passage of a transcript revision. A segment removed in
// review keeps its id, times, track, speaker and language, has no text,
// words or fixes, and carries what it held in `removed`.
struct TranscriptSegment {
    std::string id{};
    double start = 0;
    double end = 0;
    std::string text{};
    std::vector<TimedWord> words{};
    std::optional<std::string> track{};
    std::optional<std::string> speakerID{};
    std::optional<std::string> language{};
    std::optional<std::vector<TranscriptWordFix>> fixes{};
    std::optional<TranscriptRemovedWords> removed{};

    bool operator==(const TranscriptSegment&) const = default;
};

void to_json(nlohmann::json& j, const TranscriptSegment& value);
// The same text as to_json gives, written with no tree in between.
void writeJSON(JSONWriter& writer, const TranscriptSegment& value);
void fromJSON(const JSONReader& reader, TranscriptSegment& value);
// The same reading as fromJSON, straight from the parser's events.
void readJSONMembers(JSONMembers& members, TranscriptSegment& value);

}  // namespace auren
