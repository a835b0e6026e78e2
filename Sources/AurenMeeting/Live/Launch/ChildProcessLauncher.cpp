/*
 * Turns a meeting's start settings into a command line, spawns the recorder with it and keeps a
 * watcher per session ID in children_ until the exit is reported. launch checks the ID and the
 * map, makes the log folder, spawns, then stores the watcher, whose completion removes the entry,
 * logs the status and calls onExit with the log's last line. terminate and pid look only at that
 * map, so to them a session without an entry has no child. The map has no lock, which is why all
 * of this must stay on the main executor.
 */
#include "AurenMeeting/Live/Launch/ChildProcessLauncher.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

ChildProcessLauncher::ChildProcessLauncher(Private, std::filesystem::path executable,
                                           std::filesystem::path logDirectory, std::shared_ptr<Executor> main,
                                           std::shared_ptr<TaskTimer> timer, const SystemEnv& env)
    : executable_(std::move(executable)),
      logDirectory_(std::move(logDirectory)),
      main_(std::move(main)),
      timer_(std::move(timer)),
      env_(env) {}

std::shared_ptr<ChildProcessLauncher> ChildProcessLauncher::make(std::filesystem::path executable,
                                                                 std::filesystem::path logDirectory,
                                                                 std::shared_ptr<Executor> main,
                                                                 std::shared_ptr<TaskTimer> timer,
                                                                 const SystemEnv& env) {
    return std::make_shared<ChildProcessLauncher>(Private{}, std::move(executable), std::move(logDirectory),
                                                  std::move(main), std::move(timer), env);
}

std::filesystem::path ChildProcessLauncher::bundledExecutable() {
    std::error_code error;
    // This overload reports failure through `error` instead of throwing, and the current folder is
    // then used. A link to /opt/auren/bin/app gives /opt/auren/bin/murmel.
    const auto running = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::current_path(error) : running.parent_path()) / "murmel";
}

std::vector<std::string> ChildProcessLauncher::arguments(const MeetingStartSettings& settings,
                                                         const std::string& sessionID,
                                                         const std::filesystem::path& root,
                                                         const std::optional<std::filesystem::path>& vocabularyFile) {
    // The name shares one argument with its option, as the bundle ID does below: a meeting named
    // "-x" arrives as "--name=-x".
    std::vector<std::string> list{"record", "start", "--session-id", sessionID, "--name=" + settings.name, "--source",
                                  std::string(rawValue(settings.source))};
    if (settings.nameIsDefault) list.push_back("--default-name");
    // Locales de and en give "--languages=de,en", de alone gives "--locale=de", and an empty list
    // adds neither option.
    if (settings.locales.size() >= 2) {
        list.push_back("--languages=" + joined(settings.locales, ","));
    } else if (settings.locales.size() == 1) {
        list.push_back("--locale=" + settings.locales.front());
    }
    // One argument, so that an id starting with "-" is never read as an option.
    if (settings.applicationBundleID) list.push_back("--app=" + *settings.applicationBundleID);
    if (settings.othersInRoom) list.push_back("--others-in-room");
    // A chosen microphone is dropped when the source is system, even though the settings still
    // carry it.
    if (settings.microphone && settings.source != AudioSource::system) {
        list.push_back("--microphone");
        list.push_back(std::string(microphoneArgument(*settings.microphone)));
    }
    if (settings.expectedSpeakers) {
        list.push_back("--expected-speakers");
        list.push_back(std::to_string(*settings.expectedSpeakers));
    }
    if (vocabularyFile) {
        list.push_back("--vocabulary-file");
        list.push_back(vocabularyFile->string());
    }
    if (settings.screen) {
        list.push_back("--screen");
        list.push_back(std::string(rawValue(*settings.screen)));
    }
    list.push_back("--no-live-text");
    list.push_back("--directory");
    list.push_back(root.string());
    return list;
}

std::filesystem::path ChildProcessLauncher::logFile(const std::string& sessionID) const {
    return SessionPaths::recorderLog(sessionID, logDirectory_);
}

std::optional<std::int32_t> ChildProcessLauncher::launch(const MeetingStartSettings& settings,
                                                         const std::string& sessionID,
                                                         const std::filesystem::path& root,
                                                         const std::optional<std::filesystem::path>& vocabularyFile) {
    // Comes first because the ID becomes part of the log's file name and of the child's arguments.
    if (!UUID::parse(sessionID)) {
        throw AurenError::invalidInput("Expected a session UUID.");
    }
    // An entry goes only when the exit is reported, so a child that has ended but is not yet
    // reaped still blocks a new launch.
    if (children_.count(sessionID) != 0) {
        throw AurenError::unavailable("A recorder is already running for this meeting.");
    }
    AtomicFile::ensurePrivateDirectory(logDirectory_, env_);
    const auto log = logFile(sessionID);
    using ProcessSpawner::Output;
    // A throw here leaves children_ untouched, so the same session can be launched again.
    const std::int32_t pid =
        ProcessSpawner::spawn({.executable = executable_,
                               .arguments = arguments(settings, sessionID, root, vocabularyFile),
                               .standardOutput = Output::file(log, true),
                               .standardError = Output::sameAsOutput(),
                               .environment = {{"AUREN_RECORDER_PARENT", "app"}}});
    meetingLog().notice("Session %{public}s: recorder started as pid %{public}d", {sessionID, std::to_string(pid)});

    // children_ owns the watcher and the watcher owns its completion, so capturing a shared
    // pointer would close a cycle and keep the launcher alive while the child is watched.
    const std::weak_ptr<ChildProcessLauncher> weak = weak_from_this();
    children_[sessionID] = ChildWatcher::make({
        .pid = pid,
        .retryInterval = ChildWatcher::defaultRetryInterval,
        .completion =
            [weak, sessionID, log, onExit = onExit](std::int32_t status) {
                // Erased before onExit runs, so that a handler can launch the same session again
                // at once.
                if (const auto self = weak.lock()) self->children_.erase(sessionID);
                meetingLog().notice("Session %{public}s: recorder exited with %{public}d",
                                    {sessionID, std::to_string(status)});
                if (onExit) onExit(status, ProcessSpawner::lastLine(log));
            },
        .main = main_,
        .timer = timer_,
    });
    return pid;
}

bool ChildProcessLauncher::terminate(const std::string& sessionID) {
    const auto found = children_.find(sessionID);
    if (found == children_.end()) return false;
    // An ended child keeps its pid until it is reaped, and the reap and the erase of its entry
    // happen in one step on the main executor, so a pid found here still belongs to that child.
    if (::kill(found->second->pid(), SIGTERM) != 0) {
        meetingLog().error("Session %{public}s: cannot signal the recorder: %{public}s", {sessionID, systemReason(errno)});
        return false;
    }
    return true;
}

std::optional<std::int32_t> ChildProcessLauncher::pid(const std::string& sessionID) const {
    const auto found = children_.find(sessionID);
    if (found == children_.end()) return std::nullopt;
    return found->second->pid();
}

}  // namespace auren
