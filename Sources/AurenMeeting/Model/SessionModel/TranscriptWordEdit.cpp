/*
 * Checks that a segment's word positions agree with its text, and turns ranges of word positions
 * into the text they show. A refusal starts in structureRefusal, which rules out repeated segment
 * ids, looks the segment up, then has isDamaged hold the words against the text and the fixes
 * against the words. Shown and removed text instead pass through extent, which works in UTF-16
 * units, so UTF-8 text is converted before the call and the result decoded after it. No state is
 * kept between calls: results are new values and the arguments stay unchanged.
 */
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <set>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::TranscriptWordEdit {

namespace {

// The indexes of the turns with a span of the segment that holds the word.
std::vector<std::size_t> wordEditOwners(std::int64_t word, std::string_view segmentID,
                                        const std::vector<std::vector<WordSpan>>& turns) {
    // Filled in rising turn order, and the break below adds a turn once even when several of its
    // spans hold the word. Two lists are therefore equal exactly when the sets of turns are.
    std::vector<std::size_t> owners;
    for (std::size_t turn = 0; turn < turns.size(); ++turn) {
        for (const auto& span : turns[turn]) {
            if (span.segmentID == segmentID && span.contains(word)) {
                owners.push_back(turn);
                break;
            }
        }
    }
    return owners;
}

// True when `next` gives, until it gives nothing, words with the owners of the first.
bool wordEditSameOwners(const std::function<std::optional<std::int64_t>()>& next, std::string_view segmentID,
                        const std::vector<std::vector<WordSpan>>& turns) {
    // The first word is taken from `next` here, so the loop below starts at the second. An empty
    // owner list is compared like any other: a word with no turn differs from a word with one.
    const auto first = next();
    if (!first) return true;
    const std::vector<std::size_t> owners = wordEditOwners(*first, segmentID, turns);
    while (const auto word = next()) {
        if (wordEditOwners(*word, segmentID, turns) != owners) return false;
    }
    return true;
}


// Signed like the word positions, so that a negative offset compares as negative instead of
// turning into a huge unsigned number.
std::int64_t wordEditCount(std::u16string_view units) { return static_cast<std::int64_t>(units.size()); }

// True when units [offset, offset + length) lie inside text of `count` units.
bool wordEditInside(std::int64_t offset, std::int64_t length, std::int64_t count) {
    // Written as count - offset because offset + length could overflow on a corrupt length; the
    // earlier tests keep the difference from going negative. With count 5, offset 3 and length 2
    // fit (2 <= 2), and so does offset 5 with length 0.
    return offset >= 0 && length >= 0 && offset <= count && length <= count - offset;
}

// True when `position`, strictly inside the text, falls on the second half of a surrogate pair.
bool wordEditInsidePair(std::u16string_view units, std::int64_t position) {
    // Both ends of the text are valid boundaries, and returning early for them also keeps the
    // index below in range when a word ends exactly at the end of the text.
    if (position <= 0 || position >= wordEditCount(units)) return false;
    return (units[static_cast<std::size_t>(position)] & 0xFC00) == 0xDC00;
}

// A unit that is a whole character of white space (a surrogate never is).
bool wordEditBlankUnit(char16_t unit) {
    // Surrogates are ruled out first because half a pair is not a character that could be looked
    // up by itself.
    return !(unit >= 0xD800 && unit <= 0xDFFF) && Unicode::isWhitespaceOrNewline(static_cast<char32_t>(unit));
}

// Each word inside the text, in order, clear of surrogate pairs and saying
// what the text says where it points.
bool wordEditWordsFitUnits(const std::vector<EffectiveWord>& words, std::u16string_view units) {
    const std::int64_t count = wordEditCount(units);
    std::int64_t previousEnd = 0;
    for (const auto& word : words) {
        const std::int64_t offset = word.utf16Offset;
        const std::int64_t length = word.utf16Length;
        // Must come before the lines below: it keeps substr from throwing and offset + length from
        // overflowing. A word may start exactly where the one before it ended.
        if (!wordEditInside(offset, length, count) || offset < previousEnd) return false;
        if (wordEditInsidePair(units, offset) || wordEditInsidePair(units, offset + length)) return false;
        const std::string pointed = UTF16::decoded(units.substr(static_cast<std::size_t>(offset),
                                                                static_cast<std::size_t>(length)));
        // Both sides are trimmed, so a word stored as " hello" still matches a stretch that reads
        // "hello", while "Hello" does not.
        if (Unicode::trimmedWhitespace(pointed) != Unicode::trimmedWhitespace(word.text)) return false;
        previousEnd = offset + length;
    }
    return true;
}

// The same over UTF-8 text. Text of ASCII characters alone is its own
// UTF-16 form, one unit a byte and no surrogate pair in it, so its words are
// checked on the bytes; any other text is converted first.
bool wordEditWordsFit(const std::vector<EffectiveWord>& words, std::string_view text) {
    // Empty text passes as ASCII. The cast matters where char is signed: bytes from 0x80 up would
    // be negative there and count as below 0x80.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return wordEditWordsFitUnits(words, UTF16::units(text));
    const auto count = static_cast<std::int64_t>(text.size());
    std::int64_t previousEnd = 0;
    for (const auto& word : words) {
        const std::int64_t offset = word.utf16Offset;
        const std::int64_t length = word.utf16Length;
        if (!wordEditInside(offset, length, count) || offset < previousEnd) return false;
        const std::string_view pointed = text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        // The plain comparison comes first so that words which match exactly skip the trimming.
        if (pointed != word.text && Unicode::trimmedWhitespace(pointed) != Unicode::trimmedWhitespace(word.text)) {
            return false;
        }
        previousEnd = offset + length;
    }
    return true;
}

// Every fix sound for `wordCount` words and none overlapping another.
bool wordEditFixesFit(std::vector<TranscriptWordFix> fixes, std::int64_t wordCount) {
    // Soundness is settled before sorting because the neighbour check below relies on every range
    // being non-empty.
    for (const auto& fix : fixes) {
        if (!isSound(fix, wordCount)) return false;
    }
    // Sorts the by-value copy, so the segment's own fix order is untouched. Once sorted by start,
    // comparing neighbours is enough: 0..<2 and 2..<3 pass, while 0..<3 and 2..<4 fail because 2 <
    // 3.
    std::stable_sort(fixes.begin(), fixes.end(), [](const TranscriptWordFix& a, const TranscriptWordFix& b) {
        return a.first != b.first ? a.first < b.first : a.end < b.end;
    });
    for (std::size_t i = 1; i < fixes.size(); ++i) {
        if (fixes[i].first < fixes[i - 1].end) return false;
    }
    return true;
}

// Gives the first match, or null when there is none. The pointer leads into the transcript's own
// segments, so it holds only while that transcript lives and its segment list is unchanged.
const TranscriptSegment* wordEditSegment(const Transcript& transcript, std::string_view segmentID) {
    for (const auto& segment : transcript.segments) {
        if (segment.id == segmentID) return &segment;
    }
    return nullptr;
}

}  // namespace

// The values are matched to the fields by position. The last two are both bools, so reordering
// them in the struct would swap their meaning without a compile error.
Request Request::restoring(std::string segmentID) { return Request{std::move(segmentID), 0, 0, "", false, true}; }

// For example, "  two\n words " becomes "two words", and text of white space alone becomes empty,
// which the typed-text helpers below take as nothing typed.
std::string cleaned(std::string_view text) { return joined(Graphemes::splitAtWhitespace(text), " "); }

Transcript restoring(const Transcript& transcript, Date now) {
    Transcript copy = transcript;
    copy.id = newUUIDString();
    copy.createdAt = now;
    // Uses the id of the source, since the copy's own id has already been replaced. A link the
    // copy already carries is left as it is.
    if (!copy.fixedFrom && !copy.liveCorrectedFrom) copy.liveCorrectedFrom = transcript.id;
    return copy;
}

bool sameOwners(const std::vector<std::int64_t>& words, std::string_view segmentID,
                const std::vector<std::vector<WordSpan>>& turns) {
    std::size_t index = 0;
    return wordEditSameOwners(
        [&]() -> std::optional<std::int64_t> {
            if (index == words.size()) return std::nullopt;
            return words[index++];
        },
        segmentID, turns);
}

bool sameOwners(HalfOpenRange words, std::string_view segmentID, const std::vector<std::vector<WordSpan>>& turns) {
    std::int64_t word = words.lowerBound;
    return wordEditSameOwners(
        [&]() -> std::optional<std::int64_t> {
            // An empty or reversed range gives no word at all, so the answer is true.
            if (word >= words.upperBound) return std::nullopt;
            return word++;
        },
        segmentID, turns);
}


AurenError damagedMarks() { return AurenError::invalidInput("That segment's word positions cannot be edited safely."); }

AurenError overlappingTurns() {
    return AurenError::invalidInput(
        "These words belong to overlapping speaker turns, so they cannot be edited together here yet; edit words "
        "that belong to the same turns.");
}

AurenError liveCorrected() {
    return AurenError::invalidInput("Words corrected while the meeting was recording cannot be edited here yet.");
}

AurenError olderFix() {
    return AurenError::invalidInput(
        "This segment has a word fix made by an earlier version of Murmel, which edits cannot work around yet. Its "
        "words were not changed.");
}

bool hasRepeatedSegmentIDs(const Transcript& transcript) {
    // Holds views of the ids, not copies, and drops repeats: ids a, b, a leave two entries for
    // three segments.
    std::set<std::string_view> ids;
    for (const auto& segment : transcript.segments) ids.insert(segment.id);
    return ids.size() < transcript.segments.size();
}

bool hasReviewEdits(const Transcript& transcript) {
    for (const auto& segment : transcript.segments) {
        if (segment.removed) return true;
        if (!segment.fixes) continue;
        for (const auto& fix : *segment.fixes) {
            if (fix.kind == TranscriptWordFixKind::reviewEdit || fix.kind == TranscriptWordFixKind::reviewRevert) {
                return true;
            }
        }
    }
    return false;
}

bool isDamaged(const TranscriptSegment& segment) { return isDamaged(segment, WordTiming::effectiveWords(segment)); }

bool isDamaged(const TranscriptSegment& segment, const std::vector<EffectiveWord>& words) {
    if (segment.removed && (!segment.text.empty() || !segment.words.empty() || segment.fixes)) return true;
    if (!wordEditWordsFit(words, segment.text)) return true;
    // Comes after the word check, so a segment without fixes still has its words held against its
    // text.
    if (!segment.fixes || segment.fixes->empty()) return false;
    return !wordEditFixesFit(*segment.fixes, static_cast<std::int64_t>(words.size()));
}

std::optional<AurenError> structureRefusal(std::string_view segmentID, const Transcript& current,
                                           const std::optional<Transcript>& base) {
    // An unrelated base is ignored altogether, so damage in it does not block the edit.
    const Transcript* counted = base && current.fixedFrom && base->id == *current.fixedFrom ? &*base : nullptr;
    // Has to precede the lookups below, which take the first segment with the id and could
    // otherwise judge the wrong one.
    if (hasRepeatedSegmentIDs(current) || (counted && hasRepeatedSegmentIDs(*counted))) return damagedMarks();
    const TranscriptSegment* segment = wordEditSegment(current, segmentID);
    if (!segment) return std::nullopt;
    if (isDamaged(*segment)) return damagedMarks();
    if (counted) {
        // A base without a segment of this id is not refused here.
        const TranscriptSegment* original = wordEditSegment(*counted, segmentID);
        if (original && isDamaged(*original)) return damagedMarks();
    }
    return std::nullopt;
}

HalfOpenRange extent(HalfOpenRange words, const std::vector<EffectiveWord>& effectiveWords,
                     std::u16string_view units) {
    const std::int64_t count = wordEditCount(units);
    const auto wordCount = static_cast<std::int64_t>(effectiveWords.size());
    const std::int64_t lower = words.lowerBound;
    const std::int64_t upper = words.upperBound;
    if (lower < 0 || lower >= upper || upper > wordCount) return {};
    const EffectiveWord& firstWord = effectiveWords[static_cast<std::size_t>(lower)];
    // In "Well, hi there." with words at 0, 6 and 9, the range 0..<1 runs from 0 to 6 and is
    // trimmed to 0..<5, "Well,". The range 1..<3 runs from 6 to the end of the text, 15, and keeps
    // the full stop.
    std::int64_t start = lower == 0 ? 0 : firstWord.utf16Offset;
    std::int64_t stop = upper == wordCount ? count : effectiveWords[static_cast<std::size_t>(upper)].utf16Offset;
    // Taken when the neighbouring positions give no usable stretch, for instance when the next
    // word does not start after this one. The words' own bounds are used instead, without the
    // punctuation around them, and both words must lie inside the text before their offset and
    // length are added.
    if (!(start >= 0 && stop <= count && start < stop)) {
        const EffectiveWord& lastWord = effectiveWords[static_cast<std::size_t>(upper - 1)];
        if (!wordEditInside(firstWord.utf16Offset, firstWord.utf16Length, count)) return {};
        if (!wordEditInside(lastWord.utf16Offset, lastWord.utf16Length, count)) return {};
        start = firstWord.utf16Offset;
        stop = lastWord.utf16Offset + lastWord.utf16Length;
    }
    // After the fallback, a last word that ends before the first one starts still gives a reversed
    // stretch.
    if (stop < start || stop > count) return {};
    while (start < stop && wordEditBlankUnit(units[static_cast<std::size_t>(start)])) ++start;
    // For white space alone the range is empty but sits where the stretch ended, so callers test
    // isEmpty instead of comparing with 0..<0.
    if (start == stop) return HalfOpenRange{start, start};
    while (stop > start && wordEditBlankUnit(units[static_cast<std::size_t>(stop - 1)])) --stop;
    return HalfOpenRange{start, stop};
}

std::optional<std::string> shownText(const TranscriptSegment& segment, std::int64_t first, std::int64_t end) {
    const std::vector<EffectiveWord> words = WordTiming::effectiveWords(segment);
    if (first < 0 || first >= end || end > static_cast<std::int64_t>(words.size())) return std::nullopt;
    const std::u16string units = UTF16::units(segment.text);
    const HalfOpenRange shown = extent(HalfOpenRange{first, end}, words, units);
    if (shown.isEmpty()) return std::nullopt;
    // The view keeps substr from copying the units; `units` is a local that outlives the decoding.
    return UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(shown.lowerBound),
                                                            static_cast<std::size_t>(shown.count())));
}

TranscriptSegment restoringWords(const TranscriptSegment& segment, bool fixed) {
    if (!segment.removed) return segment;
    TranscriptSegment restored = segment;
    // Refers to the record in the argument, not in the copy, so clearing the copy's record below
    // does not touch it.
    const TranscriptRemovedWords& removed = *segment.removed;
    if (fixed && removed.fixed) {
        restored.text = removed.fixed->text;
        restored.words = removed.fixed->words;
        restored.fixes = removed.fixed->fixes;
    } else {
        restored.text = removed.text;
        restored.words = removed.words;
        restored.fixes = removed.fixes;
    }
    // Without this the restored segment would hold both text and a removed record, which isDamaged
    // reports as damage.
    restored.removed = std::nullopt;
    return restored;
}

std::optional<std::string> removedText(const TranscriptSegment& segment, bool fixed) {
    if (!segment.removed) return std::nullopt;
    const TranscriptSegment restored = restoringWords(segment, fixed);
    const std::vector<EffectiveWord> words = WordTiming::effectiveWords(restored);
    if (!words.empty()) {
        const std::u16string units = UTF16::units(restored.text);
        // Covering every word makes extent run over the whole text, so punctuation before the
        // first word and after the last is kept.
        const HalfOpenRange all = extent(HalfOpenRange{0, static_cast<std::int64_t>(words.size())}, words, units);
        if (!all.isEmpty()) {
            return cleaned(UTF16::decoded(std::u16string_view(units).substr(
                static_cast<std::size_t>(all.lowerBound), static_cast<std::size_t>(all.count()))));
        }
    }
    // Reached when there are no words or they show no text. The result may be an empty string,
    // which is different from nothing: nothing means there is no removed record.
    return cleaned(restored.text);
}

std::string typedNote(std::string_view typed) {
    const std::string text = cleaned(typed);
    if (text.empty()) return "";
    // Begins with a space so that it can be appended straight to a finished sentence.
    return " What you typed: \u201C" + text + "\u201D.";
}

std::string typedAside(std::string_view typed) {
    const std::string text = cleaned(typed);
    if (text.empty()) return "";
    return " (what you typed: \u201C" + text + "\u201D)";
}

std::string withTyped(std::string_view message, std::string_view typed) {
    const std::string text = cleaned(typed);
    // The search includes the quotation marks, so only an exact quote counts: for typed "cat", a
    // message quoting “cats” still gets the note.
    if (text.empty() || message.find("\u201C" + text + "\u201D") != std::string_view::npos) return std::string(message);
    return std::string(message) + typedNote(typed);
}

bool isSound(const TranscriptWordFix& fix, std::int64_t wordCount) {
    // Leaves only 0 <= first < end <= wordCount, so no fix is sound for a segment without words.
    if (fix.first < 0 || fix.first >= fix.end || fix.end > wordCount) return false;
    if (!fix.heardWords) return true;
    // Each heard word needs at least one unit, which caps the count: "to day" has 6 units, so 2
    // passes and 7 fails. With empty heard text no recorded count can pass.
    return *fix.heardWords >= 1 && *fix.heardWords <= static_cast<std::int64_t>(UTF16::units(fix.heard).size());
}

}  // namespace auren::TranscriptWordEdit
