#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

// Runs the recording workflow inside the app, on the main executor; only the
// speaker labelling after the recording is handed to a tool child, `murmel
// session diarize <folder> --after-recording --json --lease-fd 3`, which
// inherits the session's processing lease as its descriptor 3 while the app
// follows its progress in postprocess.json.
class InProcessLauncher {
public:
    using Progress = std::function<void(const PostProcessingProgress& progress)>;

    // The post-processing hook of a recording: from the session folder, its
    // processing lease, the recorder's progress callback and the recording's
    // cancellation to the record of the run. Blocking: the recorder calls it
    // on a worker thread. The child's failures become failed records, never
    // errors.
    using PostProcessHook = std::function<PostProcessingRecord(
        const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease, Progress progress,
        std::stop_token caller)>;

    static constexpr std::chrono::milliseconds labellingPollInterval{250};

    // "recorder-<session ID>.log" in `logDirectory`, which is made (0700)
    // when missing; nothing (and an error logged) when it cannot be made, and
    // the labelling child's output is then discarded.
    static std::optional<std::filesystem::path> labellingLog(const std::filesystem::path& logDirectory,
                                                             const std::string& sessionID);

    // The hook that runs `handOffPostProcessing` with the arguments
    // "session", "diarize", the folder's path, "--after-recording", "--json",
    // "--lease-fd", "3", the log and a poll every 0.25 s.
    static PostProcessHook childPostProcessHook(std::filesystem::path executable,
                                                std::optional<std::filesystem::path> log);

    // Spawns `executable` with `arguments` in a new session, the lease handed
    // over as its descriptor 3, standard output into a result file
    // "auren-postprocess-<UUID>.json" of the private temporary folder and
    // standard error appended to `log` (or discarded); then polls every
    // `pollInterval` until the child has exited, passing each new progress of
    // the session's postprocess.json to `progress`. The result: the record
    // the child printed, else its final postprocess.json, else a failed
    // record naming the exit code (and the log). A child that cannot start
    // gives a failed record; a task cancelled while the child runs gives a
    // running record "Speaker labelling continues in the background." and
    // leaves the child running with the lease. The result file is removed in
    // every case. Blocking (a worker thread's): `caller` stopped is the
    // cancelled task; `progress` is called on the calling thread.
    static PostProcessingRecord handOffPostProcessing(const std::filesystem::path& session,
                                                      std::shared_ptr<ProcessingLease> lease,
                                                      const std::filesystem::path& executable,
                                                      const std::vector<std::string>& arguments,
                                                      const std::optional<std::filesystem::path>& log,
                                                      const Progress& progress,
                                                      std::chrono::milliseconds pollInterval, std::stop_token caller);
};

}  // namespace auren
