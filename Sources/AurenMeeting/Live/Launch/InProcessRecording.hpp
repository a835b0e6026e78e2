#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Live/Control/ManualStopSource.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

// One recording as the in-process launcher sees the recorder: made from the
// meeting's settings, run once as a task on the launcher's executor. The
// recorder's side makes it over the recording workflow (WorkflowRecording in
// AurenMeeting/Live/Recording); the launcher never sees the recorder's own types.
class InProcessRecording {
public:
    // The post-processing progress a recording reports.
    using Progress = std::function<void(const PostProcessingProgress&)>;
    // The post-processing hook of a recording: from the session folder, its
    // processing lease, the recorder's progress callback and the recording's
    // cancellation to the record of the run. Blocking: the recorder calls it
    // on a worker thread.
    using PostProcessHook = std::function<PostProcessingRecord(
        const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease, Progress progress,
        std::stop_token caller)>;

    // What a recording is made from.
    struct Request {
        MeetingStartSettings settings;
        std::string sessionID;
        std::filesystem::path root;
        std::vector<std::string> vocabulary;
        std::shared_ptr<ManualStopSource> stop;  // the recording stops when it is asked to
        PostProcessHook postProcess;
    };

    // Makes the recording of a request (it starts when run).
    using Make = std::function<std::unique_ptr<InProcessRecording>(Request)>;

    virtual ~InProcessRecording() = default;

    // Records to the end: the tool's exit code for the recording. Throws what
    // the recording throws. Called once; the recording outlives the task.
    virtual Task<std::int32_t> run() = 0;

    // After run() has ended or thrown: whether the recorder is still trying
    // to write its exit record (the session folder was not reachable).
    virtual bool exitRecordRetrying() const = 0;
    // Waits for that retry without blocking the executor: whether the record
    // was written in the end; true at once without a retry.
    virtual Task<bool> exitRecordWritten() const = 0;
};

}  // namespace auren
