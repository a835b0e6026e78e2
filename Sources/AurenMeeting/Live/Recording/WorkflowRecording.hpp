#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenAudio/Power/PowerAssertionHandle.hpp"
#include "AurenMeeting/Live/Launch/InProcessRecording.hpp"
#include "AurenMeeting/Live/Recording/ExitStatusWait.hpp"
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"
#include "AurenMeeting/Live/Recording/RecordingOptions.hpp"
#include "AurenMeeting/Live/Recording/RecordingOutcome.hpp"
#include "AurenMeeting/Live/Recording/RecordingServices.hpp"

namespace auren {

// A recording inside the app over the recording workflow: the recorder's
// side of the in-process launcher (InProcessRecording).
class WorkflowRecording final : public InProcessRecording {
public:
    // The dependencies of a recording from its stop source and its hook.
    using MakeDependencies =
        std::function<RecordingDependencies(std::shared_ptr<ManualStopSource> stop, PostProcessHook hook)>;
    // The workflow a recording runs (RecordingWorkflow::run).
    using RunWorkflow = std::function<Task<RecordingOutcome>(RecordingOptions, RecordingDependencies)>;

    // Recordings over these dependencies and this workflow.
    static Make factory(MakeDependencies makeDependencies, RunWorkflow runWorkflow);
    // Recordings over the live dependencies (with a LoggingReporter) on
    // `services`, and the recording workflow.
    static Make live(RecordingServices services);
    // The idle-sleep assertion held for a recording's life, from its reason;
    // none when it cannot be taken.
    static std::shared_ptr<PowerAssertionHandle> liveActivity(const std::string& reason);

    // The options of the recording of `settings`: the first locale (or
    // `defaultLocale`) transcribed live, the others as its languages when
    // there are two or more; the settings' microphone unless the source is
    // system audio alone, else the source's default one.
    static RecordingOptions recordingOptions(const MeetingStartSettings& settings, const std::string& sessionID,
                                             const std::filesystem::path& root, std::vector<std::string> vocabulary,
                                             const std::string& defaultLocale);

    // The dependencies are made at once; the recording's locale, when the
    // settings name none, is theirs (else "en-CA").
    WorkflowRecording(Request request, const MakeDependencies& makeDependencies, RunWorkflow runWorkflow);

    // The tool's exit code of the finished recording (recordingExitCode).
    Task<std::int32_t> run() override;
    bool exitRecordRetrying() const override;
    Task<bool> exitRecordWritten() const override;

private:
    RecordingOptions options_;
    RecordingDependencies dependencies_;
    RunWorkflow runWorkflow_;
    std::shared_ptr<ExitStatusWait> exitWait_ = std::make_shared<ExitStatusWait>();
};

}  // namespace auren
