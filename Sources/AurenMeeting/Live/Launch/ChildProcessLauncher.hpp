#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/ChildWatcher.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"

namespace auren {

// Runs each recorder as the tool's `record start` command in a child process
// of its own session, its output appended to the session's recorder log,
// and watches it. Several sessions may record at once; a second launch for
// the same session is refused. Used on the main executor only.
class ChildProcessLauncher final : public RecorderLauncher,
                                   public std::enable_shared_from_this<ChildProcessLauncher> {
public:
    // The tool: `murmel` in the folder of the running executable.
    static std::filesystem::path bundledExecutable();

    // `timer` is the clock of the child watchers' retries (a worker pool's);
    // the log folder is made through `env` (which outlives the launcher).
    static std::shared_ptr<ChildProcessLauncher> make(std::filesystem::path executable,
                                                      std::filesystem::path logDirectory,
                                                      std::shared_ptr<Executor> main,
                                                      std::shared_ptr<TaskTimer> timer, const SystemEnv& env);

    // The recorder child's arguments (without the program).
    static std::vector<std::string> arguments(const MeetingStartSettings& settings, const std::string& sessionID,
                                              const std::filesystem::path& root,
                                              const std::optional<std::filesystem::path>& vocabularyFile);

    // "recorder-<session ID>.log" in the log folder.
    std::filesystem::path logFile(const std::string& sessionID) const;

    // Refuses an ID that is not a UUID ("Expected a session UUID.") before
    // anything is made, and a session whose child is still watched ("A
    // recorder is already running for this meeting."); makes the log folder
    // (0700) and spawns the tool with AUREN_RECORDER_PARENT=app. Its exit
    // reaches `onExit` with the status and the log's last line.
    std::optional<std::int32_t> launch(const MeetingStartSettings& settings, const std::string& sessionID,
                                       const std::filesystem::path& root,
                                       const std::optional<std::filesystem::path>& vocabularyFile) override;

    // Sends SIGTERM to the session's child; false when there is none or the
    // signal could not be sent. The end comes through `onExit`.
    bool terminate(const std::string& sessionID) override;

    // The pid of the session's watched child.
    std::optional<std::int32_t> pid(const std::string& sessionID) const;

    const std::filesystem::path& executable() const noexcept { return executable_; }
    const std::filesystem::path& logDirectory() const noexcept { return logDirectory_; }

private:
    struct Private {};

public:
    ChildProcessLauncher(Private, std::filesystem::path executable, std::filesystem::path logDirectory,
                         std::shared_ptr<Executor> main, std::shared_ptr<TaskTimer> timer, const SystemEnv& env);

private:
    const std::filesystem::path executable_;
    const std::filesystem::path logDirectory_;
    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<TaskTimer> timer_;
    const std::reference_wrapper<const SystemEnv> env_;
    std::map<std::string, std::shared_ptr<ChildWatcher>> children_;
};

}  // namespace auren
