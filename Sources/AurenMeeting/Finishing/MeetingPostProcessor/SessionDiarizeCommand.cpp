/*
 * Runs the post-processing pipeline on one saved session and turns its record into an exit code
 * and a line of text. run() first settles who holds the processing lease: one handed over as a
 * descriptor is adopted, and after a recording without one it waits for the writer and then
 * acquires its own. The processor works under that lease, and the result is summarised before the
 * lease is released.
 */
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"

#include <condition_variable>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

namespace {

constexpr std::chrono::seconds diarizeLeaseRetry{1};
constexpr std::chrono::milliseconds writerPoll{100};

}  // namespace

SessionDiarizeCommand::Outcome SessionDiarizeCommand::run(
    const Request& request, PostProcessingServices services, MeetingPostProcessor::Progress progress,
    std::stop_token stop) {
    std::shared_ptr<ProcessingLease> lease;
    if (request.leaseDescriptor) {
        lease = SessionArchive::adoptProcessingLease(request.session, *request.leaseDescriptor, services.env);
    }
    // The lease adopted or taken here is given back on every way out.
    struct Release {
        // Held by reference, so a lease acquired further down is released as well as one adopted
        // above.
        std::shared_ptr<ProcessingLease>& lease;
        ~Release() {
            if (lease) lease->release();
        }
    } release{lease};

    if (request.afterRecording && !lease) {
        waitForWriter(request.session, request.writerWait, stop, services.env);
        lease = SessionArchive::acquireProcessingLease(request.session, diarizeLeaseRetry, services.env);
    }
    services.deepTranscription = DeepTranscriptionDependencies::none();
    // Taken before the services are moved away. It refers to the SystemEnv itself, which the move
    // leaves in place, so summary() can still use it.
    const SystemEnv& env = services.env;
    const MeetingPostProcessor processor(std::move(services), request.options);
    PostProcessingRecord record = processor.run(request.session, lease, std::move(progress), std::move(stop));
    const std::int32_t code = exitCode(record.state);
    std::string text = summary(record, request.session, env);
    return Outcome{std::move(record), code, std::move(text)};
}

std::int32_t SessionDiarizeCommand::exitCode(const PostProcessingState& state) {
    if (state == PostProcessingState::succeeded) return 0;
    if (state == PostProcessingState::partial) return 3;
    // This includes skipped, so a meeting without a transcript exits with 1 when nothing was asked
    // for that could make one.
    return 1;
}

std::string SessionDiarizeCommand::summary(const PostProcessingRecord& record, const std::filesystem::path& session,
                                           const SystemEnv& env) {
    if (record.state != PostProcessingState::succeeded && record.state != PostProcessingState::partial) {
        return record.message.value_or("Post-processing ended: " + record.state.rawValue + ".");
    }
    std::vector<std::string> lines;
    const StageOutcome* align = nullptr;
    // Searched from the end, so the latest align outcome counts if the stage was recorded more
    // than once.
    for (auto outcome = record.stages.rbegin(); outcome != record.stages.rend() && !align; ++outcome) {
        if (outcome->stage == PostProcessingStage::align) align = &*outcome;
    }
    bool labelled = false;
    if (align && align->result == StageResult::succeeded && record.runID) {
        try {
            const DiarizationRun run = SessionSpeakerStore::readRun(*record.runID, session, env);
            lines.push_back(SpeakerAnalysis::labelledMessage(run, true));
            // The flag is set only after the line has been added, so an exception from reading or
            // describing the run leaves it false.
            labelled = true;
        } catch (...) {
            labelled = false;  // a run that cannot be read: the record's own message stands in
        }
        if (labelled && align->message) lines.push_back(*align->message);
    }
    // Also used when labels were kept: align is then recorded as skipped, and the reason stands in
    // the record's message.
    if (!labelled && record.message) lines.push_back(*record.message);
    for (auto outcome = record.stages.rbegin(); outcome != record.stages.rend(); ++outcome) {
        if (outcome->stage != PostProcessingStage::exportFiles || outcome->result != StageResult::succeeded) continue;
        // Added separately because finalRecord does not put the export stage's message into the
        // record.
        if (outcome->message) lines.push_back(*outcome->message);
        break;
    }
    lines.push_back("Exports: " + SessionPaths::exports(session).string());
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

void SessionDiarizeCommand::waitForWriter(const std::filesystem::path& session, std::chrono::nanoseconds timeout,
                                          std::stop_token stop, const SystemEnv& env) {
    const auto deadline = env.bootNow() + timeout;
    // A std::condition_variable_any, waited on with the MutexLock itself: the
    // wait with a stop token has no ConditionVariable form.
    Mutex mutex;
    std::condition_variable_any wake;
    // The session is looked at before the deadline, so one that is already free returns at once
    // even with a timeout of zero.
    while (SessionArchive::isActive(session, env)) {
        if (env.bootNow() >= deadline) {
            throw AurenError::unavailable("The recording is still being saved; label speakers once it has finished.");
        }
        MutexLock lock(mutex);
        // Nothing notifies this condition and the predicate stays false, so the wait ends after
        // 100 ms or as soon as a stop is requested.
        wake.wait_for(lock, stop, writerPoll, [] { return false; });
        if (stop.stop_requested()) throw CancellationError();
    }
}

}  // namespace auren
