#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/PostProcessing/HalfOpenRange.hpp"
#include "AurenMeeting/PostProcessing/ReviewWordMove.hpp"

namespace auren {

// A word edit of one segment of a transcript revision, which yields a new
// revision. Word positions index the segment's effective words
// (WordTiming::effectiveWords); ranges of them are half-open.
namespace TranscriptWordEdit {

// One requested edit.
struct Request {
    std::string segmentID;
    std::int64_t first = 0;
    std::int64_t end = 0;  // one past the last edited word; a valid request has first < end
    std::string text;      // empty after cleaning: the words are deleted
    bool verbatim = false;  // keep the typed spacing and line breaks, trimmed at both ends only
    bool restoresRemoved = false;  // bring back the words removed from the segment instead

    // The request to restore the removed words of a segment.
    static Request restoring(std::string segmentID);

    bool operator==(const Request&) const = default;
};

// The answer to an edit.
struct Result {
    Transcript transcript;                   // the new revision of the edited transcript
    std::optional<Transcript> base{};        // the new revision of the one it was fixed from, when it names one
    std::string heard{};                     // what was heard for the rewritten words, cleaned
    std::string meant{};                     // what they say after the edit, cleaned
    std::string shown{};                     // the rewritten words as they stood in the text before
    bool deletion = false;                   // the request deleted words
    std::optional<std::string> before{};     // the word just before, when it takes part in the edit
    std::optional<std::string> after{};      // the word just after, likewise
    ReviewWordMove move{};                   // how positions shift, as narrow as can be stated exactly
    ReviewWordMove labelsMove{};             // the whole rewritten stretch and what replaced it
    bool holdsDeleted = false;               // the edit's fix marks deleted words

    bool operator==(const Result&) const = default;
};

// Typed text in its normal form: split at every white-space character (line
// breaks included), empty pieces dropped, joined with single spaces. Case,
// punctuation and every other character stay.
std::string cleaned(std::string_view text);

// The copy with which an earlier revision is published again: a new id and
// `now` as its creation time. A copy that names neither the revision it was
// fixed from nor where live corrections started names the original in
// `liveCorrectedFrom`, so the lineage stays traceable.
Transcript restoring(const Transcript& transcript, Date now);

// True when every given word of the segment belongs to the same set of
// speaker turns (each turn a list of spans, in turn order) as the first one;
// words that no turn owns form the empty set. True for no words.
bool sameOwners(const std::vector<std::int64_t>& words, std::string_view segmentID,
                const std::vector<std::vector<WordSpan>>& turns);
// The same over the words of a range of positions.
bool sameOwners(HalfOpenRange words, std::string_view segmentID, const std::vector<std::vector<WordSpan>>& turns);

}  // namespace TranscriptWordEdit

}  // namespace auren
