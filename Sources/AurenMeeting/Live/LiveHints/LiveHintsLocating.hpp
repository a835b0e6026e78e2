#pragma once

// Internal to the live hints: finding a hint's text again in a transcript and
// the characters it occupies there. For the live hint operations' own .cpp
// files and their tests only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsMatch.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"

namespace auren::LiveHints {

// A match with what ranks it against the hint.
struct LocatedMatch {
    Match match;
    // Exactly the hint's own words: one part, in the hint's segment, over
    // words [firstWord, endWord).
    bool exactID = false;
    double overlap = 0;   // common time of match and hint, 0 when none
    double distance = 0;  // between the midpoints of match and hint

    bool operator==(const LocatedMatch&) const = default;
};

// One transcript word that carries a token.
struct Location {
    std::int64_t segment = 0;  // index into the transcript's segments
    std::int64_t word = 0;     // effective-word index
    std::string token;         // canonically composed, so equal tokens have equal bytes
    double start = 0;
    double end = 0;
};

// The locations of a transcript's segments, made for a segment when first
// asked and kept until that segment is said to have changed. Lets many texts
// be located in one transcript without taking its words apart each time.
class LocationIndex {
public:
    explicit LocationIndex(const Transcript& transcript) : segments_(transcript.segments.size()) {}

    // The locations of segment `segment` of `transcript`, the transcript this
    // index was made for (or a changed copy of it, with every changed segment
    // invalidated).
    const std::vector<Location>& of(const Transcript& transcript, std::size_t segment);
    void invalidate(std::size_t segment);

private:
    std::vector<std::optional<std::vector<Location>>> segments_;
};

// Whether `a` ranks before `b`: the hint's own words first, then the longer
// overlap, the nearer midpoint, the earlier start. False on a full tie.
bool ranksBefore(const LocatedMatch& a, const LocatedMatch& b);

// The token of one piece of text: lower-cased (no locale), keeping only
// letters, numbers, "'" and U+2019. Empty when nothing is kept.
std::string token(std::string_view piece);

// The tokens of the white-space separated pieces of a text, in order; pieces
// without a token are left out. "Well, it's" gives "well", "it's".
std::vector<std::string> tokens(std::string_view text);

// The best place within a second of the hint (or at the hint's own words,
// however far) on the hint's track where the tokens of `text` follow one
// another, crossing a segment seam only at a pause of at most a second.
// Nothing when the text has no token or no place qualifies.
std::optional<LocatedMatch> locatedMatch(const LiveHint& hint, const Transcript& transcript, std::string_view text);
// The same, with the transcript's locations taken from (and kept in) `index`.
std::optional<LocatedMatch> locatedMatch(const LiveHint& hint, const Transcript& transcript, std::string_view text,
                                         LocationIndex& index);

// The UTF-16 units of the segment's text that the words `words` (effective-
// word indices) and the text expected there occupy: the window around the
// words that shows `expected` ignoring case, or the words' own span, widened
// over the punctuation the expected text begins or ends with. Nothing when
// the words are not there or their places do not fit the text.
std::optional<HalfOpenRange> characterRange(const HalfOpenRange& words, std::string_view expected,
                                            const TranscriptSegment& segment);

// `range` widened over the punctuation and symbols next to it, looking past
// white space but never ending on it. Unchanged when an end of the range does
// not lie between two characters.
HalfOpenRange expandingBoundaryMarks(std::string_view text, const HalfOpenRange& range, bool leading,
                                     bool trailing);

// One range per part of the match: the words' span, widened over punctuation
// at every seam between segments and at the outer ends where `expected` has
// punctuation too. Nothing when any part's words are not there.
std::optional<std::vector<HalfOpenRange>> characterRanges(const Match& match, std::string_view expected,
                                                          const Transcript& transcript);

// The text the transcript shows at the match: each part's characters,
// trimmed, joined with one space. Nothing when the ranges cannot be made.
std::optional<std::string> displayedText(const Match& match, std::string_view expected,
                                         const Transcript& transcript);

}  // namespace auren::LiveHints
