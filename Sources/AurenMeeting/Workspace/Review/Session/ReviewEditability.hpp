#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewPause.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoStack.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordCheckReads.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// Whether a review may be edited now and why not: the guard of every edit
// command and the answers of the window's banner, footer and toolbar. A view
// of the review as it is when made: the review makes one on its main
// executor with what it reads; it is used there at once and never kept.
class ReviewEditability {
public:
    // What it reads of the review.
    struct Reads {
        const SpeakerSessionSnapshot& snapshot;                    // the read model last adopted
        const std::optional<SpeakerProjection>& projection;        // what the window shows
        const std::optional<SpeakerProjection>& savedProjection;   // without optimistic actions
        const std::vector<std::shared_ptr<ReviewOperation>>& queue;  // queued and running, in order
        // Optimistic edit id -> its operation.
        const std::map<std::string, std::weak_ptr<ReviewOperation>>& optimisticOwner;
        const std::vector<ReviewPause>& pauses;                    // newest last
        const std::optional<std::string>& reloadProblem;           // why the labels did not reread
        const bool& closed;
        const std::vector<SpeakerProfile>& people;  // in display order
        const ReviewWordCheckReads& wordChecks;
        const ReviewUndoStack& undoStack;
    };

    explicit ReviewEditability(Reads reads) : reads_(reads) {}

    // The shared refusals of word editing (invalidInput), which the window
    // also reads to pick its toolbar state.
    static const AurenError labelAgainFirst;
    static const AurenError speakerChangesUnreadable;
    static const AurenError baseUnreadable;

    // The meeting's name as stored when it has a character that is not white
    // space, else the manifest's.
    std::string sessionName() const;
    // The largest end of any audio chunk of the manifest or any turn of the
    // shown projection; 0 without either.
    double durationSeconds() const;
    // Not closed, with a projection, no reload problem, no relabel queued and
    // no maintenance hold.
    bool isEditable() const;
    bool isRelabelling() const;
    // The reason of the newest maintenance hold; none without one.
    std::optional<std::string> pauseReason() const;
    bool canEditWords() const;
    // Why words cannot be edited while the review is editable; none while it
    // is not, or when they can.
    std::optional<std::string> wordEditingBlocked() const;
    // The revision the transcript was fixed from is usable, or not known yet.
    bool baseReadable() const;
    bool isWorking() const;
    bool canUndo() const;
    // The groups of edits shown: a batch saved together, the optimistic edits
    // of one queued operation, or a single edit each count once; journal
    // edits of another run do not count.
    std::int64_t changeCount() const;
    std::int64_t staleEditCount() const;
    const std::vector<SpeakerProfile>& knownPeople() const;
    // The guard of every edit command: throws AurenError::unavailable with
    // the first reason the review cannot be edited now. `whileUnread` lets a
    // word edit through while the labels could not be reread.
    void requireEditable(bool whileUnread = false) const;

private:
    Reads reads_;
};

}  // namespace auren
