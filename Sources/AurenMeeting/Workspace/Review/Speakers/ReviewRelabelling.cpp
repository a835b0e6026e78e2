// A review's toolbar commands that label the meeting's speakers again
// through the tool: Label Again, Find More Speakers and the microphone's
// speakers.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewRelabelArguments.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

// The checks come before anything is queued, so a refused command leaves the queue and the voices
// untouched. The arguments are fixed at this point too, not when the queue reaches the operation.
Task<void> ReviewRelabelling::labelAgain() {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the tool runs
    session_.editability().requireEditable();
    if (!session_.state().maintenance) throw AurenError::unavailable("Speakers cannot be labelled from here.");
    std::vector<std::string> arguments =
        ReviewRelabelArguments::labelAgain(session_.state().session, session_.suggestions().othersInRoomFlag());
    co_await relabel(std::move(arguments));
}

Task<void> ReviewRelabelling::findMoreSpeakers() {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    session_.editability().requireEditable();
    // None means there is no track for which more speakers can be asked. It shares one error with
    // absent maintenance, and the test makes the dereference below valid.
    const std::optional<std::int64_t> minimum = session_.suggestions().findMoreSpeakersMinimum();
    if (!minimum || !session_.state().maintenance) {
        throw AurenError::invalidInput(
            "Find More Speakers works when one track of the meeting was split into speakers.");
    }
    std::vector<std::string> arguments =
        ReviewRelabelArguments::findMoreSpeakers(session_.state().session, *minimum,
                                                 session_.suggestions().othersInRoomFlag());
    co_await relabel(std::move(arguments));
}

Task<void> ReviewRelabelling::labelMicrophoneSpeakers() {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    session_.editability().requireEditable();
    if (!session_.suggestions().canLabelMicrophoneSpeakers()) {
        throw AurenError::invalidInput(
            "Only a call whose microphone was labelled as you alone can be labelled again with the people in the "
            "room.");
    }
    // The suggestions' microphone choice is not passed here, because this list always carries
    // --others-in-room.
    std::vector<std::string> arguments = ReviewRelabelArguments::microphoneSpeakers(session_.state().session);
    co_await relabel(std::move(arguments));
}

// The common end of the three commands: voice analysis gives way first, then the relabelling is
// queued and awaited.
Task<void> ReviewRelabelling::relabel(std::vector<std::string> arguments) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    // Kept before dropVoices below, while the voices still hold the task of the running pass.
    if (session_.state().voiceAnalysis.isRunning() && session_.voiceAnalyser().voices().task()) {
        // The engine awaits the stopped pass before it starts the tool.
        session_.voiceAnalyser().voices().keepStopped();
    }
    // Asked separately from the test above, so an analysis marked as running without a task is
    // dropped as well.
    if (session_.state().voiceAnalysis.isRunning()) session_.engine()->dropVoices(session_);
    std::shared_ptr<ReviewOperation> operation = session_.queued(ReviewOperation::Relabel{std::move(arguments)});
    // Finishes with the queued operation rather than on queueing it; an error from the wait passes
    // through to the command's caller.
    co_await ReviewOperation::wait(std::move(operation));
}

}  // namespace auren
