/*
 * Carries out what a decide function chose. write runs the full sequence, with stage at its start
 * and publishHead at its end, while a head repair calls those two directly from the publish
 * template. No locks are taken here: the functions rely on publish holding the writer and speaker
 * locks around them. Nothing is rolled back, so an exception ends the sequence with the earlier
 * steps' writes in place.
 */
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::TranscriptPublisher::internal {

namespace {

void publisherBefore(const Steps& steps, Step step) {
    if (steps.beforeStep) steps.beforeStep(step);
}

// Saves the change's transcript, with its revision when it was made ahead.
void publisherSave(const Change& change, SessionArchive& archive) {
    if (change.staged) {
        archive.saveTranscript(change.transcript, false, change.staged);
    } else {
        archive.saveTranscript(change.transcript, false);
    }
}

// Whether the session's current transcript, read back, is `id`: the
// pointer may already name the new revision when a late part of its save
// failed.
bool publisherIsCurrent(const std::filesystem::path& session, const std::string& id, const SystemEnv& env) {
    try {
        const std::optional<std::string> current = SessionArchive::currentTranscriptID(session, env);
        // The transcript must also load: a pointer that names `id` but whose revision cannot be
        // read counts as not current.
        return current && SessionFiles::transcript(*current, session, env).id == id;
    } catch (...) {
        // Runs while a save failure is being handled, so a read error becomes false and the caller
        // still reports the original failure.
        return false;
    }
}

// Saves the pointer for a change with a `committed` mapping: a failure once
// the new transcript is current is the mapped one.
void publisherSaveCommitted(const Change& change, SessionArchive& archive, const std::filesystem::path& session,
                            const Steps& steps) {
    try {
        publisherSave(change, archive);
        // Inside the try on purpose: the pointer has moved by now, so a failure of this hook
        // normally reaches the `committed` mapping.
        if (steps.afterSave) steps.afterSave();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Replacing A with B, a failure is mapped if B reads back as current; if A is still
        // current, the original exception goes on unchanged.
        if (publisherIsCurrent(session, change.transcript.id, steps.env)) std::rethrow_exception(change.committed(failure));
        throw;
    }
}

}  // namespace

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

void write(const Change& change, SessionArchive& archive, const std::filesystem::path& session,
           const std::stop_token& stop, const Steps& steps) {
    // A stop requested after this point is ignored, so cancellation cannot split the sequence.
    throwIfCancelled(stop);
    // The run has to be stored before publishHead below, since the store refuses a head whose run
    // is missing.
    if (change.retarget) stage(*change.retarget, session, steps);
    if (change.revision) {
        publisherBefore(steps, Step::revision);
        archive.saveTranscriptRevision(change.revision->transcript);
        archive.recordEvent(change.revision->event.kind, change.revision->event.details);
    }
    publisherBefore(steps, Step::event);
    archive.recordEvent(change.event.kind, change.event.details);
    publisherBefore(steps, Step::save);
    if (change.committed) {
        publisherSaveCommitted(change, archive, session, steps);
    } else {
        publisherSave(change, archive);
    }
    if (!change.retarget) return;
    try {
        publishHead(*change.retarget, session, change.now, steps);
    } catch (...) {
        // The new transcript is already current here, and `committed` does not cover this step;
        // `headFailed` lets the caller report that state.
        if (!change.headFailed) throw;
        std::rethrow_exception(change.headFailed(std::current_exception()));
    }
}

void stage(const SpeakerTranscriptRetarget::Plan& plan, const std::filesystem::path& session, const Steps& steps) {
    publisherBefore(steps, Step::stage);
    const SystemEnv& env = steps.env;
    SessionSpeakerStore::writeRun(plan.run, session, env);
    SessionSpeakerStore::appendEdits(plan.edits, session, env);
    if (plan.recognition) SessionSpeakerStore::writeRecognition(*plan.recognition, session, env);
    if (plan.voiceData) SessionSpeakerStore::writeVoiceData(*plan.voiceData, session, {.env = env});
}

void publishHead(const SpeakerTranscriptRetarget::Plan& plan, const std::filesystem::path& session,
                 const std::optional<Date>& now, const Steps& steps) {
    publisherBefore(steps, Step::head);
    // Read after the hook, so a default stamp includes the time spent in earlier steps.
    const Date stamp = now ? *now : steps.env.get().wallNow();
    SpeakerTranscriptRetarget::publishHead(plan, session, stamp, steps.env);
}

}  // namespace auren::TranscriptPublisher::internal
