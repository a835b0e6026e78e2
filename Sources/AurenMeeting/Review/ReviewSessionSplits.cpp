// ReviewSession's splitting of a turn at the word the user chose: where the
// split falls, why it would be refused, and the split itself, each refusing
// rather than acting on words or labels that changed since the choice.

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Review/ReviewSession.hpp"

namespace auren {

// The session can turn a word picked earlier into a place to split, explain a refusal, or carry
// out the split. The rules themselves live in ReviewSplitRules, which is handed the session's
// recorded word moves and kept-turn runs. splitAction builds and checks the edit and throws when
// it is refused; splitRefusal turns that throw into a message, and split applies the checked
// action. A word picked against an older revision has to go through splitWord before anything else
// uses it.
bool ReviewSession::keepsTurns(std::string_view earlier, std::string_view current) const {
    requireMainThread();
    return ReviewSplitRules::keepsTurns(state_.turnKeepingRuns, earlier, current);
}

std::optional<std::string> ReviewSession::splitRunRefusal(const std::optional<std::string>& seenRun) const {
    requireMainThread();
    std::optional<std::string> shownRun;
    if (state_.projection) shownRun = state_.projection->runID;
    return ReviewSplitRules::runRefusal(state_.turnKeepingRuns, seenRun, shownRun);
}

WordRef ReviewSession::splitWord(const WordRef& at, const std::optional<ReviewRevision>& seen) const {
    requireMainThread();
    return ReviewSplitRules::splitWord(at, seen, {state_.wordMoves, state_.movesRead, state_.wordsEpoch});
}

// Without a turn id, the first turn in projection order whose spans hold the word is used; with
// one, only that turn can answer. None comes back when there is no projection or no such turn
// holds the word.
std::optional<ReviewSplitPlace> ReviewSession::splitPlace(const WordRef& at, bool after,
                                                          const std::optional<std::string>& turnID,
                                                          const std::optional<ReviewRevision>& seen) {
    requireMainThread();
    const WordRef word = splitWord(at, seen);
    std::optional<std::string> resolved;
    if (turnID) resolved = shown().resolvedTurnID(*turnID);
    if (!state_.projection) return std::nullopt;
    for (const ProjectedTurn& turn : state_.projection->turns) {
        if (resolved && turn.id != *resolved) continue;
        const bool holds = std::any_of(turn.spans.begin(), turn.spans.end(), [&](const WordSpan& span) {
            return span.segmentID == word.segmentID && span.contains(word.word);
        });
        if (!holds) continue;
        // A copy: the id outlives the word cache's entry for the turn.
        const std::string id = turn.id;
        return ReviewSplitRules::place(word, after, id, shown().words(turn));
    }
    return std::nullopt;
}

// Checks run from the general to the particular: the review must be editable, then the word must
// not lie inside a review edit, then validate sees the finished action. The first to throw decides
// the message.
SpeakerEditAction ReviewSession::splitAction(std::string_view turnID, const WordRef& at) const {
    requireMainThread();
    editability().requireEditable();
    const auto segment = state_.segments.find(at.segmentID);
    // A segment that is not found is not refused here; the action still goes on to validate.
    if (segment != state_.segments.end() && ReviewSplitRules::insideReviewEdit(segment->second, at.word)) {
        throw AurenError::invalidInput(std::string(ReviewSplitRules::insideEditedWords));
    }
    SpeakerEditAction action{SpeakerEditAction::SplitTurn{shown().resolvedTurnID(turnID), at}};
    validate({action});
    return action;
}

// Runs the same checks as split by building the action and dropping it. The word is used as given,
// with no pass through splitWord and no check of the run, so callers pass a word already in
// current numbering.
std::optional<std::string> ReviewSession::splitRefusal(std::string_view turnID, const WordRef& at) const {
    requireMainThread();
    try {
        splitAction(turnID, at);
        return std::nullopt;
    } catch (...) {
        return errorDescription(std::current_exception());
    }
}

// The arguments are held by value because the coroutine can suspend, and views into the caller's
// strings might not last that long.
Task<WordRef> ReviewSession::split(std::string turnID, WordRef at, std::optional<ReviewRevision> seen) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();  // alive while the engine saves
    if (seen) {
        if (std::optional<std::string> refusal = splitRunRefusal(seen->runID)) {
            throw AurenError::invalidInput(std::move(*refusal));
        }
    }
    // The word is moved before splitAction so that the checks and the saved action name the same
    // word, which is also the one returned to the caller.
    const WordRef word = splitWord(at, seen);
    SpeakerEditAction action = splitAction(turnID, word);
    std::vector<SpeakerEditAction> actions{std::move(action)};
    co_await apply(std::move(actions), false);
    co_return word;
}

}  // namespace auren
