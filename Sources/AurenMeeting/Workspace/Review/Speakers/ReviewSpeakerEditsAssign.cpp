// A review's giving of turns to another speaker, a new speaker, a known
// person or no one, from the turn list.

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

namespace auren {
namespace {

// An empty `to` takes the turns away from their speaker and gives them to no one.
SpeakerEditAction assignReassign(const std::vector<std::string>& turns, std::optional<std::string> to) {
    return {SpeakerEditAction::ReassignTurns{turns, std::move(to)}};
}

// Each call draws a different id, so a caller that needs it in several actions has to keep the
// first one.
std::string assignNewSpeakerID() { return "user:" + newUUIDString(); }

}  // namespace

Task<void> ReviewSpeakerEdits::assign(std::vector<std::string> turnIDs, ReviewAssignTarget to) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the engine saves
    session_.editability().requireEditable();

    // Repeats are dropped after resolving, not before, since two different ids can lead to the
    // same turn. If a and b both resolve to t1 and c to t2, the result is t1, t2, in the order
    // first seen. The insert copies the string, so it can still be moved afterwards.
    std::vector<std::string> turns;
    std::set<std::string> seen;
    for (const std::string& id : turnIDs) {
        std::string resolved = session_.shown().resolvedTurnID(id);
        if (seen.insert(resolved).second) turns.push_back(std::move(resolved));
    }
    // Comes after the edit guard, so a review that cannot be edited refuses even an empty list.
    if (turns.empty()) co_return;

    // Most targets take one action, applied like any label change; a person
    // who needs a link goes through one assignPerson operation.
    std::vector<SpeakerEditAction> direct;
    // Stays null unless assignPerson queues an operation; null means that `direct` holds the
    // action to apply.
    std::shared_ptr<Operation> operation;
    using Target = ReviewAssignTarget;
    if (const auto* speaker = std::get_if<Target::Speaker>(&to.value)) {
        direct.push_back(assignReassign(turns, speaker->speakerID));
    } else if (std::holds_alternative<Target::Unknown>(to.value)) {
        direct.push_back(assignReassign(turns, std::nullopt));
    } else if (const auto* created = std::get_if<Target::NewSpeaker>(&to.value)) {
        // A typed name that already belongs to a shown speaker moves the turns there, which avoids
        // a second speaker of that name. Without a name or a projection there is nothing to look
        // up and a new speaker is made.
        std::optional<ProjectedSpeaker> named;
        if (created->name && session_.state().projection) named = session_.state().projection->speaker(*created->name);
        if (named) {
            direct.push_back(assignReassign(turns, named->id));
        } else {
            direct.push_back({SpeakerEditAction::NewSpeaker{assignNewSpeakerID(), created->name, turns}});
        }
    } else {
        operation = assignPerson(turns, std::get<Target::Person>(to.value).profileID, direct);
    }
    // The operation is already in the queue and only has to be awaited. The direct actions still
    // need apply, which validates them and may return without queuing when they change nothing.
    if (operation) {
        co_await Operation::wait(std::move(operation));
    } else {
        co_await apply(std::move(direct), false);
    }
}

std::shared_ptr<ReviewOperation> ReviewSpeakerEdits::assignPerson(const std::vector<std::string>& turns,
                                                             const std::string& profileID,
                                                             std::vector<SpeakerEditAction>& direct) {
    if (session_.state().projection) {
        // Joined speakers are taken apart for the search, so a person linked to just one member of
        // a joined speaker is found too, and the turns go to that member.
        const SpeakerProjection unjoined = ProjectionBuilder::unjoined(*session_.state().projection);
        const auto linked = std::find_if(unjoined.speakers.begin(), unjoined.speakers.end(),
                                         [&](const ProjectedSpeaker& s) { return s.profileID == profileID; });
        if (linked != unjoined.speakers.end()) {
            direct.push_back(assignReassign(turns, linked->id));
            return nullptr;
        }
    }
    // Checked only now because moving turns to a speaker who is already linked needs no people
    // store.
    if (!session_.state().profiles) throw AurenError::unavailable("People are not available here.");
    const auto person = std::find_if(session_.state().people.begin(), session_.state().people.end(),
                                     [&](const SpeakerProfile& known) { return known.id == profileID; });
    if (person == session_.state().people.end()) {
        throw AurenError::invalidInput("That person is not known to Murmel any more; reopen the window.");
    }
    const std::string displayName = person->displayName;

    std::optional<ProjectedSpeaker> named;
    if (session_.state().projection) named = session_.state().projection->speaker(displayName);
    SpeakerEditAction create;
    std::string speakerID;
    // Only a speaker without a link is reused. If the shown "Anna" is linked to person p2 and the
    // turns go to another person called Anna, p1, a new speaker "Anna" is created and p2's link
    // stays as it is.
    if (named && !named->profileID) {
        const auto& refused = named->rejectedProfileIDs;
        if (std::find(refused.begin(), refused.end(), profileID) != refused.end()) {
            // It said before that it is not this person: only the turns move.
            direct.push_back(assignReassign(turns, named->id));
            return nullptr;
        }
        speakerID = named->id;
        create = assignReassign(turns, speakerID);
    } else {
        speakerID = assignNewSpeakerID();
        create = {SpeakerEditAction::NewSpeaker{speakerID, displayName, turns}};
    }
    // This path bypasses apply and so has to validate for itself. Doing it before the voice merge
    // is armed means a refused action leaves nothing armed or queued.
    session_.shown().validate({create});
    session_.voiceAnalyser().voices().arm();
    // The order matters: the first action may create the speaker that the link and the rename then
    // refer to by the same id.
    std::vector<SpeakerEditAction> optimistic{create, {SpeakerEditAction::LinkProfile{speakerID, profileID}},
                                              {SpeakerEditAction::Rename{speakerID, displayName}}};
    // The learning setting is read when the operation is queued, so this operation carries the
    // value of that moment.
    Operation::AssignPerson kind{create, speakerID, profileID, session_.state().learnVoices};
    return session_.queued(std::move(kind), std::move(optimistic));
}

}  // namespace auren
