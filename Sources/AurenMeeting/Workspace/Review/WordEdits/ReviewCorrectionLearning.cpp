/*
 * Turns the word edits of a closing review into entries of the user's corrections list. The run
 * first reads the transcript and labels without a lock, derives the edits and asks the teacher for
 * corrections. It then takes the speaker lock on a worker, derives the edits again from fresh
 * files and writes only if they are equal. Each early exit leaves the list untouched, and the
 * heavy file work stays off the calling executor.
 */
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewCorrectionLearning.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewLearning.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewOffload.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

// The transcript current when learning began, and the revision it was fixed
// from when that one reads.
struct LearningRead {
    Transcript transcript;
    // Empty when the transcript was not fixed from another one, or when that one failed to read.
    std::optional<Transcript> base;
};

// Gives one entry per turn, also for a turn without spans, because ReviewLearning::edits uses the
// position in this list as the turn's number.
std::vector<std::vector<WordSpan>> turnSpans(const SpeakerProjection& projection) {
    std::vector<std::vector<WordSpan>> spans;
    spans.reserve(projection.turns.size());
    for (const ProjectedTurn& turn : projection.turns) spans.push_back(turn.spans);
    return spans;
}

const Log& learningLog() {
    static const Log instance("review");
    return instance;
}

}  // namespace

Task<void> ReviewCorrectionLearning::learn(Request request) const {
    // Copied before the first suspension, so a setter called while the run waits does not change
    // it halfway; the members are not read again below.
    const auto teach = teacher_;
    const auto provider = writer_;
    const auto notice = written_;
    if (!teach || !provider) co_return;
    const std::string sessionID = request.sessionID;
    const Log& log = learningLog();
    // Only a reference travels into the worker jobs, so the environment has to outlive the whole
    // run.
    const std::reference_wrapper<const SystemEnv> env = request.env;

    auto read = co_await ReviewOffload::detachedResult([session = request.session, env](std::stop_token) -> std::optional<LearningRead> {
        const std::optional<std::string> id = SessionArchive::currentTranscriptID(session, env);
        if (!id) return std::nullopt;
        LearningRead made{SessionFiles::transcript(*id, session, env), std::nullopt};
        if (made.transcript.fixedFrom) {
            try {
                made.base = SessionFiles::transcript(*made.transcript.fixedFrom, session, env);
            } catch (...) {
                // Learning goes on without base text for automatic corrections.
            }
        }
        return made;
    });
    // Two failures meet here: the job threw, so alternative 0 is absent, or it found no current
    // transcript and returned an empty optional.
    auto* current = std::get_if<0>(&read);
    if (!current || !*current) {
        log.error("Session %{public}s: the transcript could not be read to learn from its edits", {sessionID});
        co_return;
    }
    // Shared and immutable, so the worker job below can use the same transcript without copying
    // it.
    const std::shared_ptr<const LearningRead> learning = std::make_shared<const LearningRead>(std::move(**current));

    std::optional<SpeakerSessionSnapshot> reread;
    if (request.shown().transcript.id != learning->transcript.id || request.unread()) {
        Task<SpeakerSessionSnapshot> rereading = request.reread();
        try {
            reread = co_await std::move(rereading);
        } catch (...) {
            log.error("Session %{public}s: the speaker labels could not be reread to learn from the edits; a later "
                        "close learns them",
                        {sessionID});
            co_return;
        }
    }
    // This reference may point into what shown() returns, so it is used up before the next
    // co_await and not held across it.
    const SpeakerSessionSnapshot& labels = reread ? *reread : request.shown();
    // Checked after a reread too, since the transcript may have moved on between the two reads.
    // Spans of another transcript would point at the wrong words.
    if (labels.transcript.id != learning->transcript.id || !labels.projection) {
        log.error("Session %{public}s: the speaker labels are not on the current transcript; a later close learns "
                    "from the edits",
                    {sessionID});
        co_return;
    }

    auto edits = std::make_shared<const std::vector<ReviewWordEdit>>(
        ReviewLearning::edits(learning->transcript, turnSpans(*labels.projection), learning->base));
    // The teacher runs here, before the lock is taken, so the worker gets finished corrections
    // only. With none, neither the writer nor the lock is asked for.
    auto corrections = std::make_shared<const std::vector<Correction>>(ReviewLearning::corrections(*edits, teach));
    if (corrections->empty()) co_return;

    // Asked for only once there is something to write, so the answer reflects whether the list can
    // be written at this moment.
    CorrectionsWriter writer = provider();
    if (!writer) {
        log.error("Session %{public}s: the corrections list cannot be written now; the next review's close learns "
                    "from the edits",
                    {sessionID});
        co_return;
    }

    auto outcome = co_await ReviewOffload::detachedResult([session = request.session, env, sessionID, learning, edits, corrections,
                                            writer = std::move(writer)](std::stop_token) {
        return SessionArchive::withSpeakerLock(session, TranscriptPublisher::speakerLockWait, env, [&]() -> Outcome {
            // The earlier reads held no lock, so everything the corrections rest on is loaded
            // again now that the lock is held.
            const SpeakerSessionSnapshot fresh = SpeakerSessionSnapshot::load(session, {}, true, env);
            const std::optional<std::string> id = SessionArchive::currentTranscriptID(session, env);
            if (!id || *id != learning->transcript.id || fresh.transcript.id != learning->transcript.id ||
                fresh.transcriptChanged || !fresh.projection)
                return Outcome{Outcome::Changed{}};
            // The labels can change while the transcript id stays the same, for instance when a
            // neighbouring word moves to another turn and alters an edit's context. Comparing the
            // edits themselves catches that, yet lets through label changes that do not affect
            // them.
            if (ReviewLearning::edits(learning->transcript, turnSpans(*fresh.projection), learning->base) != *edits)
                return Outcome{Outcome::Changed{}};
            std::size_t applied = 0;
            try {
                writer([&](CorrectionList& list) { applied = list.learnFromReview(*corrections, sessionID).size(); });
            } catch (...) {
                // Caught here so that a failed write is told apart from a failed lock or load,
                // which leaves the job as an exception.
                return Outcome{Outcome::NotWritten{ProcessSpawner::logCategory(std::current_exception())}};
            }
            return Outcome{Outcome::Learned{applied}};
        });
    });

    if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
        log.error("Session %{public}s: nothing learned from the edits (%{public}s); a later close learns them",
                    {sessionID, ProcessSpawner::logCategory(*failure)});
        co_return;
    }
    const Outcome& result = std::get<0>(outcome);
    if (const auto* learned = std::get_if<Outcome::Learned>(&result.value)) {
        // The list may take in none of the corrections it is offered; then there is no log line
        // and no notice. With 1 of 3 taken in, the log says so and the notice follows.
        if (learned->applied < 1) co_return;
        log.info("Session %{public}s: learned %{public}ld of %{public}ld corrections of review edits",
                   {sessionID, std::to_string(learned->applied), std::to_string(corrections->size())});
        if (notice) notice();
    } else if (const auto* notWritten = std::get_if<Outcome::NotWritten>(&result.value)) {
        log.error("Session %{public}s: corrections from review edits not saved (%{public}s); the next review's "
                    "close tries again",
                    {sessionID, notWritten->category});
    } else {
        log.error("Session %{public}s: the transcript or its speaker labels changed while learning from its "
                    "edits; a later close learns them",
                    {sessionID});
    }
}

}  // namespace auren
