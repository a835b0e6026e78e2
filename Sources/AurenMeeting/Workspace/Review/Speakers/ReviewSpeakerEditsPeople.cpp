// A review's naming of speakers and linking them to people, from the
// speakers sidebar: a typed name or a picked person.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenSpeakers/Projection/SameNameSpeakers.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

namespace auren {
namespace {

// Builds the error without throwing it; the callers throw.
AurenError namingSpeakerGone(const std::string& speakerID) {
    return AurenError::invalidInput("There is no speaker " + speakerID + " in this meeting's labels any more.");
}

// An empty name clears the speaker's name.
SpeakerEditAction namingRename(const std::string& speakerID, std::optional<std::string> name) {
    return {SpeakerEditAction::Rename{speakerID, std::move(name)}};
}

SpeakerEditAction namingReject(const std::string& speakerID, const std::string& profileID) {
    return {SpeakerEditAction::RejectProfile{speakerID, profileID}};
}

}  // namespace

Task<void> ReviewSpeakerEdits::link(std::string speakerID, ProfileTarget target, bool byName) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();  // alive while the engine saves
    session_.editability().requireEditable();
    if (!session_.state().profiles) throw AurenError::unavailable("People are not available here.");
    if (!session_.shown().speaker(speakerID)) throw namingSpeakerGone(speakerID);

    std::vector<SpeakerEditAction> optimistic;
    // The target's value is a typed name for a new person and a person's id otherwise. A new
    // person has no id yet, so only the name can be shown until the operation is saved.
    if (target.kind == ProfileTarget::Kind::newPerson) {
        const std::optional<std::string> name = cleanName(target.value);
        if (!name) throw AurenError::invalidInput("A new person needs a name.");
        optimistic.push_back(namingRename(speakerID, *name));
    } else {
        // The person may have left the list since it was picked. In that case nothing is armed or
        // queued.
        const auto known = std::find_if(session_.state().people.begin(), session_.state().people.end(),
                                        [&](const SpeakerProfile& person) { return person.id == target.value; });
        if (known == session_.state().people.end()) {
            throw AurenError::invalidInput("That person is not known to Murmel any more; reopen the window.");
        }
        optimistic.push_back({SpeakerEditAction::LinkProfile{speakerID, known->id}});
        optimistic.push_back(namingRename(speakerID, known->displayName));
    }

    // Armed after the last refusal and before queuing, so a link that was turned down does not
    // leave the voice merge armed.
    session_.voiceAnalyser().voices().arm();
    // `target` is moved here, after its last use; the optimistic actions above have already taken
    // what they need from it.
    Operation::Link kind{speakerID, std::move(target), session_.state().learnVoices, byName};
    std::shared_ptr<Operation> operation = session_.queued(std::move(kind), std::move(optimistic));
    co_await Operation::wait(std::move(operation));
}

Task<void> ReviewSpeakerEdits::setName(std::string name, std::string speakerID) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    session_.editability().requireEditable();
    // A copy of the speaker as shown now; the clearing and the same-name check below both work
    // from it.
    const std::optional<ProjectedSpeaker> named = session_.shown().speaker(speakerID);
    if (!named) throw namingSpeakerGone(speakerID);
    const std::optional<std::string> cleaned = cleanName(name);

    if (!cleaned) {
        // Clearing the name also says the speaker is not the person it showed.
        std::vector<SpeakerEditAction> actions{namingRename(speakerID, std::nullopt)};
        // The saved link goes first, and the person found by recognition counts only without one.
        // If there is neither, the name is cleared and no one is refused for this speaker.
        const std::optional<std::string> refused =
            named->profileID ? named->profileID : session_.suggestions().automaticProfileID(speakerID);
        if (refused) actions.push_back(namingReject(speakerID, *refused));
        // A joined speaker shows one person, but its members may be linked to others. They are
        // looked up apart, because the joined view does not show each member's own link.
        if (named->memberIDs.size() >= 2) {
            const SpeakerProjection unjoined = ProjectionBuilder::unjoined(*session_.state().projection);
            // Starts at 1, leaving the first member to the rejection made above for the speaker
            // itself.
            for (std::size_t index = 1; index < named->memberIDs.size(); ++index) {
                const std::string& memberID = named->memberIDs[index];
                const auto member = std::find_if(unjoined.speakers.begin(), unjoined.speakers.end(),
                                                 [&](const ProjectedSpeaker& s) { return s.id == memberID; });
                if (member == unjoined.speakers.end() || !member->profileID) continue;
                // The person already refused is not refused again. With members linked to p1, p1
                // and p2 and p1 refused above, the loop adds just one rejection, p2 for the third
                // member.
                if (member->profileID == refused) continue;
                actions.push_back(namingReject(memberID, *member->profileID));
            }
        }
        // The cleared name and all rejections go in one batch, so they are queued as a single
        // edit.
        co_await apply(std::move(actions), false);
        co_return;
    }

    if (!session_.state().profiles) {
        std::vector<SpeakerEditAction> renaming{namingRename(speakerID, *cleaned)};
        co_await apply(std::move(renaming), false);
        co_return;
    }

    // The person's own display name is used from here on, not the text as typed.
    if (const std::optional<SpeakerProfile> known = session_.suggestions().person(*cleaned)) {
        const std::vector<SpeakerEditAction> linking{{SpeakerEditAction::LinkProfile{speakerID, known->id}},
                                                     namingRename(speakerID, known->displayName)};
        // Compares both the link and the name. A speaker who has the right name but no link still
        // goes on to be linked.
        if (SpeakerEditor::changesNothing(linking, *session_.state().projection)) co_return;
        const ProfileTarget existing = ProfileTarget::existing(known->id);
        co_await link(speakerID, existing, true);
        co_return;
    }

    // Only an unchanged name can be a repeat. If no pending link explains it, for example after a
    // plain rename, the method goes on and links the speaker to a new person of that name.
    if (named->name == *cleaned) {
        // A link of this name still waiting to be saved already shows it.
        const std::optional<std::string> key = SameNameSpeakers::key(*cleaned);
        // A queued operation counts only if it is not undone, links this very speaker, came from a
        // typed name and asks for a new person. Names are compared by their key, not as literal
        // text.
        for (const std::shared_ptr<Operation>& queuedOperation : session_.editQueue().operations()) {
            if (queuedOperation->undone) continue;
            const auto* pending = std::get_if<Operation::Link>(&queuedOperation->kind);
            if (!pending || pending->speakerID != speakerID || !pending->byName) continue;
            if (pending->target.kind != ProfileTarget::Kind::newPerson) continue;
            if (SameNameSpeakers::key(pending->target.value) == key) co_return;
        }
    }
    // Reached when the name belongs to no known person. The cleaned name is passed on, and link
    // makes its own checks again before queuing.
    const ProfileTarget newPerson = ProfileTarget::newPerson(*cleaned);
    co_await link(speakerID, newPerson, true);
}

}  // namespace auren
