// ReviewSession's toolbar commands that label the meeting's speakers again
// through the tool: Label Again, Find More Speakers and the microphone's
// speakers.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/ReviewRelabelArguments.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

namespace auren {

// Checks whether a labelling command may run, builds the tool's arguments and hands them to
// relabel, the path shared by the three commands. relabel first deals with a running voice
// analysis, then queues one Relabel operation and waits for it. The commands throw their refusals
// before calling relabel, so a refused one leaves the voice analysis alone.
Task<void> ReviewSession::labelAgain() {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();  // alive while the tool runs
    editability().requireEditable();
    if (!state_.maintenance) throw AurenError::unavailable("Speakers cannot be labelled from here.");
    std::vector<std::string> arguments =
        ReviewRelabelArguments::labelAgain(state_.session, suggestions().othersInRoomFlag());
    co_await relabel(std::move(arguments));
}

Task<void> ReviewSession::findMoreSpeakers() {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    editability().requireEditable();
    // No minimum means the command does not apply to these labels; a missing maintenance is
    // refused with the same message.
    const std::optional<std::int64_t> minimum = suggestions().findMoreSpeakersMinimum();
    if (!minimum || !state_.maintenance) {
        throw AurenError::invalidInput(
            "Find More Speakers works when one track of the meeting was split into speakers.");
    }
    std::vector<std::string> arguments =
        ReviewRelabelArguments::findMoreSpeakers(state_.session, *minimum, suggestions().othersInRoomFlag());
    co_await relabel(std::move(arguments));
}

Task<void> ReviewSession::labelMicrophoneSpeakers() {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    editability().requireEditable();
    if (!suggestions().canLabelMicrophoneSpeakers()) {
        throw AurenError::invalidInput(
            "Only a call whose microphone was labelled as you alone can be labelled again with the people in the "
            "room.");
    }
    std::vector<std::string> arguments = ReviewRelabelArguments::microphoneSpeakers(state_.session);
    co_await relabel(std::move(arguments));
}

// Makes no editability check of its own, so a caller has to call requireEditable first. keep holds
// the session until the queued operation has ended.
Task<void> ReviewSession::relabel(std::vector<std::string> arguments) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    if (state_.voiceAnalysis.isRunning() && voiceAnalyser_.voices().task()) {
        // The engine awaits the stopped pass before it starts the tool.
        voiceAnalyser_.voices().keepStopped();
    }
    // Asked again after the branch above, so an analysis still shown as running is dropped whether
    // or not it had a task to keep.
    if (state_.voiceAnalysis.isRunning()) engine_->dropVoices(*this);
    std::shared_ptr<Operation> operation = queued(Operation::Relabel{std::move(arguments)});
    co_await Operation::wait(std::move(operation));
}

}  // namespace auren
