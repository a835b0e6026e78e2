#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewAssignTarget.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"

namespace auren {

class ReviewSession;

// The window's commands on speaker labels: the common path of every label
// change (a batch resolved, checked and queued as one edit), naming and
// linking speakers, acting on suggestions, and giving turns to a speaker or
// splitting them. Each queues its operation on its review and returns once
// it is saved. Keeps no state of its own: made by its review and reached
// through it (ReviewSession::speakerEdits). On the review's main executor.
class ReviewSpeakerEdits {
public:
    using Operation = ReviewOperation;

    explicit ReviewSpeakerEdits(ReviewSession& session) : session_(session) {}
    ReviewSpeakerEdits(const ReviewSpeakerEdits&) = delete;
    ReviewSpeakerEdits& operator=(const ReviewSpeakerEdits&) = delete;

    // ---- Applying speaker edits (ReviewSpeakerEdits.cpp) -----------------

    // The common path of every label change in the window: the edit guard,
    // the batch resolved (turn ids) with its names cleaned, validated, and,
    // unless it changes nothing shown, queued as one edit operation whose
    // optimistic actions are the batch; returns once the engine finished it
    // and rethrows its error. `requireCompleteJournal` goes with the batch to
    // the save (only the engine's automatic merge sets it).
    Task<void> apply(std::vector<SpeakerEditAction> actions, bool requireCompleteJournal = false);

    // ---- Naming and linking speakers (ReviewSpeakerEditsPeople.cpp) -----------

    // Links a shown speaker to a known person (the person's name shown at
    // once) or to a new person of a typed name (that name shown), arms the
    // voice merge and queues one link operation (the target as given,
    // learning the voice as learnVoices says); returns once it is saved and
    // rethrows its error. `byName`: the link comes from a typed name.
    Task<void> link(std::string speakerID, ProfileTarget target, bool byName = false);
    // The name typed for a shown speaker: blank clears its name and refuses
    // the person it was linked to or recognised as (and those of the other
    // members of a joined speaker); a known person's name links to that
    // person; any other name links to a new person of that name; without
    // a people store a name is a plain rename. Returns at once when nothing
    // would change or a link of the same name is still pending.
    Task<void> setName(std::string name, std::string speakerID);

    // ---- Acting on suggestions (ReviewSpeakerEditsSuggestions.cpp) ------

    // Joins the speaker `from` into `into` (apply, one merge action).
    Task<void> merge(std::string from, std::string into);
    // Links every shown speaker whose proposal (the voice analysis's, else
    // the saved recognition's) names a known person to that person, renamed
    // to the person's name, arms the voice merge and queues one confirmAll
    // operation; refused without a people store or without such a proposal.
    Task<void> confirmAllSuggestions();
    // Gives the turn to the speaker its voice sounds like (assign); refused
    // when the turn has no hint any more.
    Task<void> acceptTurnHint(std::string turnID);
    // Marks a shown speaker as the user: linked to and named after the person
    // who is the user, or, while there is none, named after the account's
    // cleaned full name ("Me" when nothing is left); arms the voice merge and
    // queues one markSelf operation. Refused without a people store.
    Task<void> markSelf(std::string speakerID);
    // Says the speaker is not the person: the one given, else the speaker's
    // suggestion, else the person recognition named it after (apply, one
    // rejectProfile action).
    Task<void> rejectSuggestion(std::string speakerID, std::optional<std::string> profileID = std::nullopt);

    // ---- Assigning and splitting turns (ReviewSpeakerEditsAssign.cpp,
    // ReviewSpeakerEditsSplits.cpp) -------------------------------------

    // Gives the turns (saved ids, repeats dropped) to the target: a shown
    // speaker, no one, a new speaker ("user:" and a new upper-case UUID)
    // unless the name given is the one shown speaker's of that name, or a
    // known person: the speaker already linked to that person, else the
    // same-named unlinked speaker (only moved when it refused the person
    // before) or a new one, linked in one assignPerson operation that arms
    // the voice merge. Returns once saved and rethrows the save's error;
    // does nothing for no turns.
    Task<void> assign(std::vector<std::string> turns, ReviewAssignTarget to);

    // Splits the turn at the chosen word, carried through the word changes
    // made since `seen` was shown, and returns the word it split at. Refuses
    // (AurenError::invalidInput) a choice made under a labelling run whose
    // turns the shown run does not keep, or on words changed meanwhile;
    // otherwise as splitAction, then saved like apply.
    Task<WordRef> split(std::string turnID, WordRef at, std::optional<ReviewRevision> seen = std::nullopt);
    // Why a split of the turn at the word would be refused; none when it can
    // be made.
    std::optional<std::string> splitRefusal(std::string_view turnID, const WordRef& at) const;
    // The split of the (resolved) turn at the word, checked on the shown
    // labels: after the edit guard, refused inside words edited together in
    // this review (a split at their first word or right after them is not).
    SpeakerEditAction splitAction(std::string_view turnID, const WordRef& at) const;

private:
    // assign's person target: the turns given to the speaker linked to the
    // person, or to a speaker that refused the person, are added to
    // `direct` (none returned); otherwise the assignPerson operation queued.
    std::shared_ptr<Operation> assignPerson(const std::vector<std::string>& turns, const std::string& profileID,
                                            std::vector<SpeakerEditAction>& direct);

    ReviewSession& session_;
};

}  // namespace auren
