/*
 * Joins two accounts of one track at a single time. Live segments keep the words that start before
 * it and replayed segments those that start at or after it, so the two tests complement each other
 * and must change together. A segment that is cut takes its text from the original by the words'
 * UTF-16 offsets; when those offsets don't fit the text, both text and offsets are rebuilt from
 * the words. The result is then put in time order.
 */
#include "AurenCore/Transcript/TranscriptCoverage.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <set>
#include <string>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/TextOffsets.hpp"

namespace auren::TranscriptCoverage {

namespace {

// The byte offsets at which the text's characters begin, and its end.
std::set<std::size_t> characterBoundaries(const std::string& text) {
    std::set<std::size_t> boundaries{0};
    std::size_t at = 0;
    for (const auto& character : Graphemes::split(text)) {
        // Adds up the bytes of each character, so "aé" with a two-byte é gives 0, 1 and 3.
        at += character.size();
        boundaries.insert(at);
    }
    return boundaries;
}

// The text between two UTF-16 offsets, when both fit and fall on character boundaries.
std::optional<std::string> text(const std::string& value, std::int64_t from, std::int64_t to) {
    // Checked first, because the casts to an unsigned size below would turn a negative offset into
    // a huge one.
    if (from < 0 || to < from) return std::nullopt;
    const TextOffsets offsets(value);
    if (static_cast<std::size_t>(to) > offsets.utf16Length().value) return std::nullopt;
    const auto start = offsets.utf8(UTF16Offset{static_cast<std::size_t>(from)});
    const auto end = offsets.utf8(UTF16Offset{static_cast<std::size_t>(to)});
    if (!start || !end) return std::nullopt;
    // An offset can be valid in UTF-16 and still fall inside a character, such as between a letter
    // and its combining accent; such a cut is refused.
    const auto boundaries = characterBoundaries(value);
    if (!boundaries.contains(start->value) || !boundaries.contains(end->value)) return std::nullopt;
    return value.substr(start->value, end->value - start->value);
}

std::string trimmingTrailingWhitespace(const std::string& value) {
    auto characters = Graphemes::split(value);
    while (!characters.empty() && Characters::isWhitespace(characters.back())) characters.pop_back();
    std::string result;
    for (const auto& character : characters) result += character;
    return result;
}

std::int64_t utf16Length(const std::string& value) {
    return static_cast<std::int64_t>(TextOffsets(value).utf16Length().value);
}

std::vector<TimedWord> rebased(std::vector<TimedWord> words) {
    std::int64_t offset = 0;
    for (auto& word : words) {
        word.utf16Offset = offset;
        word.utf16Length = utf16Length(word.text);
        // The extra 1 is the space the callers join the words with, so the separator there must
        // stay one UTF-16 unit long. "hi" and "you" get offsets 0 and 3.
        offset += word.utf16Length + 1;
    }
    return words;
}


}  // namespace

double coverageEnd(const std::vector<TranscriptSegment>& live, std::optional<double> behindFrom) {
    double latest = 0;
    bool any = false;
    for (const auto& segment : live) {
        // An infinite end would win every comparison and NaN can't be ordered, so neither counts.
        // Ends of 4, NaN and 6.5 with behindFrom 5 give 5; no finite end at all gives 0.
        if (!std::isfinite(segment.end)) continue;
        latest = any ? std::max(latest, segment.end) : segment.end;
        any = true;
    }
    if (behindFrom && std::isfinite(*behindFrom)) latest = std::min(latest, *behindFrom);
    return std::max(latest, 0.0);
}

std::optional<TranscriptSegment> prefix(const TranscriptSegment& segment, double time) {
    std::vector<TimedWord> kept;
    for (const auto& word : segment.words) {
        if (word.start < time) kept.push_back(word);
    }
    // A segment without words also returns here unchanged, which is why merge places those by
    // their midpoint instead.
    if (kept.size() == segment.words.size()) return segment;
    if (kept.empty()) return std::nullopt;
    TranscriptSegment cut = segment;
    // Where the kept words' text ends; none when stored offsets overflow.
    std::optional<std::int64_t> end;
    for (const auto& word : kept) {
        std::int64_t wordEnd = 0;
        // The offsets are stored data, and signed overflow is undefined in C++, so the sum is
        // checked. Without an end, the text is rebuilt from the words.
        if (__builtin_add_overflow(word.utf16Offset, word.utf16Length, &wordEnd)) {
            end.reset();
            break;
        }
        // The largest end is taken, not the last word's, so the words need not be in text order.
        end = end ? std::max(*end, wordEnd) : wordEnd;
    }
    if (auto head = end ? text(segment.text, 0, *end) : std::nullopt) {
        cut.text = trimmingTrailingWhitespace(*head);
        // The cut text still begins at offset 0, so the words' offsets stay as they are.
        cut.words = kept;
    } else {
        cut.words = rebased(kept);
        cut.text = joined(cut.words, " ", &TimedWord::text);
    }
    double wordsEnd = kept.front().end;
    for (const auto& word : kept) wordsEnd = std::max(wordsEnd, word.end);
    // Kept within the segment's own range: in a segment from 2 to 5, words ending at 3.4 give 3.4,
    // and a word ending at 6 gives 5.
    cut.end = std::max(segment.start, std::min(wordsEnd, segment.end));
    return cut;
}

std::optional<TranscriptSegment> suffix(const TranscriptSegment& segment, double time) {
    std::vector<TimedWord> kept;
    for (const auto& word : segment.words) {
        if (time <= word.start) kept.push_back(word);
    }
    if (kept.size() == segment.words.size()) return segment;
    if (kept.empty()) return std::nullopt;
    TranscriptSegment cut = segment;
    // The prefix of a segment keeps its id, so a shortened suffix takes a new one.
    cut.id = newUUIDString();
    std::int64_t start = kept.front().utf16Offset;
    for (const auto& word : kept) start = std::min(start, word.utf16Offset);
    if (auto tail = text(segment.text, start, utf16Length(segment.text))) {
        cut.text = trimmingTrailingWhitespace(*tail);
        // The text now begins at the first kept word, so offsets move back by as much: cutting
        // "hello world" to its second word moves it from 6 to 0.
        for (auto& word : kept) word.utf16Offset -= start;
        cut.words = kept;
    } else {
        cut.words = rebased(kept);
        cut.text = joined(cut.words, " ", &TimedWord::text);
    }
    double wordsStart = kept.front().start;
    for (const auto& word : kept) wordsStart = std::min(wordsStart, word.start);
    cut.start = std::min(segment.end, std::max(segment.start, wordsStart));
    return cut;
}

std::vector<TranscriptSegment> merge(const std::vector<TranscriptSegment>& live,
                                     const std::vector<TranscriptSegment>& replayed, double coverageEnd) {
    std::vector<TranscriptSegment> combined;
    for (const auto& segment : live) {
        if (!segment.words.empty()) {
            if (auto cut = prefix(segment, coverageEnd)) combined.push_back(std::move(*cut));
        } else if ((segment.start + segment.end) * 0.5 < coverageEnd) {
            combined.push_back(segment);
        }
    }
    for (const auto& segment : replayed) {
        if (!segment.words.empty()) {
            if (auto cut = suffix(segment, coverageEnd)) combined.push_back(std::move(*cut));
        } else if (coverageEnd <= (segment.start + segment.end) * 0.5) {
            combined.push_back(segment);
        }
    }
    // Live segments were added first, so on equal start and track they stay ahead of the replayed
    // ones.
    return inTimeOrder(std::move(combined));
}

std::vector<TranscriptSegment> inTimeOrder(std::vector<TranscriptSegment> segments) {
    std::vector<std::size_t> order(segments.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes and not the segments, so that the original place is at hand to settle ties.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = segments[a];
        const auto& y = segments[b];
        // Total over NaN: a start that is not a number sorts last.
        const bool xn = std::isnan(x.start), yn = std::isnan(y.start);
        if (xn != yn) return yn;
        if (!xn && x.start != y.start) return x.start < y.start;
        const std::string xt = x.track.value_or(""), yt = y.track.value_or("");
        if (xt != yt) return xt < yt;
        return a < b;
    });
    std::vector<TranscriptSegment> result;
    result.reserve(segments.size());
    // Each index occurs once in the order, so no segment is moved from twice.
    for (const auto index : order) result.push_back(std::move(segments[index]));
    return result;
}

}  // namespace auren::TranscriptCoverage
