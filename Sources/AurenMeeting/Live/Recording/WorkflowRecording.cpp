/*
 * Adapts the recording workflow to the in-process launcher: a factory call builds one object per
 * recording, which turns the meeting settings into recording options and makes its dependencies
 * while being constructed. Running it hands both to the workflow and turns the outcome into an
 * exit code. The exit-status wait is shared between this object and those dependencies, so the
 * launcher can still ask about the exit record after they have been moved into the workflow.
 */
#include "AurenMeeting/Live/Recording/WorkflowRecording.hpp"

#include <utility>

#include "AurenMeeting/Live/Launch/LoggingReporter.hpp"
#include "AurenMeeting/Live/Recording/RecordingExitCode.hpp"
#include "AurenMeeting/Live/Recording/RecordingWorkflow.hpp"

namespace auren {

InProcessRecording::Make WorkflowRecording::factory(MakeDependencies makeDependencies, RunWorkflow runWorkflow) {
    // The returned closure keeps its own copies and hands them out by const reference or copy,
    // never by move, so it can be called for several recordings.
    return [makeDependencies = std::move(makeDependencies),
            runWorkflow = std::move(runWorkflow)](Request request) -> std::unique_ptr<InProcessRecording> {
        return std::make_unique<WorkflowRecording>(std::move(request), makeDependencies, runWorkflow);
    };
}

InProcessRecording::Make WorkflowRecording::live(RecordingServices services) {
    return factory(
        [services](std::shared_ptr<ManualStopSource> stop, PostProcessHook hook) {
            return RecordingDependencies::live(services, std::move(stop), LoggingReporter::make(), std::move(hook));
        },
        &RecordingWorkflow::run);
}

std::shared_ptr<PowerAssertionHandle> WorkflowRecording::liveActivity(const std::string& reason) {
    return RecordingDependencies::livePowerAssertion(reason);
}

RecordingOptions WorkflowRecording::recordingOptions(const MeetingStartSettings& settings,
                                                     const std::string& sessionID, const std::filesystem::path& root,
                                                     std::vector<std::string> vocabulary,
                                                     const std::string& defaultLocale) {
    RecordingOptions options;
    options.name = settings.name;
    options.source = settings.source;
    options.locale = settings.locales.empty() ? defaultLocale : settings.locales.front();
    options.backend = SpeechBackend::speech;
    options.root = root;
    options.duration = std::nullopt;
    options.recordOnly = false;
    options.applicationBundleID = settings.applicationBundleID;
    options.vocabulary = std::move(vocabulary);
    options.sessionID = sessionID;
    options.othersInRoom = settings.othersInRoom;
    // Without an expected count, the field keeps the default that RecordingOptions gives it.
    if (settings.expectedSpeakers) options.expectedSpeakers = *settings.expectedSpeakers;
    options.liveText = false;
    options.microphone = settings.microphone && settings.source != AudioSource::system
                             ? *settings.microphone
                             : RecordingOptions::microphoneFor(settings.source);
    // The whole list is copied, first locale included: "en-CA" and "fr-CA" give locale "en-CA" and
    // both as languages, while a single locale leaves languages at its default.
    if (settings.locales.size() >= 2) options.languages = settings.locales;
    options.screen = settings.screen;
    options.nameSource = settings.nameIsDefault ? MeetingNameSource::defaultName : MeetingNameSource::user;
    return options;
}

WorkflowRecording::WorkflowRecording(Request request, const MakeDependencies& makeDependencies,
                                     RunWorkflow runWorkflow)
    : dependencies_(makeDependencies(std::move(request.stop), std::move(request.postProcess))),
      runWorkflow_(std::move(runWorkflow)) {
    // Set in the body because exitWait_ is declared after dependencies_ and so does not exist yet
    // while dependencies_ is initialized.
    dependencies_.exitStatusWait = exitWait_;
    options_ = recordingOptions(request.settings, request.sessionID, request.root, std::move(request.vocabulary),
                                dependencies_.defaultLocale ? dependencies_.defaultLocale() : "en-CA");
}

// Call at most once: the options and dependencies are moved out, so a second run would start from
// moved-from values.
Task<std::int32_t> WorkflowRecording::run() {
    // Made before it is awaited: GCC 12 destroys the arguments of a call
    // inside a co_await expression twice.
    auto recording = runWorkflow_(std::move(options_), std::move(dependencies_));
    const RecordingOutcome outcome = co_await std::move(recording);
    co_return recordingExitCode(outcome);
}

bool WorkflowRecording::exitRecordRetrying() const { return exitWait_->retrying(); }

Task<bool> WorkflowRecording::exitRecordWritten() const { return exitWait_->finishedAsync(); }

}  // namespace auren
