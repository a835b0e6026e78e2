// One segment made ready for reading the word edits of a review.

#include "AurenMeeting/Workspace/Review/WordEdits/ReviewLearningPrepared.hpp"

#include <algorithm>
#include <cstddef>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Vocabulary/TranscriptEditLearning.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewLearning.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::ReviewLearning {

// Live corrections are accepted here on top of the editable kinds, so their heard text can be read
// in recognized even where isEditable alone would refuse them.
bool isReadableKind(const TranscriptWordFixKind& kind) {
    return kind == TranscriptWordFixKind::liveCorrection || TranscriptWordEdit::isEditable(kind);
}

std::optional<Prepared> Prepared::prepare(const TranscriptSegment& segment, BaseFinder findBase,
                                          std::span<const std::pair<int, const WordSpan*>> spans) {
    Prepared made;
    made.words = WordTiming::effectiveWords(segment);
    // This comes before any position is used, because the holder lists, fixAt and every extent
    // below index by these words.
    if (TranscriptWordEdit::isDamaged(segment, made.words)) return std::nullopt;
    made.utf16 = UTF16::units(segment.text);
    if (segment.fixes) made.fixes = *segment.fixes;

    made.findBase = std::move(findBase);

    const auto count = static_cast<std::int64_t>(made.words.size());
    // Two passes over the spans: how many turns each word gets, then which.
    std::vector<int> last(made.words.size(), -1);
    // The extra entry lets word i's list end where word i + 1's begins, with no special case for
    // the last word. A segment without words still has the single entry 0, so back() below is
    // valid.
    made.holderStart.assign(made.words.size() + 1, 0);
    // Both passes go through this one walk and must visit the same pairs, or the second would
    // write past the slots the first counted. That is why `last` is reset at the start of each
    // pass. Span ends are clamped to the words, so a span of -1..<9 over 4 words visits 0 to 3.
    const auto each = [&](const auto& visit) {
        std::fill(last.begin(), last.end(), -1);
        for (const auto& [turn, span] : spans) {
            const std::int64_t lower = std::max<std::int64_t>(span->first, 0);
            const std::int64_t upper = std::min(span->end, count);
            for (std::int64_t word = lower; word < upper; ++word) {
                int& previous = last[static_cast<std::size_t>(word)];
                // Only the latest turn is remembered for each word, so overlapping spans of one
                // turn count once only while the spans come grouped by turn.
                if (previous == turn) continue;
                previous = turn;
                visit(static_cast<std::size_t>(word), turn);
            }
        }
    };
    // Counts go one place up so that the running sum turns them into starts. Three words held by
    // 1, 2 and 0 turns give 0, 1, 2, 0 here and 0, 1, 3, 3 after the sum.
    each([&](std::size_t word, int) { ++made.holderStart[word + 1]; });
    for (std::size_t word = 1; word < made.holderStart.size(); ++word)
        made.holderStart[word] += made.holderStart[word - 1];
    made.holderTurns.resize(made.holderStart.back());
    // A separate write position for each word, so that holderStart itself stays unchanged while
    // the lists fill.
    std::vector<std::size_t> next(made.holderStart.begin(), made.holderStart.end() - 1);
    each([&](std::size_t word, int turn) { made.holderTurns[next[word]++] = turn; });

    made.fixAt.assign(made.words.size(), -1);
    for (std::size_t index = 0; index < made.fixes.size(); ++index) {
        const TranscriptWordFix& fix = made.fixes[index];
        // Fixes that are not well-formed are skipped because their range may lie outside the
        // words, and fixAt is indexed with it unchecked.
        if (!made.wellFormed(fix)) continue;
        for (std::int64_t word = fix.first; word < fix.end; ++word)
            made.fixAt[static_cast<std::size_t>(word)] = static_cast<std::int64_t>(index);
    }
    return made;
}

const Prepared::Base& Prepared::base() const {
    if (base_) return *base_;
    // The empty Base is stored before the lookup, so a missing or damaged base is remembered too
    // and findBase runs at most once. Callers see that case as `bounds` without a value.
    base_.emplace();
    const TranscriptSegment* baseSegment = findBase ? findBase() : nullptr;
    if (!baseSegment) return *base_;
    std::vector<EffectiveWord> baseWords = WordTiming::effectiveWords(*baseSegment);
    if (TranscriptWordEdit::isDamaged(*baseSegment, baseWords)) return *base_;
    base_->utf16 = UTF16::units(baseSegment->text);
    // The base text has to be in place before this call, and baseWords is moved away only after
    // it.
    base_->bounds = TranscriptWordEdit::baseBounds(fixes, words, baseWords, base_->utf16);
    base_->words = std::move(baseWords);
    return *base_;
}

bool Prepared::holds(std::int64_t word, int turn) const {
    // holders does not check its index, so callers make sure `word` lies within the words first.
    const auto holding = holders(word);
    return std::find(holding.begin(), holding.end(), turn) != holding.end();
}

bool Prepared::wellFormed(const TranscriptWordFix& fix) const {
    return TranscriptWordEdit::isSound(fix, static_cast<std::int64_t>(words.size()));
}

HalfOpenRange Prepared::extent(std::int64_t first, std::int64_t end) const {
    return TranscriptWordEdit::extent(HalfOpenRange{first, end}, words, utf16);
}

std::string Prepared::text(HalfOpenRange extent) const {
    if (extent.isEmpty()) return {};
    return UTF16::decoded(std::u16string_view(utf16).substr(static_cast<std::size_t>(extent.lowerBound),
                                                           static_cast<std::size_t>(extent.count())));
}

std::optional<std::string> Prepared::recognized(const TranscriptWordFix& fix, const std::string& shown) const {
    if (!isReadableKind(fix.kind) || fix.deleted.value_or(false) || !wellFormed(fix)) return std::nullopt;
    // Only these two kinds consult the base; reading any other kind never triggers the lookup.
    const bool automatic = fix.kind == TranscriptWordFixKind::correction || fix.kind == TranscriptWordFixKind::term;
    const Base* read = automatic ? &base() : nullptr;
    // Bounds are indexed by word boundary, so `end` is itself an index: a fix over words 2..<4
    // reads bounds[2] and bounds[4], and needs at least five entries.
    if (read && read->bounds && fix.end < static_cast<std::int64_t>(read->bounds->size())) {
        const std::int64_t lower = (*read->bounds)[static_cast<std::size_t>(fix.first)];
        const std::int64_t upper = (*read->bounds)[static_cast<std::size_t>(fix.end)];
        // A boundary with no match is -1. Then, as with an empty stretch in the base, the fix's
        // own heard text below is tried instead.
        if (lower >= 0 && upper >= 0) {
            const HalfOpenRange heard =
                TranscriptWordEdit::extent(HalfOpenRange{lower, upper}, read->words, read->utf16);
            if (!heard.isEmpty())
                return UTF16::decoded(std::u16string_view(read->utf16).substr(
                    static_cast<std::size_t>(heard.lowerBound), static_cast<std::size_t>(heard.count())));
        }
    }
    std::string spoken;
    for (std::int64_t word = fix.first; word < fix.end; ++word) {
        if (word > fix.first) spoken += ' ';
        spoken += words[static_cast<std::size_t>(word)].text;
    }
    // The stored heard text counts only while the words under the fix still say what is shown.
    // Both sides are normalised, so a difference in spacing alone does not reject it.
    if (normalized(spoken) != normalized(shown)) return std::nullopt;
    return normalized(fix.heard);
}

bool Prepared::trivial(const TranscriptWordFix& fix) const {
    if (fix.kind != TranscriptWordFixKind::reviewEdit || !wellFormed(fix)) return false;
    const HalfOpenRange shown = extent(fix.first, fix.end);
    // With no visible text there is nothing to compare, so the fix does not count as trivial.
    if (shown.isEmpty()) return false;
    return TranscriptEditLearning::changesOnlyPunctuationOrCase(fix.heard, text(shown));
}

std::vector<int> Prepared::turnsHolding(std::int64_t first, std::int64_t end,
                                        const std::optional<std::vector<int>>& among) const {
    if (first < 0 || end <= first || static_cast<std::int64_t>(words.size()) < end) return {};
    std::vector<int> kept;
    if (among) {
        // The given turns are not yet known to hold the first word, so the loop below starts at
        // `first` and not one past it.
        kept = *among;
    } else {
        const auto holding = holders(first);
        kept.assign(holding.begin(), holding.end());
    }
    // Each word can only remove turns. If turns 0 and 2 hold the first word and only 2 holds the
    // second, 2 is left; once none is left the walk stops.
    for (std::int64_t word = first; word < end && !kept.empty(); ++word) {
        std::erase_if(kept, [&](int turn) { return !holds(word, turn); });
    }
    return kept;
}

std::optional<ContextWord> Prepared::context(std::int64_t index, int owner) const {
    // Callers may ask for the neighbour of an edit at either end of the segment: -1 and
    // words.size() both give nothing.
    if (index < 0 || index >= static_cast<std::int64_t>(words.size())) return std::nullopt;
    if (!holds(index, owner)) return std::nullopt;

    const std::int64_t at = fixAt[static_cast<std::size_t>(index)];
    // A word under a revert is read as if no fix lay there, so it gives its own text with no heard
    // form.
    if (at >= 0 && fixes[static_cast<std::size_t>(at)].kind != TranscriptWordFixKind::reviewRevert) {
        const TranscriptWordFix& fix = fixes[static_cast<std::size_t>(at)];
        if (!wellFormed(fix)) return std::nullopt;
        // The context is the whole fixed stretch, not just the word at `index`, so one word of it
        // outside the owner's turn rules it out.
        for (std::int64_t word = fix.first; word < fix.end; ++word)
            if (!holds(word, owner)) return std::nullopt;
        const HalfOpenRange stretch = extent(fix.first, fix.end);
        if (stretch.isEmpty()) return std::nullopt;
        const std::string shown = text(stretch);
        // Tested before recognized, so a change of punctuation or case leaves `heard` unset
        // instead of reporting a difference.
        if (trivial(fix)) return ContextWord{normalized(shown)};
        const std::optional<std::string> heard = recognized(fix, shown);
        if (!heard) return std::nullopt;
        ContextWord word{normalized(shown), normalized(*heard)};
        // Base text comes back as it stands, so the comparison is made on normalised forms;
        // `heard` stays set only for a real difference in words.
        if (word.heard == word.shown) word.heard.reset();
        return word;
    }
    const HalfOpenRange own = extent(index, index + 1);
    if (own.isEmpty()) return std::nullopt;
    return ContextWord{text(own)};
}

}  // namespace auren::ReviewLearning
