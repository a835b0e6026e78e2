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
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

namespace auren {

SpeakerEditAction ReviewSession::splitAction(std::string_view turnID, const WordRef& at) const {
    requireMainThread();
    editability().requireEditable();
    const auto segment = state_.segments.find(at.segmentID);
    if (segment != state_.segments.end() && ReviewSplitRules::insideReviewEdit(segment->second, at.word)) {
        throw AurenError::invalidInput(std::string(ReviewSplitRules::insideEditedWords));
    }
    SpeakerEditAction action{SpeakerEditAction::SplitTurn{shown().resolvedTurnID(turnID), at}};
    shown().validate({action});
    return action;
}

std::optional<std::string> ReviewSession::splitRefusal(std::string_view turnID, const WordRef& at) const {
    requireMainThread();
    try {
        splitAction(turnID, at);
        return std::nullopt;
    } catch (...) {
        return errorDescription(std::current_exception());
    }
}

Task<WordRef> ReviewSession::split(std::string turnID, WordRef at, std::optional<ReviewRevision> seen) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();  // alive while the engine saves
    if (seen) {
        if (std::optional<std::string> refusal = shown().splitRunRefusal(seen->runID)) {
            throw AurenError::invalidInput(std::move(*refusal));
        }
    }
    const WordRef word = shown().splitWord(at, seen);
    SpeakerEditAction action = splitAction(turnID, word);
    std::vector<SpeakerEditAction> actions{std::move(action)};
    co_await apply(std::move(actions), false);
    co_return word;
}

}  // namespace auren
