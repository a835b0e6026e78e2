// Reading a fix's provenance back and reverting one automatic fix; the rest
// of WordFixes is in WordFixes.cpp.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordFixHeard.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::WordFixes {

namespace {

// The length is compared with the room left after the offset instead of adding the two, so huge
// values cannot overflow. With a text of 10 units, offset 8 and length 2 pass, while length 3
// fails because only 2 units are left.
bool provenanceInside(const EffectiveWord& word, std::int64_t textLength) {
    return word.utf16Offset >= 0 && word.utf16Length >= 0 && word.utf16Offset <= textLength
           && word.utf16Length <= textLength - word.utf16Offset;
}

bool provenanceIsAutomatic(const TranscriptWordFixKind& kind) {
    return kind == TranscriptWordFixKind::correction || kind == TranscriptWordFixKind::term;
}

// The fix names existing words and a heard word count its heard text can hold.
bool provenanceNamesWords(const TranscriptWordFix& fix, std::size_t wordCount) {
    // Callers cast `first` and `end - 1` to unsigned indexes right after this check, so negative,
    // empty and too long ranges all have to stop here.
    if (fix.first < 0 || fix.first >= fix.end || fix.end > static_cast<std::int64_t>(wordCount)) return false;
    return !fix.heardWords || heardWordCount(fix, std::numeric_limits<std::int64_t>::max()).has_value();
}

// Words [current, current + count) and [original, original + count) say the same.
bool provenanceSameWords(std::span<const EffectiveWord> currentWords, std::size_t current,
                         std::span<const EffectiveWord> originalWords, std::size_t original, std::size_t count) {
    // There are no bounds checks here: the caller must have shown that both lists hold `count`
    // more words. Only the texts are compared, so differing times do not matter, and a count of
    // zero is a match.
    for (std::size_t i = 0; i < count; ++i) {
        if (currentWords[current + i].text != originalWords[original + i].text) return false;
    }
    return true;
}

// The range counts UTF-16 units, not bytes, so the slice is taken from the encoded text and
// decoded afterwards.
std::string provenanceSlice(std::u16string_view units, HalfOpenRange range) {
    return UTF16::decoded(
        units.substr(static_cast<std::size_t>(range.lowerBound), static_cast<std::size_t>(range.count())));
}

std::optional<std::size_t> provenanceSegmentIndex(const Transcript& transcript, const std::string& segmentID) {
    for (std::size_t i = 0; i < transcript.segments.size(); ++i) {
        if (transcript.segments[i].id == segmentID) return i;
    }
    return std::nullopt;
}

// The base's timed words wholly inside `range`, counted from its start.
std::optional<std::vector<TimedWord>> provenanceRestoredWords(const std::vector<TimedWord>& words,
                                                              HalfOpenRange range) {
    std::vector<TimedWord> restored;
    for (const auto& word : words) {
        // Words that only partly overlap the range are left out. For the range 10 to 20, a word at
        // 12 of length 4 is kept and moved to offset 2, while one at 18 of length 3 is dropped,
        // since only 2 units remain.
        if (word.utf16Offset < range.lowerBound || word.utf16Length < 0) continue;
        if (word.utf16Offset > range.upperBound || word.utf16Length > range.upperBound - word.utf16Offset) continue;
        TimedWord moved = word;
        moved.utf16Offset -= range.lowerBound;
        restored.push_back(std::move(moved));
    }
    // A range without any timed word gives no list at all rather than an empty one.
    if (restored.empty()) return std::nullopt;
    return restored;
}

AurenError provenanceRefusal(const char* message) { return AurenError::invalidInput(message); }

}  // namespace

// The range runs from the start of the fix's first word to the end of its last, so the text
// between its words belongs to it. Words at offset 0 with length 3 and offset 4 with length 5 give
// 0 to 9. Damaged positions or an empty range give nothing.
std::optional<HalfOpenRange> characterRange(const TranscriptWordFix& fix, const std::vector<EffectiveWord>& words,
                                            std::int64_t textLength) {
    if (!provenanceNamesWords(fix, words.size())) return std::nullopt;
    const EffectiveWord& first = words[static_cast<std::size_t>(fix.first)];
    const EffectiveWord& last = words[static_cast<std::size_t>(fix.end - 1)];
    if (!provenanceInside(first, textLength) || !provenanceInside(last, textLength)) return std::nullopt;
    const HalfOpenRange range{first.utf16Offset, last.utf16Offset + last.utf16Length};
    if (range.isEmpty()) return std::nullopt;
    return range;
}

// Finds which base words each fix stands for by walking both word lists with one cursor each.
// Words between fixes must read the same on both sides. If a fix covers current word 2 and was
// heard as two words, it gets base words 2 to 4, and the cursors move on to 3 and 4. One mismatch
// voids the whole answer, because each position depends on the fixes before it; the result is then
// an empty vector.
std::vector<std::optional<HalfOpenRange>> originalWordRanges(const std::vector<TranscriptWordFix>& fixes,
                                                             std::span<const EffectiveWord> currentWords,
                                                             std::span<const EffectiveWord> originalWords,
                                                             std::u16string_view originalText) {
    // Positions are sorted instead of the fixes themselves, so that `ranges` can be returned in
    // the order the caller passed the fixes.
    std::vector<std::size_t> order(fixes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return fixes[a].first != fixes[b].first ? fixes[a].first < fixes[b].first : fixes[a].end < fixes[b].end;
    });
    std::vector<std::optional<HalfOpenRange>> ranges(fixes.size());
    const auto currentCount = static_cast<std::int64_t>(currentWords.size());
    const auto originalCount = static_cast<std::int64_t>(originalWords.size());
    std::int64_t current = 0;
    std::int64_t original = 0;
    for (const std::size_t index : order) {
        const TranscriptWordFix& fix = fixes[index];
        // A fix that starts before the cursor overlaps the previous one, and the walk could no
        // longer tell which base words belong to which.
        if (fix.first < current || fix.first >= fix.end || fix.end > currentCount) return {};
        const std::int64_t gap = fix.first - current;
        if (gap > originalCount - original) return {};
        if (!provenanceSameWords(currentWords, static_cast<std::size_t>(current), originalWords,
                                 static_cast<std::size_t>(original), static_cast<std::size_t>(gap))) {
            return {};
        }
        const std::int64_t position = original + gap;
        std::int64_t heard = 0;
        // For these kinds the base is taken to hold as many words as the fix covers now. The other
        // kinds take their count from what was heard, limited by the base words still left.
        const bool stoodInBase = fix.kind == TranscriptWordFixKind::reviewRevert
                                 || fix.kind == TranscriptWordFixKind::liveCorrection
                                 || fix.kind == TranscriptWordFixKind::reviewEdit;
        if (stoodInBase) {
            heard = fix.end - fix.first;
        } else {
            const auto count = heardWordCount(fix, originalCount - position);
            if (!count) return {};
            heard = *count;
        }
        if (heard <= 0 || heard > originalCount - position) return {};
        const HalfOpenRange range{position, position + heard};
        // For automatic fixes a matching count is not enough: the base words at this place must
        // also fit the recorded heard text.
        if (provenanceIsAutomatic(fix.kind) && !heardFits(fix, originalWords, range, originalText)) return {};
        ranges[index] = range;
        current = fix.end;
        original = position + heard;
    }
    // The remainders must be equally long before they are compared, since the comparison below
    // would otherwise read past the end of the base words.
    if (currentCount - current != originalCount - original) return {};
    if (!provenanceSameWords(currentWords, static_cast<std::size_t>(current), originalWords,
                             static_cast<std::size_t>(original), static_cast<std::size_t>(currentCount - current))) {
        return {};
    }
    return ranges;
}

// Translates one fix into a text range of the base segment. The whole fix list is needed for this,
// because earlier fixes may have changed the number of words in front of it.
std::optional<HalfOpenRange> originalRange(std::int64_t index, const std::vector<TranscriptWordFix>& fixes,
                                           const std::vector<EffectiveWord>& currentWords,
                                           const TranscriptSegment& segment) {
    if (index < 0 || index >= static_cast<std::int64_t>(fixes.size())) return std::nullopt;
    const TranscriptWordFix& fix = fixes[static_cast<std::size_t>(index)];
    if (!provenanceNamesWords(fix, currentWords.size())) return std::nullopt;
    const std::vector<EffectiveWord> originalWords = WordTiming::effectiveWords(segment);
    const std::u16string originalText = UTF16::units(segment.text);
    const auto ranges = originalWordRanges(fixes, currentWords, originalWords, originalText);
    // A failed walk returns an empty vector, so this bounds check is also where that failure is
    // noticed.
    if (static_cast<std::size_t>(index) >= ranges.size()) return std::nullopt;
    const auto& words = ranges[static_cast<std::size_t>(index)];
    if (!words || words->isEmpty()) return std::nullopt;
    // The fix is restated in base word numbers so that `characterRange` can be used again. The
    // heard word count is left out, as the walk has already settled it.
    const TranscriptWordFix placed{words->lowerBound, words->upperBound, fix.heard, fix.kind, std::nullopt,
                                   std::nullopt};
    return characterRange(placed, originalWords, static_cast<std::int64_t>(originalText.size()));
}

// Builds a new revision in which one automatic fix is replaced by the base's text; `current`
// itself is not changed. Every refusal is thrown before the result is made.
Transcript reverting(const WordRef& word, const Transcript& current, const Transcript& base, Date now) {
    if (auto refusal = TranscriptWordEdit::structureRefusal(word.segmentID, current, base)) throw *refusal;
    const auto currentIndex = provenanceSegmentIndex(current, word.segmentID);
    const auto baseIndex = provenanceSegmentIndex(base, word.segmentID);
    // Base positions mean something only against the very transcript the fixes were made from, so
    // both the recorded id and the segment must match.
    if (!current.fixedFrom || *current.fixedFrom != base.id || !currentIndex || !baseIndex) {
        throw provenanceRefusal("That word fix no longer belongs to the current transcript.");
    }
    const TranscriptSegment& segment = current.segments[*currentIndex];
    const TranscriptSegment& original = base.segments[*baseIndex];
    const std::vector<TranscriptWordFix> fixes = segment.fixes.value_or(std::vector<TranscriptWordFix>{});
    const auto reverted = std::find_if(fixes.begin(), fixes.end(), [&](const TranscriptWordFix& fix) {
        // `end` is exclusive: a fix from 2 to 4 is found through word 2 or 3, not 4.
        return provenanceIsAutomatic(fix.kind) && fix.first <= word.word && word.word < fix.end;
    });
    if (reverted == fixes.end()) throw provenanceRefusal("That word was not fixed automatically.");
    const auto revertedIndex = static_cast<std::int64_t>(reverted - fixes.begin());

    const std::vector<EffectiveWord> words = WordTiming::effectiveWords(segment);
    const std::u16string units = UTF16::units(segment.text);
    const auto textLength = static_cast<std::int64_t>(units.size());
    const auto currentRange = characterRange(*reverted, words, textLength);
    const auto originalTextRange = originalRange(revertedIndex, fixes, words, original);
    // The message depends on all fixes of the segment, not just the chosen one, since a single
    // automatic fix without a heard word count can spoil the walk for the others.
    const auto unmatched = [&]() {
        const bool older = std::any_of(fixes.begin(), fixes.end(), [](const TranscriptWordFix& fix) {
            return provenanceIsAutomatic(fix.kind) && !fix.heardWords;
        });
        return older ? TranscriptWordEdit::olderFix()
                     : provenanceRefusal("That word fix cannot be matched to the original transcript.");
    };
    if (!currentRange || !originalTextRange) throw unmatched();

    const std::string restoredText = provenanceSlice(UTF16::units(original.text), *originalTextRange);
    auto working = Working::of(segment, false);
    if (!working) throw TranscriptWordEdit::damagedMarks();
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        // The reverted fix gets no mark, as the replacement below takes its place. The others are
        // marked by ranges in the text before the change, the same measure `currentRange` uses.
        if (static_cast<std::int64_t>(i) == revertedIndex) continue;
        const TranscriptWordFix& fix = fixes[i];
        if (const auto range = characterRange(fix, words, textLength)) {
            working->marks.push_back(Working::Mark{*range, fix.heard, fix.kind, fix.heardWords, fix.deleted});
        }
    }
    // The restored words are recorded as `reviewRevert`, which `originalWordRanges` counts one for
    // one against the base, so the remaining fixes can still be placed later.
    const Replacement replacement{*currentRange,
                                  restoredText,
                                  TranscriptWordFixKind::reviewRevert,
                                  std::nullopt,
                                  std::nullopt,
                                  provenanceRestoredWords(original.words, *originalTextRange),
                                  std::nullopt};
    const Working applied = applying({replacement}, *working);
    // A replacement that did not apply would drop the fix without putting the heard words back.
    if (applied == *working) throw provenanceRefusal("That word fix cannot be matched to the original transcript.");

    // Copying `current` keeps `fixedFrom`, so the new revision still points to the same base and
    // its other fixes can be reverted too.
    Transcript result = current;
    result.id = newUUIDString();
    result.createdAt = now;
    result.segments[*currentIndex] = finished(applied, segment);
    return result;
}

}  // namespace auren::WordFixes
