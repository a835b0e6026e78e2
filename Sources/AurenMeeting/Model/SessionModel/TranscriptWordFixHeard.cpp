/*
 * Checks a fix's record of what was heard against a segment's words and text. heardWordCount
 * settles how many words that was; heardFits checks the positions, narrows the text to the stretch
 * between the neighbouring words and searches that window for the heard text. The private scan
 * offers each occurrence in turn to a callback, which accepts the first one that touches both end
 * words of the range. Positions that do not fit give false before they are used to slice the text.
 */
#include "AurenMeeting/Model/SessionModel/TranscriptWordFixHeard.hpp"

#include <cstddef>
#include <functional>
#include <string>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"

namespace auren {

namespace {

// True when units [offset, offset + length) lie inside text of `count` units.
bool heardFitsInside(const EffectiveWord& word, std::int64_t count) {
    // The length is compared with what is left after the offset, so the two are not added before
    // they are known to fit, and the sum cannot overflow.
    return word.utf16Offset >= 0 && word.utf16Length >= 0 && word.utf16Offset <= count
           && word.utf16Length <= count - word.utf16Offset;
}

// True when `found(start)` holds for some occurrence of `pattern` (not empty)
// in `text`, asked in text order; a prefix-function scan, linear in both.
bool heardFitsAnyOccurrence(std::u16string_view text, std::u16string_view pattern,
                            const std::function<bool(std::size_t)>& found) {
    // border[i] is the length of the longest proper prefix of the pattern that also ends at i; for
    // "abab" it is 0, 0, 1, 2.
    std::vector<std::size_t> border(pattern.size(), 0);
    for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = border[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        border[i] = k;
    }
    for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != pattern[k]) k = border[k - 1];
        if (text[i] == pattern[k]) ++k;
        if (k == pattern.size()) {
            if (found(i + 1 - pattern.size())) return true;
            // A refused hit falls back to its border, not to zero, so overlapping occurrences are
            // offered too: "aa" in "aaa" is tried at 0 and 1. It also keeps k a valid index into
            // the pattern.
            k = border[k - 1];
        }
    }
    return false;
}

}  // namespace

std::optional<std::int64_t> heardWordCount(const TranscriptWordFix& fix, std::int64_t within) {
    const std::u16string heard = UTF16::units(fix.heard);
    std::int64_t count = 0;
    if (fix.heardWords) {
        if (*fix.heardWords > static_cast<std::int64_t>(heard.size())) return std::nullopt;
        count = *fix.heardWords;
    } else {
        count = static_cast<std::int64_t>(WordFixes::tokens(heard).size());
    }
    if (count <= 0 || count > within) return std::nullopt;
    return count;
}

bool heardFits(const TranscriptWordFix& fix, std::span<const EffectiveWord> words, HalfOpenRange range,
               std::u16string_view units) {
    const std::u16string heard = UTF16::units(fix.heard);
    const auto wordCount = static_cast<std::int64_t>(words.size());
    const auto count = static_cast<std::int64_t>(units.size());
    if (heard.empty() || range.lowerBound < 0 || range.isEmpty() || range.upperBound > wordCount) return false;
    const EffectiveWord& first = words[static_cast<std::size_t>(range.lowerBound)];
    const EffectiveWord& last = words[static_cast<std::size_t>(range.upperBound - 1)];
    if (!heardFitsInside(first, count) || !heardFitsInside(last, count)) return false;
    const std::int64_t firstEnd = first.utf16Offset + first.utf16Length;
    const std::int64_t lastEnd = last.utf16Offset + last.utf16Length;
    if (first.utf16Offset >= lastEnd) return false;
    std::int64_t windowStart = 0;
    if (range.lowerBound > 0) {
        const EffectiveWord& before = words[static_cast<std::size_t>(range.lowerBound - 1)];
        windowStart = before.utf16Offset + before.utf16Length;
        if (windowStart < 0 || windowStart > first.utf16Offset) return false;
    }
    std::int64_t windowEnd = count;
    if (range.upperBound < wordCount) {
        windowEnd = words[static_cast<std::size_t>(range.upperBound)].utf16Offset;
        if (windowEnd < lastEnd || windowEnd > count) return false;
    }
    const auto heardLength = static_cast<std::int64_t>(heard.size());
    if (windowEnd - windowStart < heardLength) return false;
    const std::u16string_view window = units.substr(static_cast<std::size_t>(windowStart),
                                                    static_cast<std::size_t>(windowEnd - windowStart));
    return heardFitsAnyOccurrence(window, heard, [&](std::size_t at) {
        const std::int64_t start = windowStart + static_cast<std::int64_t>(at);
        // The hit must begin before the first word ends, and its last unit must reach the last
        // word's start. In "a bc de f" with the range over "bc de", "c d" starts at 3, before 4,
        // and its last unit is at 5, where "de" begins, so it fits; "bc" alone ends at unit 3 and
        // does not.
        return start < firstEnd && start + heardLength - 1 >= last.utf16Offset;
    });
}

bool heardFits(const TranscriptWordFix& fix, const std::vector<EffectiveWord>& words, HalfOpenRange range,
               std::u16string_view units) {
    return heardFits(fix, std::span<const EffectiveWord>(words), range, units);
}

}  // namespace auren
