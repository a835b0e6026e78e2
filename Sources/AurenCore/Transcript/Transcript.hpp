#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren {

// One revision of a transcript, stored as transcripts/<id>.json. Revisions
// are never changed once saved: every change of words makes a new revision
// with a new id. Reading checks only the JSON types; the id's form and the
// segments' soundness are their readers' business.
struct Transcript {
    std::int64_t schemaVersion = 1;
    std::string id{};
    Date createdAt{};
    std::string source{};  // what audio the words were made from (a file's path, for a file)
    std::string locale{};
    SpeechBackend backend = SpeechBackend::speech;
    std::vector<TranscriptSegment> segments{};
    std::optional<std::vector<std::string>> languages{};
    std::optional<std::string> fixedFrom{};          // the revision word fixes were applied to
    std::optional<std::string> liveCorrectedFrom{};  // the revision live corrections were applied to
    std::optional<std::string> engine{};             // set when not the live speech engine

    // The text of every segment that is not removed, joined with one space.
    // Nothing is trimmed and empty segments still take their place, so "a",
    // "" and "b" give "a  b".
    std::string text() const;

    bool operator==(const Transcript&) const = default;
};

void to_json(nlohmann::json& j, const Transcript& value);
// The same text as to_json gives, written with no tree in between.
void writeJSON(JSONWriter& writer, const Transcript& value);
void fromJSON(const JSONReader& reader, Transcript& value);
// The same reading as fromJSON, straight from the parser's events.
void readJSONMembers(JSONMembers& members, Transcript& value);
// The segments: a long transcript's are read in parts at once.
JSONLargeList<TranscriptSegment> largeJSONList(Transcript& value);
// The same, to be written: a long transcript's are written in parts at once.
JSONLargeListView<TranscriptSegment> largeJSONList(const Transcript& value);

}  // namespace auren
