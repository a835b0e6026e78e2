/*
 * Decides which short turns without a speaker are hidden as fillers or attached to a neighbouring
 * speaker. The classifier links each turn to its neighbours on the same track, then puts it
 * through eligibility tests, the filler test and the neighbour tests, in that order. Turn text
 * comes from a word cache that lives for one call, and tokenizing brings it to the form the filler
 * lists use. The input turns are never altered: results go into a separate map, and a turn without
 * an entry stays as it was.
 */
#include "AurenSpeakers/Interjections/ShortInterjections.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeProperties.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::ShortInterjections {

namespace {

bool isInterjectionTokenCharacter(char32_t c) {
    return Unicode::isLetter(c) || UnicodeProperties::isMark(c) || Unicode::isNumber(c);
}

bool isInterjectionUserFix(const TranscriptWordFix& fix) {
    return fix.kind == TranscriptWordFixKind::reviewEdit || fix.kind == TranscriptWordFixKind::reviewRevert ||
           fix.kind == TranscriptWordFixKind::liveCorrection;
}

// A negative gap is an overlap. With the limits -0.5 and 1.5, a turn starting at 9.6 after one
// ending at 10.0 fits (-0.4), one starting at 11.6 does not (1.6). NaN and infinite times are
// refused.
bool isAcceptableInterjectionGap(double gap) {
    return std::isfinite(gap) && gap >= -overlapSeconds && gap <= gapSeconds;
}

// Whether the spans cover at most `limit` words, each span counting
// end - first (none when that is negative).
bool interjectionSpansCoverAtMost(const std::vector<WordSpan>& spans, std::int64_t limit) {
    std::uint64_t total = 0;
    for (const WordSpan& span : spans) {
        if (span.end <= span.first) continue;
        // The true difference fits in 64 unsigned bits, whatever the signs.
        const std::uint64_t count = static_cast<std::uint64_t>(span.end) - static_cast<std::uint64_t>(span.first);
        // Capping each count at limit + 1 keeps the sum from overflowing, and one oversized span
        // still exceeds the limit. With limit 8, spans of 5 and 4 words reach 9 and fail. `limit`
        // must not be negative, as it is cast to unsigned.
        total += std::min<std::uint64_t>(count, static_cast<std::uint64_t>(limit) + 1);
        if (total > static_cast<std::uint64_t>(limit)) return false;
    }
    return true;
}

bool interjectionSpansCoverChangedWord(const std::vector<WordSpan>& spans, const std::unordered_set<WordRef>& changed) {
    for (const WordSpan& span : spans) {
        // Negative indexes are skipped because the changed set holds none. The loop visits each
        // word of a span, so classify calls this only after the span sizes have been limited.
        for (std::int64_t word = std::max<std::int64_t>(span.first, 0); word < span.end; ++word) {
            if (changed.count(WordRef{span.segmentID, word}) > 0) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> tokens(std::string_view text) {
    std::vector<std::string> result;
    for (const std::string& piece : Graphemes::splitAtWhitespace(text)) {
        std::string lower = Unicode::lowercased(piece);
        std::string apostrophes;
        apostrophes.reserve(lower.size());
        for (std::size_t i = 0; i < lower.size();) {
            const auto scalar = Scalars::at(lower, i);
            // The filler lists are written with the plain apostrophe, so without this step
            // "d’accord" would not match "d'accord".
            if (scalar.value == U'\u2019') {
                apostrophes += '\'';
            } else {
                apostrophes.append(lower, i, scalar.length);
            }
            i += scalar.length;
        }
        // Only the ends are trimmed: "mm-hmm," keeps its hyphen and loses its comma. A piece made
        // of punctuation alone becomes empty and is not counted as a token.
        std::string token =
            Unicode::trimmed(apostrophes, [](char32_t c) { return !isInterjectionTokenCharacter(c); });
        if (!token.empty()) result.push_back(std::move(token));
    }
    return result;
}

// Walks backwards one scalar at a time, and the first one not skipped decides. For `He left.” `
// the space and the quotation mark are passed over and the full stop gives true; for "well," the
// comma gives false.
bool endsSentence(std::string_view text) {
    for (std::size_t end = text.size(); end > 0;) {
        const auto scalar = Scalars::before(text, end);
        const char32_t c = scalar.value;
        if (Unicode::isWhitespaceOrNewline(c) || UnicodeProperties::isQuotationMark(c) ||
            UnicodeProperties::isClosePunctuation(c) || UnicodeProperties::isFinalPunctuation(c)) {
            end -= scalar.length;
            continue;
        }
        return UnicodeProperties::isSentenceTerminal(c) || c == U'\u2026';
    }
    return false;
}

std::unordered_set<WordRef> userChangedWords(const Transcript& transcript) {
    std::unordered_set<WordRef> changed;
    for (const TranscriptSegment& segment : transcript.segments) {
        if (!segment.fixes) continue;
        std::vector<const TranscriptWordFix*> kept;
        for (const TranscriptWordFix& fix : *segment.fixes) {
            if (isInterjectionUserFix(fix)) kept.push_back(&fix);
        }
        if (kept.empty()) continue;
        const auto count = static_cast<std::int64_t>(WordTiming::effectiveWordCount(segment));
        for (const TranscriptWordFix* fix : kept) {
            // A range that doesn't fit is dropped whole, not clipped: with 5 words, a fix over 3
            // to 6 marks nothing, not even words 3 and 4.
            if (fix->first < 0 || fix->first >= fix->end || fix->end > count) continue;
            for (std::int64_t word = fix->first; word < fix->end; ++word) changed.insert(WordRef{segment.id, word});
        }
    }
    return changed;
}

std::map<std::string, ShortInterjection> classify(const std::vector<ProjectedTurn>& turns,
                                                  const Transcript& transcript,
                                                  const std::unordered_set<std::string>& assigned) {
    std::map<std::string, ShortInterjection> marks;
    if (turns.empty()) return marks;
    TurnWords words(transcript);
    const Fillers fillers(Fillers::languagesOf(transcript));

    // The nearest earlier and later turn of the list on the same track.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // Neighbours are found by list position, not by time, so the turns of a track must come in
    // time order for the gaps to make sense. For the tracks mic, system, mic, previous[2] is 0 and
    // next[0] is 2.
    std::vector<std::size_t> previous(turns.size(), none);
    std::vector<std::size_t> next(turns.size(), none);
    std::map<std::string, std::size_t> lastOnTrack;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        if (const auto found = lastOnTrack.find(turns[i].track); found != lastOnTrack.end()) {
            previous[i] = found->second;
            next[found->second] = i;
        }
        lastOnTrack[turns[i].track] = i;
    }

    // Filled when the first turn gets this far, then reused, so the fixes are walked at most once
    // per call.
    std::optional<std::unordered_set<WordRef>> changed;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const ProjectedTurn& turn = turns[i];
        if (turn.speakerID || turn.reassigned || turn.modified) continue;
        if (assigned.count(turn.id) > 0) continue;
        // Tested before any text is cut, so long turns cost no text work.
        if (!interjectionSpansCoverAtMost(turn.spans, maxRecognizerWords)) continue;
        const auto turnTokens = tokens(words.text(turn.spans));
        if (turnTokens.empty() || static_cast<std::int64_t>(turnTokens.size()) > maxWords) continue;
        if (!changed) changed = userChangedWords(transcript);
        if (interjectionSpansCoverChangedWord(turn.spans, *changed)) continue;

        if (fillers.isFillerOnly(turnTokens)) {
            marks.insert_or_assign(turn.id, ShortInterjection::hidden());
            continue;
        }
        // The first turn of a track can be hidden but never attached, whatever follows it.
        if (previous[i] == none) continue;
        // The neighbour may itself be a hidden or attached fragment. It still has no speaker here,
        // so of two fragments in a row the second is not attached through the first.
        const ProjectedTurn& before = turns[previous[i]];
        const bool gapBeforeFits = isAcceptableInterjectionGap(turn.start - before.end);
        if (before.speakerID && gapBeforeFits) {
            // Only the last span matters for the sentence end. Without spans the text is empty,
            // which ends no sentence, so the turn is attached.
            const std::string lastText = before.spans.empty() ? std::string() : words.text({before.spans.back()});
            if (!endsSentence(lastText)) {
                marks.insert_or_assign(turn.id, ShortInterjection::attached(*before.speakerID));
                continue;
            }
        }
        if (next[i] == none) continue;
        const ProjectedTurn& after = turns[next[i]];
        // With a fitting gap before, this point is reached only when the previous turn ended a
        // sentence, so the same speaker must also resume afterwards. If that turn ends at 10.0,
        // this one runs from 10.8 to 11.2 and the next starts at 12.5, the gaps 0.8 and 1.3 both
        // fit.
        if (before.speakerID && after.speakerID && *before.speakerID == *after.speakerID && gapBeforeFits &&
            isAcceptableInterjectionGap(after.start - turn.end)) {
            marks.insert_or_assign(turn.id, ShortInterjection::attached(*before.speakerID));
        }
    }
    return marks;
}

}  // namespace auren::ShortInterjections
