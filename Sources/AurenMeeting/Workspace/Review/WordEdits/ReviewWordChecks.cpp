// The word checks of a review: their key and their reading.

#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordChecks.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewOffload.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {

// Both separators are written even without a run: transcript "t1", no run and 3 journaled edits
// give "t1", U+001F, U+001F, "3", so a missing run cannot be confused with another field.
std::string ReviewWordChecks::keyOf(const SpeakerSessionSnapshot& snapshot) {
    std::string made = snapshot.transcript.id;
    made += '\x1F';
    if (snapshot.run) made += snapshot.run->id;
    made += '\x1F';
    made += std::to_string(snapshot.journal.edits.size());
    return made;
}

ReviewWordChecks ReviewWordChecks::read(const SpeakerSessionSnapshot& snapshot, const std::filesystem::path& session,
                                        Date now, const SystemEnv& env, std::stop_token stop) {
    ReviewWordChecks checks;
    checks.key = keyOf(snapshot);
    if (const auto& fixedFrom = snapshot.transcript.fixedFrom) {
        try {
            checks.base = SessionFiles::transcript(*fixedFrom, session, env);
        } catch (...) {
            // Missing, damaged or refused: word editing is refused for it,
            // which is no failure of the checks.
        }
        // Set only when a revision is named. A transcript that names none also leaves base empty
        // but this flag false, so an empty base alone does not mean a failed read.
        checks.baseUnreadable = !checks.base;
    }
    // Stands outside the try above, whose catch-all would swallow the CancellationError.
    if (stop.stop_requested()) throw CancellationError();

    checks.repeatedIDs = TranscriptWordEdit::hasRepeatedSegmentIDs(snapshot.transcript);

    try {
        // The plan is only tried out here: its content is dropped, and just its absence or its
        // error is kept. An absent base is passed on as absent.
        const auto plan = SpeakerTranscriptRetarget::plan(session, snapshot, snapshot.transcript,
                                                          {.now = now, .unfixed = checks.base, .env = env}, stop);
        if (!plan) checks.revertRefusal = noRevertPlan;
    } catch (const CancellationError&) {
        // Must be caught ahead of the catch-all, or a cancelled read would be kept as a reason the
        // fixes cannot be reverted.
        throw;
    } catch (...) {
        checks.revertRefusal = errorDescription(std::current_exception());
    }
    return checks;
}

std::function<Task<ReviewWordChecks>(SpeakerSessionSnapshot, std::filesystem::path)> ReviewWordChecks::reader(
    const SystemEnv& env) {
    return [&env](SpeakerSessionSnapshot snapshot, std::filesystem::path session) {
        // Read when the reader is called, before the work is handed over, so time spent waiting
        // for a worker does not shift the stamp.
        const Date now = env.wallNow();
        // The snapshot and the path move into the closure, which keeps them alive for the
        // references read takes. Only env is held by reference.
        return ReviewOffload::cancellable(
            [snapshot = std::move(snapshot), session = std::move(session), now, &env](std::stop_token stop) {
                return read(snapshot, session, now, env, stop);
            });
    };
}

}  // namespace auren
