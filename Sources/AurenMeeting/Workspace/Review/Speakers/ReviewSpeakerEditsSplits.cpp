// A review's splitting of a turn at the word the user chose: where the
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
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

SpeakerEditAction ReviewSpeakerEdits::splitAction(std::string_view turnID, const WordRef& at) const {
    session_.requireMainThread();
    session_.editability().requireEditable();
    const auto segment = session_.state().segments.find(at.segmentID);
    if (segment != session_.state().segments.end() && ReviewSplitRules::insideReviewEdit(segment->second, at.word)) {
        throw AurenError::invalidInput(std::string(ReviewSplitRules::insideEditedWords));
    }
    SpeakerEditAction action{SpeakerEditAction::SplitTurn{session_.shown().resolvedTurnID(turnID), at}};
    session_.shown().validate({action});
    return action;
}

std::optional<std::string> ReviewSpeakerEdits::splitRefusal(std::string_view turnID, const WordRef& at) const {
    session_.requireMainThread();
    try {
        splitAction(turnID, at);
        return std::nullopt;
    } catch (...) {
        return errorDescription(std::current_exception());
    }
}

Task<WordRef> ReviewSpeakerEdits::split(std::string turnID, WordRef at, std::optional<ReviewRevision> seen) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the engine saves
    if (seen) {
        if (std::optional<std::string> refusal = session_.shown().splitRunRefusal(seen->runID)) {
            throw AurenError::invalidInput(std::move(*refusal));
        }
    }
    const WordRef word = session_.shown().splitWord(at, seen);
    SpeakerEditAction action = splitAction(turnID, word);
    std::vector<SpeakerEditAction> actions{std::move(action)};
    co_await apply(std::move(actions), false);
    co_return word;
}

}  // namespace auren
