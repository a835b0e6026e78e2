/*
 * Finds the words of a live hint again in a transcript by comparing normalised tokens, then turns
 * the word ranges it found into UTF-16 ranges of the segment text. Locating flattens the
 * token-bearing words on the hint's track into one list, slides a window of the wanted length over
 * it and keeps the best-ranked window that matches. The resulting parts hold segment and word
 * indices, which the range functions resolve against the segment's effective words, so both steps
 * need the same transcript contents. A location index can be shared between searches, provided
 * each changed segment is invalidated before the next one.
 */
#include "AurenMeeting/Live/LiveHints/LiveHintsLocating.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::LiveHints {

namespace {

// The three classes of characters the locating rules tell apart; a
// character is judged by its first scalar.
enum class HintCharacterClass { letterOrNumber, whitespace, boundaryMark };

// An empty character has no scalar and counts as a mark. So does whatever is neither letter,
// number nor white space, which makes symbols such as "+" marks as well as punctuation.
HintCharacterClass hintCharacterClass(std::string_view character) {
    const auto scalar = Unicode::firstScalar(character);
    if (!scalar) return HintCharacterClass::boundaryMark;
    if (Unicode::isLetter(*scalar) || Unicode::isNumber(*scalar)) return HintCharacterClass::letterOrNumber;
    if (Unicode::isWhitespaceOrNewline(*scalar)) return HintCharacterClass::whitespace;
    return HintCharacterClass::boundaryMark;
}

bool isHintBoundaryMark(std::string_view character) {
    return hintCharacterClass(character) == HintCharacterClass::boundaryMark;
}

// The characters of a text with the UTF-16 offset at which each begins (one
// entry more: the text's UTF-16 length). Ill-formed bytes count as U+FFFD,
// as the text's UTF-16 units have them.
struct HintCharacterIndex {
    std::vector<std::string> characters;
    // Ascending and one entry longer than `characters`, so the end of the text can be looked up
    // and read like any other boundary.
    std::vector<std::int64_t> starts;

    explicit HintCharacterIndex(std::string_view text) {
        // The round trip through UTF-16 replaces ill-formed bytes first, so the offsets taken from
        // `clean` agree with the units that the range functions count in.
        const std::string clean = UTF16::decoded(UTF16::units(text));
        const TextOffsets offsets(clean);
        Graphemes::forEach(clean, [&](std::size_t start, std::size_t end) {
            characters.push_back(clean.substr(start, end - start));
            starts.push_back(static_cast<std::int64_t>(offsets.utf16(UTF8Offset{start}).value_or(UTF16Offset{}).value));
            return true;
        });
        starts.push_back(static_cast<std::int64_t>(offsets.utf16Length().value));
    }

    std::size_t size() const { return characters.size(); }

    // The index of the character that begins at `offset` (size() at the end);
    // nothing when the offset lies inside a character or outside the text.
    std::optional<std::size_t> index(std::int64_t offset) const {
        // The starts ascend, so a binary search will do. For characters of 1, 2 and 1 units they
        // are 0, 1, 3, 4: offset 3 gives index 2, offset 4 gives 3, which is size(), and offset 2
        // falls inside the second character and gives nothing.
        const auto found = std::lower_bound(starts.begin(), starts.end(), offset);
        if (found == starts.end() || *found != offset) return std::nullopt;
        return static_cast<std::size_t>(found - starts.begin());
    }
};

// Whether the trimmed text begins (or ends) with a boundary mark.
bool beginsWithHintMark(std::string_view text) {
    bool mark = false;
    // Returning false ends the walk after the first character. For an empty text the callback does
    // not run and the answer stays false.
    Graphemes::forEach(text, [&](std::size_t start, std::size_t end) {
        mark = isHintBoundaryMark(text.substr(start, end - start));
        return false;
    });
    return mark;
}

bool endsWithHintMark(std::string_view text) {
    const auto characters = Graphemes::split(text);
    return !characters.empty() && isHintBoundaryMark(characters.back());
}

// The span from the first word's offset to the last word's end, without any
// search: nothing when the words or their places do not fit the text.
std::optional<HalfOpenRange> plainWordSpan(const HalfOpenRange& words, const TranscriptSegment& segment,
                                           std::int64_t textLength) {
    const auto effective = WordTiming::effectiveWords(segment);
    // Checked before any indexing, since the word indices may come from a hint or a match that
    // does not fit this segment.
    if (words.isEmpty() || words.lowerBound < 0 || words.upperBound > static_cast<std::int64_t>(effective.size()))
        return std::nullopt;
    // The length is compared with what is left after the offset instead of adding the two, so a
    // huge length cannot overflow the sum.
    const auto fits = [textLength](const EffectiveWord& word) {
        return word.utf16Offset >= 0 && word.utf16Length >= 0 && word.utf16Offset <= textLength &&
               word.utf16Length <= textLength - word.utf16Offset;
    };
    const EffectiveWord& first = effective[static_cast<std::size_t>(words.lowerBound)];
    const EffectiveWord& last = effective[static_cast<std::size_t>(words.upperBound - 1)];
    // Only the outer two words are checked, because only their places make up the span.
    if (!fits(first) || !fits(last)) return std::nullopt;
    const HalfOpenRange span{first.utf16Offset, last.utf16Offset + last.utf16Length};
    // A span without units shows nothing, so callers can count on at least one unit.
    if (span.isEmpty()) return std::nullopt;
    return span;
}

std::int64_t hintTextLength(std::string_view text) {
    return static_cast<std::int64_t>(TextOffsets(text).utf16Length().value);
}

bool isASCIIText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The token in the form tokens are compared in: canonical composition
// (which leaves ASCII as it is).
std::string comparableToken(std::string_view piece) {
    // Tokens are compared byte by byte, so composed and decomposed spellings of a letter must be
    // brought to one form. locatedMatch does the same to the wanted tokens; the two have to stay
    // in step.
    std::string pieceToken = token(piece);
    return isASCIIText(pieceToken) ? pieceToken : Unicode::nfc(pieceToken);
}

// The parts of the window of `count` locations from `first`, or nothing when
// a seam between two segments lies at a pause of more than a second.
std::optional<std::vector<Match::Part>> windowParts(const std::vector<const Location*>& locations,
                                                    std::size_t first, std::size_t count) {
    std::vector<Match::Part> parts;
    for (std::size_t i = first; i < first + count; ++i) {
        const Location& location = *locations[i];
        // Still in the same segment: the part grows to this word and takes in any tokenless words
        // skipped on the way. Locations at words 3 and 5 give the words [3, 6) with a tokenCount
        // of 2. Pauses inside a segment are not looked at.
        if (!parts.empty() && parts.back().segment == location.segment) {
            parts.back().words.upperBound = location.word + 1;
            parts.back().tokenCount += 1;
            continue;
        }
        // A pause of exactly one second still passes, and so do segments that overlap in time,
        // where the difference is negative.
        if (!parts.empty() && location.start - locations[i - 1]->end > 1.0) return std::nullopt;
        parts.push_back(Match::Part{location.segment, HalfOpenRange{location.word, location.word + 1}, 1});
    }
    return parts;
}

}  // namespace

const std::vector<Location>& LocationIndex::of(const Transcript& transcript, std::size_t segment) {
    // Growing the outer vector moves the inner ones without moving their elements, so pointers to
    // locations handed out earlier stay valid. A reference to an inner vector itself does not
    // survive the growth.
    if (segment >= segments_.size()) segments_.resize(segment + 1);
    auto& kept = segments_[segment];
    if (kept) return *kept;
    // Set before the words are read, so a segment without any token is kept as an empty list and
    // not taken apart again on the next call.
    kept.emplace();
    const auto words = WordTiming::effectiveWords(transcript.segments[segment]);
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::string wordToken = comparableToken(words[w].text);
        // The word index still counts the skipped word, so the indices of neighbouring locations
        // can have gaps.
        if (wordToken.empty()) continue;
        kept->push_back(Location{static_cast<std::int64_t>(segment), static_cast<std::int64_t>(w),
                                 std::move(wordToken), words[w].start, words[w].end});
    }
    return *kept;
}

// Destroys the segment's locations, and with them what pointers from an earlier search refer to.
// The next of() makes them anew; an index past the end has nothing kept and is ignored.
void LocationIndex::invalidate(std::size_t segment) {
    if (segment < segments_.size()) segments_[segment].reset();
}

// Each criterion decides only when the ones before it are exactly equal. With the same exactID and
// an overlap of 0.4 each, a distance of 0.2 ranks before one of 0.5. Because a full tie is false
// both ways, a caller that replaces its best only on true keeps the one found first.
bool ranksBefore(const LocatedMatch& a, const LocatedMatch& b) {
    if (a.exactID != b.exactID) return a.exactID;
    if (a.overlap != b.overlap) return a.overlap > b.overlap;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.match.start < b.match.start;
}

std::string token(std::string_view piece) {
    std::string kept;
    // ASCII needs neither Unicode tables nor character splitting. Dropped characters leave no gap:
    // "Well-known," becomes "wellknown".
    if (isASCIIText(piece)) {
        for (const char c : piece) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'') {
                kept.push_back(c);
            } else if (c >= 'A' && c <= 'Z') {
                kept.push_back(static_cast<char>(c - 'A' + 'a'));
            }
        }
        return kept;
    }
    const std::string lower = Unicode::lowercased(piece);
    // Whole characters are kept or dropped, so a combining mark stays with its letter. U+2019 is
    // kept as it is and not turned into "'", so the two spellings of an apostrophe give different
    // tokens.
    Graphemes::forEach(lower, [&](std::size_t start, std::size_t end) {
        const std::string_view character = std::string_view(lower).substr(start, end - start);
        if (character == "'" || character == "\u2019" ||
            hintCharacterClass(character) == HintCharacterClass::letterOrNumber) {
            kept.append(character);
        }
        return true;
    });
    return kept;
}

std::vector<std::string> tokens(std::string_view text) {
    std::vector<std::string> result;
    for (const auto& piece : Graphemes::splitAtWhitespace(text)) {
        std::string pieceToken = token(piece);
        if (!pieceToken.empty()) result.push_back(std::move(pieceToken));
    }
    return result;
}

std::optional<LocatedMatch> locatedMatch(const LiveHint& hint, const Transcript& transcript, std::string_view text) {
    // This index lives for one call only. Callers with many texts for one transcript should pass
    // their own, or every word is taken apart again each time.
    LocationIndex index(transcript);
    return locatedMatch(hint, transcript, text, index);
}

std::optional<LocatedMatch> locatedMatch(const LiveHint& hint, const Transcript& transcript, std::string_view text,
                                         LocationIndex& index) {
    std::vector<std::string> wanted = tokens(text);
    if (wanted.empty()) return std::nullopt;
    // tokens() does not compose, while the tokens in the index are composed; without this step an
    // accented word could miss its equal.
    for (auto& wantedToken : wanted) {
        if (!isASCIIText(wantedToken)) wantedToken = Unicode::nfc(wantedToken);
    }
    std::vector<const Location*> locations;
    for (std::size_t s = 0; s < transcript.segments.size(); ++s) {
        // A segment without a track counts as "mic". Segments on other tracks are left out of the
        // list, so words on both sides of one become neighbours and a match can run across it.
        if (transcript.segments[s].track.value_or("mic") != hint.track) continue;
        for (const auto& location : index.of(transcript, s)) locations.push_back(&location);
    }
    const std::size_t count = wanted.size();
    if (locations.size() < count) return std::nullopt;

    const double hintMidpoint = (hint.start + hint.end) / 2;
    std::optional<LocatedMatch> best;
    // Tries each window of `count` neighbouring locations: 5 locations and 2 wanted tokens give
    // the starts 0 to 3.
    for (std::size_t first = 0; first + count <= locations.size(); ++first) {
        bool equal = true;
        for (std::size_t i = 0; i < count && equal; ++i) equal = locations[first + i]->token == wanted[i];
        if (!equal) continue;
        auto parts = windowParts(locations, first, count);
        if (!parts) continue;

        LocatedMatch candidate;
        candidate.match = Match{std::move(*parts), locations[first]->start, locations[first + count - 1]->end};
        const Match& match = candidate.match;
        const Match::Part& only = match.parts.front();
        // The word range must be equal, not just overlapping: a window covering part of the hint's
        // words is ranked by time like any other.
        candidate.exactID = match.parts.size() == 1 &&
                            transcript.segments[static_cast<std::size_t>(only.segment)].id == hint.segmentID &&
                            only.words == HalfOpenRange{hint.firstWord, hint.endWord};
        // For a hint at 10 to 12 and a match at 11.5 to 13 this is 12 - 11.5 = 0.5. Without common
        // time the difference is not positive and the overlap is 0.
        candidate.overlap = std::max(0.0, std::min(match.end, hint.end) - std::max(match.start, hint.start));
        candidate.distance = std::abs((match.start + match.end) / 2 - hintMidpoint);
        // Time between hint and match, whichever comes first; negative when they overlap. A hint
        // at 10 to 12 and a match at 12.8 to 13.4 give max(-3.4, 0.8) = 0.8, which is near enough.
        const double gap = std::max(hint.start - match.end, match.start - hint.end);
        // Written as a negated comparison so that a gap that is not a number is turned away too.
        // The hint's own words pass whatever their time.
        if (!(gap <= 1.0) && !candidate.exactID) continue;
        if (!best || ranksBefore(candidate, *best)) best = std::move(candidate);
    }
    return best;
}

std::optional<HalfOpenRange> characterRange(const HalfOpenRange& words, std::string_view expected,
                                            const TranscriptSegment& segment) {
    const std::u16string units = UTF16::units(segment.text);
    const auto length = static_cast<std::int64_t>(units.size());
    const auto span = plainWordSpan(words, segment, length);
    if (!span) return std::nullopt;
    const std::int64_t c = span->lowerBound, h = span->upperBound;

    const std::string trimmed = Unicode::trimmedWhitespace(expected);
    const std::u16string expectedUnits = UTF16::units(trimmed);
    const auto n = static_cast<std::int64_t>(expectedUnits.size());
    // The expected text is shorter than the words' span or longer than the whole segment, so no
    // window of its length can hold the words. An empty expected text ends here too, and the span
    // is returned without widening over punctuation.
    if (n < h - c || n > length) return span;

    // The starts of all windows of n units that lie in the text and contain the whole span. With a
    // length of 20, a span of [5, 9) and n = 6 they run from 3 to 5.
    const std::int64_t lowest = std::max<std::int64_t>(h - n, 0), highest = std::min(length - n, c);
    if (highest < lowest) return span;
    const std::string foldedExpected = Unicode::caseFolded(UTF16::decoded(expectedUnits));
    for (std::int64_t v = lowest; v <= highest; ++v) {
        const std::string window = UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(v),
                                                                                     static_cast<std::size_t>(n)));
        // The leftmost equal window wins. Only windows of exactly n units are tried, so text that
        // is equivalent but has another number of units goes on to the widening below.
        if (Unicode::canonicallyEqual(Unicode::caseFolded(window), foldedExpected)) return HalfOpenRange{v, v + n};
    }

    const bool leading = beginsWithHintMark(trimmed), trailing = endsWithHintMark(trimmed);
    // No window shows the expected text, so the span is widened only on a side where that text has
    // a mark itself.
    if (!leading && !trailing) return span;
    const HintCharacterIndex characters(segment.text);
    auto from = characters.index(c), to = characters.index(h);
    // An end inside a character cannot be widened character by character, so the plain span
    // stands.
    if (!from || !to) return span;
    // Takes in only marks that directly adjoin and stops at white space, unlike
    // expandingBoundaryMarks. In `say "Hello" now` with the span [5, 10) and `"hallo"` expected,
    // both quotes are added and the result is [4, 11).
    if (leading) {
        while (*from > 0 && isHintBoundaryMark(characters.characters[*from - 1])) --*from;
    }
    if (trailing) {
        while (*to < characters.size() && isHintBoundaryMark(characters.characters[*to])) ++*to;
    }
    return HalfOpenRange{characters.starts[*from], characters.starts[*to]};
}

HalfOpenRange expandingBoundaryMarks(std::string_view text, const HalfOpenRange& range, bool leading,
                                     bool trailing) {
    const HintCharacterIndex characters(text);
    const auto from = characters.index(range.lowerBound), to = characters.index(range.upperBound);
    if (!from || !to) return range;
    const auto& chars = characters.characters;
    const auto isLetterOrNumber = [](const std::string& c) {
        return hintCharacterClass(c) == HintCharacterClass::letterOrNumber;
    };
    const auto isWhitespace = [](const std::string& c) {
        return hintCharacterClass(c) == HintCharacterClass::whitespace;
    };

    HalfOpenRange widened = range;
    if (leading) {
        std::size_t p = *from;
        bool passedMark = false;
        // Walks over marks and white space alike up to the nearest letter or number, noting
        // whether there was a mark at all. If there was only white space, the end stays where it
        // was.
        while (p > 0 && !isLetterOrNumber(chars[p - 1])) {
            passedMark = passedMark || isHintBoundaryMark(chars[p - 1]);
            --p;
        }
        // Steps back over white space at the outer end. For "one + two" and the range [6, 9) the
        // walk stops at 3, the space there is given back, and the range becomes [4, 9).
        if (passedMark) {
            while (p < *from && isWhitespace(chars[p])) ++p;
            widened.lowerBound = characters.starts[p];
        }
    }
    if (trailing) {
        std::size_t q = *to;
        bool passedMark = false;
        while (q < chars.size() && !isLetterOrNumber(chars[q])) {
            passedMark = passedMark || isHintBoundaryMark(chars[q]);
            ++q;
        }
        // The mirror image of the leading side; the mark that was passed stops the way back before
        // it reaches the old end.
        if (passedMark) {
            while (q > *to && isWhitespace(chars[q - 1])) --q;
            widened.upperBound = characters.starts[q];
        }
    }
    return widened;
}

std::optional<std::vector<HalfOpenRange>> characterRanges(const Match& match, std::string_view expected,
                                                          const Transcript& transcript) {
    const std::string trimmed = Unicode::trimmedWhitespace(expected);
    const bool leadingMark = !trimmed.empty() && beginsWithHintMark(trimmed);
    const bool trailingMark = !trimmed.empty() && endsWithHintMark(trimmed);
    std::vector<HalfOpenRange> ranges;
    for (std::size_t i = 0; i < match.parts.size(); ++i) {
        const Match::Part& part = match.parts[i];
        if (part.segment < 0 || part.segment >= static_cast<std::int64_t>(transcript.segments.size()))
            return std::nullopt;
        const TranscriptSegment& segment = transcript.segments[static_cast<std::size_t>(part.segment)];
        const auto span = plainWordSpan(part.words, segment, hintTextLength(segment.text));
        if (!span) return std::nullopt;
        // Ends at a seam are widened whatever `expected` looks like. Of three parts, the middle
        // one is widened on both sides, the first always on its right and the last always on its
        // left; only the two outer ends depend on the marks of `expected`.
        ranges.push_back(expandingBoundaryMarks(segment.text, *span, i > 0 || leadingMark,
                                                i + 1 < match.parts.size() || trailingMark));
    }
    return ranges;
}

std::optional<std::string> displayedText(const Match& match, std::string_view expected,
                                         const Transcript& transcript) {
    const auto ranges = characterRanges(match, expected, transcript);
    if (!ranges) return std::nullopt;
    std::string shown;
    // There is one range per part in the same order, so index i serves both lists. A part that
    // failed has already ended the call above, which also means the segment index is in range
    // here.
    for (std::size_t i = 0; i < ranges->size(); ++i) {
        const auto& segment = transcript.segments[static_cast<std::size_t>(match.parts[i].segment)];
        const std::u16string units = UTF16::units(segment.text);
        const HalfOpenRange& range = (*ranges)[i];
        // The ranges count UTF-16 units, so the cut is made in the units and not in the UTF-8
        // bytes of the text.
        const std::string piece = UTF16::decoded(std::u16string_view(units).substr(
            static_cast<std::size_t>(range.lowerBound), static_cast<std::size_t>(range.count())));
        if (i > 0) shown += ' ';
        shown += Unicode::trimmedWhitespace(piece);
    }
    return shown;
}

}  // namespace auren::LiveHints
