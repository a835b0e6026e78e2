#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/IncompletePublicationError.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// A word edit made in the review window, saved in its session: whether it
// may be saved, the new transcript revision with its "transcriptEdited"
// journal event, and the speaker labels carried onto the changed words. Also
// its undo, and the repair of a speaker head that was left on the transcript
// before an edit when that step of a save failed. Every change goes through
// the transcript publisher under the session's processing lease, and every
// check is made again from disk under its locks. Keeps no state.
namespace SessionWordEdit {

// What a saved edit produced.
struct Outcome {
    std::string transcriptID;  // the new revision
    std::string runID;         // the run the new speaker head carries
    std::string heard;
    std::string meant;
    bool deletion = false;
    std::optional<std::string> before{};
    std::optional<std::string> after{};
    ReviewWordMove move{};
    ReviewWordMove labelsMove{};
    bool holdsDeleted = false;

    bool operator==(const Outcome&) const = default;
};

// What an undo produced.
struct Restored {
    std::string transcriptID;  // the new revision
    std::string runID;         // the run the new speaker head carries

    bool operator==(const Restored&) const = default;
};

// The new transcript was saved and is current, but a later step failed; a
// caller treats the edit or undo as done and shows the message.
class IncompletePublication : public IncompletePublicationError {
public:
    IncompletePublication(std::string message, std::optional<Outcome> outcome, std::optional<Restored> restored)
        : IncompletePublicationError(std::move(message)),
          outcome_(std::move(outcome)),
          restored_(std::move(restored)) {}
    const std::optional<Outcome>& outcome() const noexcept { return outcome_; }    // set for an edit
    const std::optional<Restored>& restored() const noexcept { return restored_; }  // set for an undo

private:
    std::optional<Outcome> outcome_;
    std::optional<Restored> restored_;
};

// The journal entry that made a transcript: the transcript the speaker head
// was on before, the word move (none for an automatic change) and whether
// it was an undo.
struct EditedEvent {
    std::string base;
    std::optional<ReviewWordMove> move{};
    bool undo = false;

    bool operator==(const EditedEvent&) const = default;
};

// How long an operation tries to take the session's processing lease.
inline constexpr std::chrono::seconds leaseRetry{1};

// One review edit to save: `edit` of the session's current transcript,
// which must still be `transcriptID` with its speaker head on run `runID`,
// dated `now`; its publication runs on `steps`.
struct Request {
    std::filesystem::path session;
    TranscriptWordEdit::Request edit;
    std::string transcriptID;
    std::string runID;
    Date now{};
    TranscriptPublisher::Steps steps;
};

// Saves the review edit of `request` ("The transcript changed outside this
// window; reload and try again.", "The speaker labels changed outside this
// window; reload and try again." when the transcript or the run moved).
// Nothing when the edit changes nothing (nothing is written). Refusals are
// AurenError invalidInput, the pure edit's passing through; a failure after
// the new transcript was saved is IncompletePublication; the lease's, the
// locks' and the readers' errors and CancellationError pass through.
std::optional<Outcome> run(const Request& request, std::stop_token stop = {});

// The pure edit with the session's checks: the edited words must all be held
// by one turn of `projection` (all its turns, hidden ones too), only that
// turn's words may take part, and the rewritten stretch must belong to one
// set of turns. Nothing when nothing changes. Reads and writes nothing.
std::optional<TranscriptWordEdit::Result> edited(const TranscriptWordEdit::Request& request,
                                                 const Transcript& transcript, const std::optional<Transcript>& base,
                                                 const std::optional<SpeakerProjection>& projection, Date now);

// An undo: the revision to publish again, the current transcript and
// labelling run it must still find (as run checks them), and the word move
// of the edit it undoes.
struct Undo {
    std::string previousTranscriptID;
    std::string expectedTranscriptID;
    std::string expectedRunID;
    ReviewWordMove move;
};

// One undo to save: `undo` in the session, dated `now`; its publication runs
// on `steps`.
struct RestoreRequest {
    std::filesystem::path session;
    Undo undo;
    Date now{};
    TranscriptPublisher::Steps steps;
};

// Publishes revision `undo.previousTranscriptID` again as a new current
// revision, undoing the edit whose word move was `undo.move` (its
// labelsMove, as the edit returned it and as the undo's event records it),
// under the same checks as run. The labels are carried back through the
// inverse of that move.
Restored restore(const RestoreRequest& request, std::stop_token stop = {});

// Moves the speaker head still on `expectedTranscriptID` (run
// `expectedRunID`) onto the current transcript that an edit or undo made from
// it; returns the new head's run id, or nothing (writing nothing) when the
// head already labels the current transcript.
std::optional<std::string> repairCurrentHead(const std::filesystem::path& session,
                                             const std::string& expectedTranscriptID,
                                             const std::string& expectedRunID, Date now, std::stop_token stop,
                                             const TranscriptPublisher::Steps& steps);

// Post-processing's repair: when `transcript` (current as it read it) was
// made by a journaled edit from the transcript the head is still on, moves
// the head onto it under `lease`, which the caller holds and is using.
// False, without taking any lock, when nothing links the two; true when a
// head was published.
bool repairPendingHead(const std::filesystem::path& session, const Transcript& transcript, ProcessingLease& lease,
                       Date now, std::stop_token stop, const TranscriptPublisher::Steps& steps);

// The newest journal entry that made `transcriptID`: a "transcriptEdited"
// event, or any event naming a "headFrom". Nothing when there is none, or
// when it names no earlier transcript. A damaged entry is refused with "A
// word edit in this meeting's event log is damaged, so the speaker labels
// cannot be kept on its words."; the journal reader's errors pass through.
// The journal is read through `env`.
std::optional<EditedEvent> editedEvent(const std::string& transcriptID, const std::filesystem::path& session,
                                       const SystemEnv& env);

// "3-5" as the word positions 3..<5: two runs of plain decimal digits joined
// by one hyphen-minus, the second not below the first. Nothing otherwise.
std::optional<HalfOpenRange> parseRange(const std::optional<std::string>& text);

// The text parseRange reads: "3-5".
std::string rangeText(HalfOpenRange range);

// The move that carries the labels across a journaled change: an edit's own
// move, or for an undo (which names the move of the edit it undoes) its
// inverse, from the edited words back to the earlier ones.
std::optional<ReviewWordMove> labelsCarry(const std::optional<ReviewWordMove>& move, bool undo);

// The publication frame of the review's changes: the session's processing
// lease (tried for leaseRetry), used for the session while the publisher
// takes the maintenance archive and the speaker lock, runs `decide` and
// carries out its decision on `steps`; the lease is released at the end
// either way.
template <class Decide>
auto publishing(const std::filesystem::path& session, Decide&& decide, const std::stop_token& stop,
                const TranscriptPublisher::Steps& steps) {
    const std::shared_ptr<ProcessingLease> lease = SessionArchive::acquireProcessingLease(session, leaseRetry,
                                                                                          steps.env);
    struct Release {
        ProcessingLease& lease;
        ~Release() { lease.release(); }
    } release{*lease};
    return lease->withUse(session,
                          [&] { return TranscriptPublisher::publish(session, *lease, decide, stop, steps); });
}

}  // namespace SessionWordEdit

}  // namespace auren
