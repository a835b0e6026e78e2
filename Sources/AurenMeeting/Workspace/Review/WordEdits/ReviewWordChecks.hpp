#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

namespace auren {

// What word editing in a review needs to know about the transcript it shows
// (ReviewSession::WordChecks), read once per snapshot key.
struct ReviewWordChecks {
    std::string key;                 // the snapshot key the checks were read for
    std::optional<Transcript> base;  // the revision the transcript's fixes were made from, when it read
    bool baseUnreadable = false;     // the transcript names that revision and it did not read
    bool repeatedIDs = false;        // two segments of the transcript share an id
    std::optional<std::string> revertRefusal;  // why reverting the automatic fixes cannot keep the labels

    bool operator==(const ReviewWordChecks&) const = default;

    // The sentence of a revert that would leave no labelling plan.
    static constexpr const char* noRevertPlan = "The speaker labels cannot be kept on the reverted words.";

    // The key checks are read and kept under: the transcript's id, U+001F,
    // the id of the snapshot's run (empty without one), U+001F, and the
    // number of journaled speaker edits in decimal. A new revision, a new
    // run or one more journaled edit makes another key.
    static std::string keyOf(const SpeakerSessionSnapshot& snapshot);

    // Reads the checks of `snapshot` of the session folder `session`; blocks
    // (revision read, relabelling plan), so it runs on the worker pool. The
    // revision the transcript was fixed from is read with
    // SessionFiles::transcript: one that does not read is recorded as
    // baseUnreadable, never thrown. The relabelling plan of the transcript
    // onto itself with its fixes reverted (stamped `now`, no word move, no
    // voice data) runs whether or not there is such a revision: its refusal
    // becomes revertRefusal, and so does no plan at all (noRevertPlan).
    // Throws CancellationError once `stop` is requested (checked after the
    // revision read and inside the plan); nothing else.
    // The revisions are read through `env`.
    static ReviewWordChecks read(const SpeakerSessionSnapshot& snapshot, const std::filesystem::path& session,
                                 Date now, const SystemEnv& env, std::stop_token stop = {});

    // The reader a review uses unless it is given another: read on the worker
    // pool through ReviewSession::cancellable, stamped with `env`'s wall
    // clock as it starts; cancelling the awaiting task stops it. `env` must
    // outlive the reader.
    static std::function<Task<ReviewWordChecks>(SpeakerSessionSnapshot, std::filesystem::path)> reader(
        const SystemEnv& env);
};

}  // namespace auren
