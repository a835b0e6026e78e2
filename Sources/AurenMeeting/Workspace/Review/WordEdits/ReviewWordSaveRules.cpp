/*
 * Decides whether a word edit that waited in the queue can still be saved, and what a saved one
 * means for the window, the queued splits and the undo stack. The moves saved since the edit was
 * queued come from laterMoves; carried follows the edit's words through them and uses shownWords
 * to compare their text then and now. No state is kept between calls, so acting on a refusal or on
 * the operations returned is left to the caller.
 */
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordSaveRules.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <variant>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitRules.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

std::string ReviewWordSaveRules::waitedTooLong(std::string_view typed) {
    return "Those words changed while the edit waited to be saved; edit them again" +
           TranscriptWordEdit::typedAside(typed) + ".";
}

std::vector<ReviewWordMove> ReviewWordSaveRules::laterMoves(std::span<const ReviewWordMove> moves, std::int64_t seen,
                                                            const std::string& segmentID) {
    std::vector<ReviewWordMove> later;
    const auto made = static_cast<std::int64_t>(moves.size());
    // Clamping lets a negative count take in every move and a count past the end take in none.
    // With 5 moves, seen 3 looks at indexes 3 and 4, and seen 9 looks at nothing.
    const auto from = static_cast<std::size_t>(std::clamp<std::int64_t>(seen, 0, made));
    for (std::size_t at = from; at < moves.size(); ++at) {
        if (moves[at].segmentID == segmentID) later.push_back(moves[at]);
    }
    return later;
}

std::vector<std::optional<std::string>> ReviewWordSaveRules::shownWords(const TranscriptSegment& segment,
                                                                        HalfOpenRange range) {
    std::vector<std::optional<std::string>> shown;
    if (range.isEmpty()) return shown;
    const std::vector<EffectiveWord> effective = WordTiming::effectiveWords(segment);
    const std::u16string units = UTF16::units(segment.text);
    const auto count = static_cast<std::int64_t>(effective.size());
    for (std::int64_t word = range.lowerBound; word < range.upperBound; ++word) {
        if (word < 0 || word >= count) {
            // An index without a word still takes its place, so entry i always belongs to word
            // lowerBound + i and carried can compare two ranges entry by entry.
            shown.emplace_back();
            continue;
        }
        const HalfOpenRange stretch = TranscriptWordEdit::extent({word, word + 1}, effective, units);
        if (stretch.isEmpty()) {
            shown.emplace_back();
            continue;
        }
        // The stretch is counted in UTF-16 units, so the cut is made on the units and only the
        // piece cut out is decoded.
        shown.emplace_back(UTF16::decoded(std::u16string_view(units).substr(
            static_cast<std::size_t>(stretch.lowerBound), static_cast<std::size_t>(stretch.count()))));
    }
    return shown;
}

ReviewWordSaveRules::Carried ReviewWordSaveRules::carried(const TranscriptWordEdit::Request& asked,
                                                          const TranscriptSegment& queued,
                                                          const TranscriptSegment* current,
                                                          std::span<const ReviewWordMove> later) {
    if (asked.restoresRemoved) {
        // A restore is not followed through moves: one later move refuses it, even if that move
        // touched other words of the segment.
        if (!later.empty() || !current || !(*current == queued)) return {std::nullopt, std::string(deletedWordsChanged)};
        return {asked, {}};
    }
    const Carried stale{std::nullopt, waitedTooLong(asked.text)};
    if (later.empty()) {
        if (!current || !(*current == queued)) return stale;
        return {asked, {}};
    }
    // The end is exclusive, so an edit of words 4 to 6 has first 4 and end 7, and the words
    // followed are 4 and 6.
    const ReviewSplitRules::Followed followed = ReviewSplitRules::follow(
        {WordRef{asked.segmentID, asked.first}, WordRef{asked.segmentID, asked.end - 1}}, later);
    if (followed.replaced || !current || followed.refs.size() != 2) return stale;
    const std::int64_t first = followed.refs[0].word;
    const std::int64_t last = followed.refs[1].word;
    // If the followed words 4 and 6 come back as 6 and 8, the count still fits: 7 - 4 equals 8 - 6
    // + 1. Coming back as 6 and 9 means a word was added between them, and the edit is refused.
    if (first < 0 || asked.end - asked.first != last - first + 1) return stale;
    // An equal count does not prove equal words, since only the two ends were followed; comparing
    // the text also catches a changed word between them.
    if (shownWords(*current, {first, last + 1}) != shownWords(queued, {asked.first, asked.end})) return stale;
    TranscriptWordEdit::Request carried = asked;
    carried.first = first;
    carried.end = last + 1;
    return {std::move(carried), {}};
}

ReviewWordEdit ReviewWordSaveRules::savedEdit(const SessionWordEdit::Outcome& published, std::string_view typed) {
    ReviewWordEdit edit;
    edit.heard = published.heard;
    edit.meant = published.meant;
    edit.deletion = published.deletion;
    edit.before = published.before;
    edit.after = published.after;
    edit.typed = TranscriptWordEdit::cleaned(typed);
    if (published.move == published.labelsMove && !published.holdsDeleted) edit.typedHeard = published.heard;
    return edit;
}

std::vector<std::shared_ptr<ReviewOperation>> ReviewWordSaveRules::movedSplits(
    const std::vector<std::shared_ptr<ReviewOperation>>& queue, const std::string& segmentID) {
    std::vector<std::shared_ptr<ReviewOperation>> moved;
    for (const auto& operation : queue) {
        if (!(operation->lifecycle == ReviewOperation::Lifecycle::queued())) continue;
        const auto* edit = std::get_if<ReviewOperation::Edit>(&operation->kind);
        if (!edit) continue;
        // One split in the segment is enough to return the whole operation, which is listed once
        // however many of its splits match.
        const bool splitsHere = std::any_of(edit->actions.begin(), edit->actions.end(), [&](const SpeakerEditAction& a) {
            const auto* split = std::get_if<SpeakerEditAction::SplitTurn>(&a.value);
            return split && split->at.segmentID == segmentID;
        });
        if (splitsHere) moved.push_back(operation);
    }
    return moved;
}

std::vector<ReviewUndoEntry> ReviewWordSaveRules::withoutWordEdits(std::vector<ReviewUndoEntry> stack) {
    std::erase_if(stack, [](const ReviewUndoEntry& entry) { return entry.wordEdit.has_value(); });
    return stack;
}

}  // namespace auren
