#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Power/PowerAssertionHandle.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Live/Control/ManualStopSource.hpp"
#include "AurenMeeting/Live/Launch/InProcessRecording.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

// Whether a recording has handed its post-processing to the labelling child.
struct LabellingStarted {
    std::atomic<bool> value{false};
};

// Runs recordings inside the app, on the main executor, through the
// recorder's InProcessRecording (WorkflowRecording::live() runs the recording
// workflow); only the
// speaker labelling after the recording is handed to a tool child, `murmel
// session diarize <folder> --after-recording --json --lease-fd 3`, which
// inherits the session's processing lease as its descriptor 3 while the app
// follows its progress in postprocess.json. One recording at a time. Used on
// the main executor only.
class InProcessLauncher final : public RecorderLauncher, public std::enable_shared_from_this<InProcessLauncher> {
public:
    using Progress = InProcessRecording::Progress;

    // The post-processing hook of a recording: from the session folder, its
    // processing lease, the recorder's progress callback and the recording's
    // cancellation to the record of the run. Blocking: the recorder calls it
    // on a worker thread. The child's failures become failed records, never
    // errors.
    using PostProcessHook = InProcessRecording::PostProcessHook;

    // The idle-sleep assertion held for a recording's life, from its reason;
    // none when it cannot be taken.
    using MakeActivity = std::function<std::shared_ptr<PowerAssertionHandle>(const std::string& reason)>;

    static constexpr std::chrono::milliseconds labellingPollInterval{250};

    // What a launcher works with: the tool that labels speakers and the
    // folder of its logs, the main executor, how recordings are made
    // (WorkflowRecording::live() in the app) and the assertion they hold
    // (WorkflowRecording::liveActivity in the app), and the environment of
    // the labelling hand-offs.
    struct Setup {
        std::filesystem::path executable;
        std::filesystem::path logDirectory;
        std::shared_ptr<Executor> main;
        InProcessRecording::Make makeRecording{};
        MakeActivity makeActivity{};
        // The wall clock of the records the hand-offs make themselves.
        std::reference_wrapper<const SystemEnv> env;
    };

    static std::shared_ptr<InProcessLauncher> make(Setup setup);

    // Refuses a second recording, whichever its session ("A meeting is
    // already recording in Murmel."); reads and deletes the vocabulary file
    // (its errors are thrown); makes the recording, starts its task and returns nothing
    // (no pid). Its end reaches `onExit` with the tool's exit code and, after
    // an error, its description.
    std::optional<std::int32_t> launch(const MeetingStartSettings& settings, const std::string& sessionID,
                                       const std::filesystem::path& root,
                                       const std::optional<std::filesystem::path>& vocabularyFile) override;

    // Asks the session's recording to stop (its run loop sees a stop
    // request); false for a session that is not recording here.
    bool terminate(const std::string& sessionID) override;

    bool isRecording() const noexcept { return !running_.empty(); }
    bool isWritingExit() const noexcept { return !exitRetrying_.empty(); }

    // While the app quits: cancels every recording whose labelling child
    // runs; the child goes on by itself with the lease, and the recording
    // ends early. True when one was cancelled.
    bool leaveLabellingToItsChild();

    // "recorder-<session ID>.log" in `logDirectory`, which is made (0700)
    // through `env` when missing; nothing (and an error logged) when it
    // cannot be made, and the labelling child's output is then discarded.
    static std::optional<std::filesystem::path> labellingLog(const std::filesystem::path& logDirectory,
                                                             const std::string& sessionID, const SystemEnv& env);

    // The hook that runs `handOffPostProcessing` with the arguments
    // "session", "diarize", the folder's path, "--after-recording", "--json",
    // "--lease-fd", "3", the log, a poll every 0.25 s and `env` (which must
    // outlive the hook).
    static PostProcessHook childPostProcessHook(std::filesystem::path executable,
                                                std::optional<std::filesystem::path> log, const SystemEnv& env);

    // A hand-off of the session's labelling to a tool child: `executable`
    // with `arguments`, the session's processing lease, the log that takes
    // the child's standard error (none: discarded), who hears its progress
    // and how often the child is polled.
    struct HandOff {
        std::filesystem::path session;
        std::shared_ptr<ProcessingLease> lease;
        std::filesystem::path executable;
        std::vector<std::string> arguments{};
        std::optional<std::filesystem::path> log{};
        Progress progress{};
        std::chrono::milliseconds pollInterval = labellingPollInterval;
        // The wall clock of the records the hand-off makes itself.
        std::reference_wrapper<const SystemEnv> env;
    };

    // Spawns the executable with its arguments in a new session, the lease
    // handed over as its descriptor 3, standard output into a result file
    // "auren-postprocess-<UUID>.json" of the private temporary folder and
    // standard error appended to the log (or discarded); then polls every
    // poll interval until the child has exited, passing each new progress of
    // the session's postprocess.json to `progress`. The result: the record
    // the child printed, else its final postprocess.json, else a failed
    // record naming the exit code (and the log). A child that cannot start
    // gives a failed record; a task cancelled while the child runs gives a
    // running record "Speaker labelling continues in the background." and
    // leaves the child running with the lease. The result file is removed in
    // every case. Blocking (a worker thread's): `caller` stopped is the
    // cancelled task; `progress` is called on the calling thread.
    static PostProcessingRecord handOffPostProcessing(HandOff request, std::stop_token caller);

    // Settable: how a recording is made and its idle-sleep assertion.
    InProcessRecording::Make makeRecording;
    MakeActivity makeActivity;

    const std::filesystem::path& executable() const noexcept { return executable_; }
    const std::filesystem::path& logDirectory() const noexcept { return logDirectory_; }

private:
    struct Private {};

public:
    InProcessLauncher(Private, Setup setup);

private:
    struct Running {
        LaunchedTask<void> task;
        std::shared_ptr<ManualStopSource> stop;
        std::shared_ptr<LabellingStarted> labelling;
    };

    static Task<void> record(std::weak_ptr<InProcessLauncher> weak, std::string sessionID,
                             std::unique_ptr<InProcessRecording> recording, ExitHandler onExit,
                             MakeActivity makeActivity);

    const std::filesystem::path executable_;
    const std::filesystem::path logDirectory_;
    const std::shared_ptr<Executor> main_;
    const std::reference_wrapper<const SystemEnv> env_;
    std::map<std::string, Running> running_;
    std::set<std::string> exitRetrying_;
};

}  // namespace auren
