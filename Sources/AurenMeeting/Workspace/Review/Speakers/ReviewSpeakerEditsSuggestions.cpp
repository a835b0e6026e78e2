// A review's commands on the speakers sidebar that act on speakers and
// the people proposed for them: a merge, Confirm All, a turn's hint, "This
// is me" and turning a proposal down.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSuggestionRules.hpp"

namespace auren {
namespace {

// Builds the error for a speaker that is no longer among the shown labels; markSelf and
// rejectSuggestion throw it.
AurenError suggestedSpeakerGone(const std::string& speakerID) {
    return AurenError::invalidInput("There is no speaker " + speakerID + " in this meeting's labels any more.");
}

}  // namespace

Task<void> ReviewSpeakerEdits::merge(std::string from, std::string into) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the engine saves
    // Both ids are moved into the action. The edit guard and the check that the speakers can be
    // merged are left to apply, so a refusal comes from there.
    std::vector<SpeakerEditAction> merging{{SpeakerEditAction::Merge{std::move(from), std::move(into)}}};
    co_await apply(std::move(merging), false);
}

Task<void> ReviewSpeakerEdits::confirmAllSuggestions() {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    session_.editability().requireEditable();
    if (!session_.state().profiles) throw AurenError::unavailable("People are not available here.");
    // Without a projection the list is empty, which is meant to end in the refusal below and not
    // in a null access.
    const std::vector<ProjectedSpeaker> shown = session_.state().projection ? session_.state().projection->speakers
                                                                  : std::vector<ProjectedSpeaker>{};
    // Yields two matching parts: the actions that show the names at once, and the suggestions that
    // the queued operation carries for the save.
    ReviewSuggestionRules::Confirmations confirmed =
        ReviewSuggestionRules::confirmations(shown, session_.state().voiceMatches, session_.state().people);
    // Tested before the voice merge is armed, so a click with nothing to confirm has no effect.
    if (confirmed.actions.empty()) throw AurenError::invalidInput("There are no suggested names to confirm.");

    session_.voiceAnalyser().voices().arm();
    // Each part is moved out separately, so `confirmed` must not be read after the next line.
    Operation::ConfirmAll kind{session_.state().learnVoices, std::move(confirmed.suggestions)};
    std::shared_ptr<Operation> operation = session_.queued(std::move(kind), std::move(confirmed.actions));
    co_await Operation::wait(std::move(operation));
}

Task<void> ReviewSpeakerEdits::acceptTurnHint(std::string turnID) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    // The hint is looked up again at the moment of the command, since the labels or voices may
    // have changed after it was shown.
    const std::optional<MeetingTurnHint> hint = session_.suggestions().turnHint(turnID);
    if (!hint) throw AurenError::invalidInput("That turn no longer sounds like someone else in this meeting.");
    // The turn id comes from the hint itself, so the turn and the speaker belong to the same
    // finding. Assign then resolves the id and applies the edit guard.
    std::vector<std::string> turns{hint->turnID};
    co_await assign(std::move(turns), ReviewAssignTarget::speaker(hint->speakerID));
}

Task<void> ReviewSpeakerEdits::markSelf(std::string speakerID) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    session_.editability().requireEditable();
    if (!session_.state().profiles) throw AurenError::unavailable("People are not available here.");
    // Checked here because this command queues its operation directly and does not pass through
    // apply.
    if (!session_.shown().speaker(speakerID)) throw suggestedSpeakerGone(speakerID);
    // These actions only decide what the window shows while the save is waiting. The operation
    // below carries the speaker and the learning setting, not the name chosen here.
    std::vector<SpeakerEditAction> optimistic = ReviewSuggestionRules::markingSelf(
        speakerID, session_.state().people, VoiceProfileService::accountName(session_.state().fullName));

    // All refusals of this method lie above this line, so the voice merge is armed only for a
    // command that goes on to be queued.
    session_.voiceAnalyser().voices().arm();
    Operation::MarkSelf kind{speakerID, session_.state().learnVoices};
    std::shared_ptr<Operation> operation = session_.queued(std::move(kind), std::move(optimistic));
    co_await Operation::wait(std::move(operation));
}

Task<void> ReviewSpeakerEdits::rejectSuggestion(std::string speakerID, std::optional<std::string> profileID) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    // Comes first so that a speaker who is gone is reported as gone, and not as one without a
    // suggestion.
    const std::optional<ProjectedSpeaker> found = session_.shown().speaker(speakerID);
    if (!found) throw suggestedSpeakerGone(speakerID);
    // The person is picked in a fixed order, and a later source is asked only while none is found.
    // If the caller names p1 and the current suggestion is p2, p1 is rejected and the suggestion
    // is not consulted.
    std::optional<std::string> rejected = std::move(profileID);
    if (!rejected) {
        if (const std::optional<SpeakerMatch> proposal = session_.suggestions().suggestion(found->id)) {
            rejected = proposal->profileID;
        }
    }
    // Covers a speaker already named by recognition, where no open suggestion is left but the name
    // can still be turned down.
    if (!rejected) rejected = session_.suggestions().automaticProfileID(speakerID);
    if (!rejected) throw AurenError::invalidInput("This speaker has no suggested name to reject.");
    std::vector<SpeakerEditAction> rejecting{{SpeakerEditAction::RejectProfile{speakerID, *rejected}}};
    // Saved like any other label change. If the rejection changes nothing shown, apply returns
    // without queuing.
    co_await apply(std::move(rejecting), false);
}

}  // namespace auren
