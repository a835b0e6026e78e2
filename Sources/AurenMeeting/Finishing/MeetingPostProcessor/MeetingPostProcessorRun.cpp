/*
 * Takes a session through one post-processing run, from the lease to the final record. run refuses
 * a session that is still recording, takes a lease unless it was given one, and calls start while
 * the lease is in use. start checks and tidies the session first, then opens a journal in the
 * running state and hands over to stages. A normal end writes the record that stages returned; a
 * cancellation is written as a failed state and then thrown; another error from stages is rethrown
 * at once.
 */
#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/PostProcessing/PostProcessingMessages.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionTemporaryFiles.hpp"

namespace auren {

namespace {

constexpr std::chrono::seconds runLeaseRetry{1};
// How long the sweep of leftover temporary files waits for the speaker lock
// before it leaves them for the next run.
constexpr std::chrono::seconds sweepSpeakerLockWait{2};

// An old postprocess.json must be readable or replaceable: a damaged record,
// or one of another session, is replaced (logged); anything else stops the
// run before it writes.
void checkOldRecord(const std::filesystem::path& session, const SessionManifest& manifest, const SystemEnv& env) {
    // The record is read only for the errors this raises; its content is dropped.
    try {
        (void)SessionFiles::postProcessingRecord(session, manifest, env);
    } catch (const AurenError& error) {
        // Only these two kinds mean a record that may be replaced. Other AurenErrors are rethrown,
        // and exceptions of other types are not caught here.
        if (error.kind() != AurenError::Kind::invalidInput && error.kind() != AurenError::Kind::incomplete) throw;
        MeetingPostProcessor::log().error("Session %{public}s: replacing an unusable postprocess.json: %{private}s",
                                          {manifest.id, error.message()});
    }
}

// Removes the temporary files that writes killed midway left in the session
// (an earlier run killed, a recorder that died). A leftover harms nothing, so
// a sweep that fails or finds a lock busy is logged and the run goes on.
void sweepTemporaryFiles(ProcessingLease& lease, const std::string& sessionID, const SystemEnv& env) {
    try {
        const SessionTemporaryFiles::Sweep swept = SessionTemporaryFiles::sweep(lease, sweepSpeakerLockWait, env);
        if (swept.busyLock) {
            MeetingPostProcessor::log().info("Session %{public}s: leftover temporary files kept: %{public}s is busy",
                                             {sessionID, *swept.busyLock});
        }
    } catch (const CancellationError&) {
        // Needed before the catch-all, which would otherwise log a cancellation and let the run go
        // on.
        throw;
    } catch (...) {
        MeetingPostProcessor::log().error("Session %{public}s: cannot remove leftover temporary files: %{public}s",
                                          {sessionID, errorDescription(std::current_exception())});
    }
}

}  // namespace

PostProcessingRecord MeetingPostProcessor::run(const std::filesystem::path& session,
                                               std::shared_ptr<ProcessingLease> lease, Progress progress,
                                               std::stop_token stop) const {
    // Taken before the lease is acquired, so the recorded start includes any wait for it.
    const Date startedAt = env.get().wallNow();
    if (SessionArchive::isActive(session, env)) {
        throw AurenError::unavailable("This meeting is still recording. Stop it before labelling speakers.");
    }
    // Has to be worked out before the next line, after which the pointer no longer tells a given
    // lease from one taken here.
    const bool taken = !lease;
    if (taken) lease = SessionArchive::acquireProcessingLease(session, runLeaseRetry, env);
    // A lease the run took is the run's to give back; a given one stays with its owner.
    struct Release {
        // Null for a lease that was given, which makes the destructor do nothing. A lease taken
        // here is released on return and on an exception alike.
        ProcessingLease* lease;
        ~Release() {
            if (lease) lease->release();
        }
    } release{taken ? lease.get() : nullptr};
    return lease->withUse(session, [&] { return start(session, lease, startedAt, progress, std::move(stop)); });
}

// Runs with the lease in use. Everything before the journal begins can still throw without a
// running record having been written by this call.
PostProcessingRecord MeetingPostProcessor::start(const std::filesystem::path& session,
                                                 const std::shared_ptr<ProcessingLease>& lease, Date startedAt,
                                                 const Progress& progress, std::stop_token stop) const {
    const SessionManifest manifest = SessionArchive::readManifest(session, env);
    checkOldRecord(session, manifest, env);
    (void)AudioDeletedRecord::isDeleted(session, manifest.id, env);
    // Checking for a dead recorder is best effort: a failure is logged and the run continues,
    // except for a cancellation.
    try {
        (void)RecorderChannel::markDeadRecorderExited(session, env.get().wallNow(), env);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        log().error("Session %{public}s: cannot check the recorder status: %{public}s",
                    {manifest.id, errorDescription(std::current_exception())});
    }
    // Drops what an earlier run left in "derived" before the stages write there. Unlike the sweep
    // that follows, a failure here is not caught and ends the run.
    AtomicFile::removeTree({"derived"}, session, env);
    sweepTemporaryFiles(*lease, manifest.id, env);

    PostProcessingRecord first;
    first.schemaVersion = 1;
    first.sessionID = manifest.id;
    first.state = PostProcessingState::running;
    first.pid = static_cast<std::int32_t>(::getpid());
    first.startedAt = startedAt;
    first.updatedAt = env.get().wallNow();
    // The record is moved into the journal, which holds the current state from here on; first must
    // not be used again.
    const auto journal = std::make_shared<ProcessingJournal>(session, std::move(first), progress,
                                                           ProcessingJournal::Effects::live(env.get()));
    journal->begin();
    log().notice("Session %{public}s: post-processing started", {manifest.id});

    // The exception is stored so that finishDerived can run outside the catch block, for a
    // finished and a cancelled run alike.
    std::exception_ptr failure;
    PostProcessingRecord record;
    try {
        record = stages(session, manifest, journal, lease, std::move(stop));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure)) std::rethrow_exception(failure);
    finishDerived(session, manifest.id);
    if (failure) {
        // Changes three fields only, so whatever else the stages had put in the journal's record
        // stays.
        journal->update([](PostProcessingRecord& current) {
            current.state = PostProcessingState::failed;
            current.progress = std::nullopt;
            current.message = std::string(postProcessingCancelledMessage);
        });
        log().notice("Session %{public}s: post-processing cancelled", {manifest.id});
        // Thrown only after the cancelled state is in the journal, so the caller still sees a
        // cancellation and not a returned record.
        throw CancellationError();
    }
    // Cleared because a finished record has no step under way. The update then replaces the
    // journal's whole record, not single fields.
    record.progress = std::nullopt;
    journal->update([&](PostProcessingRecord& current) { current = record; });
    // Read back from the journal, so the caller gets the record as the journal holds it after the
    // update.
    PostProcessingRecord written = journal->currentRecord();
    log().notice("Session %{public}s: post-processing %{public}s", {manifest.id, written.state.rawValue});
    return written;
}

PostProcessingRecord MeetingPostProcessor::runWithoutLease(const MeetingPostProcessor& processor,
                                                           const std::filesystem::path& session,
                                                           const Progress& progress, std::stop_token stop) {
    // The null lease makes run acquire its own and release it at the end.
    return processor.run(session, nullptr, progress, std::move(stop));
}

}  // namespace auren
