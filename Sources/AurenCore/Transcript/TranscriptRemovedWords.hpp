#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Transcript/TimedWord.hpp"
#include "AurenCore/Transcript/TranscriptSegmentWords.hpp"
#include "AurenCore/Transcript/TranscriptWordFix.hpp"

namespace auren {

// What a segment held when it was removed in review, kept so that it can be
// restored: its text, words (offsets into that text) and fixes, and, once a
// later change recorded one, the same content in its fixed form.
struct TranscriptRemovedWords {
    std::string text{};
    std::vector<TimedWord> words{};
    std::optional<std::vector<TranscriptWordFix>> fixes{};
    std::optional<TranscriptSegmentWords> fixed{};

    bool operator==(const TranscriptRemovedWords&) const = default;
};

void to_json(nlohmann::json& j, const TranscriptRemovedWords& value);
// The same text as to_json gives, written with no tree in between.
void writeJSON(JSONWriter& writer, const TranscriptRemovedWords& value);
void fromJSON(const JSONReader& reader, TranscriptRemovedWords& value);

}  // namespace auren
