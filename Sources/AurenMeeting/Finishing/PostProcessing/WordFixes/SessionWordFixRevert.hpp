#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/IncompletePublicationError.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"

namespace auren {

// One automatic word fix (a correction or a term) turned back into the words
// that were heard, saved in its session from the review window: a new
// transcript revision with a "wordsFixed" event marked "reverted", and the
// speaker labels carried onto the new words. Also the repair of a speaker
// head left on the transcript before a revert when that step of a save
// failed. Published in the review's publication frame (SessionWordEdit).
// Keeps no state.
namespace SessionWordFixRevert {

// What a saved revert produced.
struct Outcome {
    std::string runID;  // the run the new speaker head carries
    ReviewWordMove move;  // the fix's words in the old revision, the heard words in the new
    std::optional<std::string> transcriptID{};  // the new revision

    bool operator==(const Outcome&) const = default;
};

// The reverted transcript was saved and is current, but a later step
// failed; a caller treats the revert as done and shows the message.
class IncompletePublication : public IncompletePublicationError {
public:
    IncompletePublication(std::string message, std::optional<Outcome> outcome)
        : IncompletePublicationError(std::move(message)), outcome_(std::move(outcome)) {}
    const std::optional<Outcome>& outcome() const noexcept { return outcome_; }

private:
    std::optional<Outcome> outcome_;
};

// The reverted revision and how it moved the segment's words.
struct Reverted {
    Transcript transcript;
    ReviewWordMove move;

    bool operator==(const Reverted&) const = default;
};

// One revert to save: the automatic fix under `word` of the session's
// current transcript, which must still be `transcriptID` with its speaker
// head on run `runID`, dated `now`; its publication runs on `steps`.
struct Request {
    std::filesystem::path session;
    WordRef word;
    std::string transcriptID;
    std::string runID;
    Date now{};
    TranscriptPublisher::Steps steps;
};

// Reverts the fix `request` names. Refusals are AurenError invalidInput
// (those of the revert itself passing through); a failure after the
// reverted revision was saved is IncompletePublication; the lease's, the
// locks' and the readers' errors and CancellationError pass through.
Outcome run(const Request& request, std::stop_token stop = {});

// Moves the speaker head still on `expectedTranscriptID` (run
// `expectedRunID`) onto the current transcript that a revert made from it;
// returns the new head's run id, or nothing (writing nothing) when the head
// already labels the current transcript.
std::optional<std::string> repairCurrentHead(const std::filesystem::path& session,
                                             const std::string& expectedTranscriptID,
                                             const std::string& expectedRunID, Date now, std::stop_token stop,
                                             const TranscriptPublisher::Steps& steps);

// The revert of the fix under `word` of `current`, fixed from `base`, with
// the move from the fix's words to the heard words put back. Reads and
// writes nothing; refuses with AurenError invalidInput.
Reverted reverted(const WordRef& word, const Transcript& current, const std::optional<Transcript>& base, Date now);

// The transcript the speaker head was on before the newest revert that made
// `transcriptID`; nothing when no revert made it. The journal is read
// through `env`; its reader's errors pass through.
std::optional<std::string> revertedFrom(const std::string& transcriptID, const std::filesystem::path& session,
                                        const SystemEnv& env);

}  // namespace SessionWordFixRevert

}  // namespace auren
