/*
 * Carries a word chosen in an older state of the words into the words shown now, and decides
 * whether and where a turn may be split there. For the word, splitWord compares epochs, sinceSeen
 * picks the moves that lie between the two states, and follow applies them one by one. The checks
 * on labelling runs, review edits and the place in the turn stand apart from that path and work
 * only on their arguments, so no state links the calls.
 */
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitRules.hpp"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Transcript/TranscriptWordFix.hpp"

namespace auren {

ReviewSplitRules::Followed ReviewSplitRules::follow(std::vector<WordRef> refs,
                                                    std::span<const ReviewWordMove> moves) {
    Followed followed{std::move(refs), false};
    for (const ReviewWordMove& move : moves) {
        for (WordRef& ref : followed.refs) {
            const ReviewWordMove::Mapped mapped = move.map(ref);
            ref = mapped.ref;
            // One flag serves all the references and stays set: after a single replacement by any
            // move, later moves cannot clear it.
            followed.replaced = followed.replaced || mapped.replaced;
        }
    }
    return followed;
}

bool ReviewSplitRules::keepsTurns(const std::map<std::string, std::string>& turnKeepingRuns,
                                  std::string_view earlier, std::string_view current) {
    // The starting run counts as visited, so a map that leads back to it ends the walk with false.
    // With c -> b and b -> a, asking whether c keeps the turns of a steps to b, then to a, and
    // gives true.
    std::set<std::string, std::less<>> visited{std::string(current)};
    std::string at(current);
    while (true) {
        const auto kept = turnKeepingRuns.find(at);
        if (kept == turnKeepingRuns.end()) return false;
        if (!visited.insert(kept->second).second) return false;
        if (kept->second == earlier) return true;
        at = kept->second;
    }
}

std::optional<std::string> ReviewSplitRules::runRefusal(const std::map<std::string, std::string>& turnKeepingRuns,
                                                        const std::optional<std::string>& seenRun,
                                                        const std::optional<std::string>& shownRun) {
    if (!seenRun || seenRun == shownRun) return std::nullopt;
    // A seen run with no run shown now skips this test and is refused below.
    if (shownRun && keepsTurns(turnKeepingRuns, *seenRun, *shownRun)) return std::nullopt;
    return std::string(labelledAgain);
}

WordRef ReviewSplitRules::splitWord(const WordRef& chosen, const std::optional<ReviewRevision>& seen,
                                    const WordsNow& now) {
    if (!seen) return chosen;
    // Compared before the move count is used, so a choice from another epoch is refused even when
    // the counts agree.
    if (seen->wordsEpoch != now.wordsEpoch) throw AurenError::invalidInput(std::string(wordsChangedElsewhere));
    const Followed followed = sinceSeen({chosen}, seen->moves, now);
    if (followed.replaced || followed.refs.empty()) throw AurenError::invalidInput(std::string(wordEditedMeanwhile));
    return followed.refs.front();
}

ReviewSplitRules::Followed ReviewSplitRules::sinceSeen(std::vector<WordRef> refs, std::int64_t seenMoves,
                                                       const WordsNow& now) {
    if (seenMoves == now.movesRead) return {std::move(refs), false};
    const auto count = static_cast<std::int64_t>(now.moves.size());
    const auto clamped = [&](std::int64_t position) { return std::clamp<std::int64_t>(position, 0, count); };
    if (seenMoves < now.movesRead) {
        // Word changes taken in since the choice: oldest first.
        const std::int64_t from = clamped(seenMoves);
        // Never below `from`, so the length of the stretch cannot be negative. A choice that saw 2
        // moves, with 5 read but 4 in the list, is carried through the moves at 2 and 3.
        const std::int64_t to = std::max(from, clamped(now.movesRead));
        return follow(std::move(refs),
                      now.moves.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    }
    // Word changes taken back since: their inverses, newest first.
    const std::int64_t from = clamped(now.movesRead);
    // With 5 moves seen, 2 read now and 5 in the list, the inverses of the moves at 4, 3 and 2 are
    // applied in that order, each undoing the state the next one starts from.
    const std::int64_t to = clamped(std::min(seenMoves, count));
    std::vector<ReviewWordMove> inverses;
    for (std::int64_t index = to - 1; index >= from; --index) {
        inverses.push_back(now.moves[static_cast<std::size_t>(index)].inverse());
    }
    return follow(std::move(refs), inverses);
}

bool ReviewSplitRules::insideReviewEdit(const TranscriptSegment& segment, std::int64_t word) {
    if (!segment.fixes) return false;
    return std::any_of(segment.fixes->begin(), segment.fixes->end(), [&](const TranscriptWordFix& fix) {
        // For an edit from 3 with its end at 6, words 4 and 5 are inside; 3 and 6 are not, since a
        // split before either leaves the edit whole.
        return fix.kind == TranscriptWordFixKind::reviewEdit && fix.first < word && word < fix.end;
    });
}

std::optional<ReviewSplitPlace> ReviewSplitRules::place(const WordRef& word, bool after, const std::string& turnID,
                                                        const std::vector<ReviewWord>& turnWords) {
    const auto at = std::find_if(turnWords.begin(), turnWords.end(),
                                 [&](const ReviewWord& shown) { return shown.ref == word; });
    if (at == turnWords.end()) return std::nullopt;
    if (after) {
        // The following word comes from the turn's own list, not from counting on from `word`, so
        // it may be a reference into another segment.
        const auto next = std::next(at);
        if (next == turnWords.end()) return ReviewSplitPlace::turnEnd(turnID);
        return ReviewSplitPlace::inside(turnID, next->ref);
    }
    if (at == turnWords.begin()) return ReviewSplitPlace::turnStart(turnID);
    return ReviewSplitPlace::inside(turnID, word);
}

}  // namespace auren
