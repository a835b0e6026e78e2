#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Transcript/TranscriptWordFixKind.hpp"

namespace auren {

// A stretch of a segment's current words, [first, end) by word index, that
// replaced what was heard there. Nothing is checked when it is built or read;
// the word edits judge whether a segment's fixes are sound.
struct TranscriptWordFix {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::string heard{};
    TranscriptWordFixKind kind{};
    std::optional<std::int64_t> heardWords{};  // absent: count the words of `heard`
    std::optional<bool> deleted{};

    bool operator==(const TranscriptWordFix&) const = default;
};

void to_json(nlohmann::json& j, const TranscriptWordFix& value);
// The same text as to_json gives, written with no tree in between.
void writeJSON(JSONWriter& writer, const TranscriptWordFix& value);
void fromJSON(const JSONReader& reader, TranscriptWordFix& value);

}  // namespace auren
