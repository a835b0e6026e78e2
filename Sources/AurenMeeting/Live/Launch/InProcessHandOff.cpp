// The in-process launcher's hand-off of speaker labelling to a tool child.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Launch/InProcessLauncher.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

// Both the record the child prints and postprocess.json are read with this bound of 1 << 20 =
// 1,048,576 bytes. When a read throws, readRecord turns the error into "no record", so a file that
// cannot be read counts like a missing one.
constexpr std::int64_t maxRecordBytes = 1 << 20;

// The ID comes from the manifest, and any error there falls back to the folder name's stem, so an
// unreadable manifest does not stop the hand-off. The ID ends up in the records made here and is
// what postprocess.json must match to be believed.
std::string sessionIDOf(const std::filesystem::path& session, const SystemEnv& env) {
    try {
        return SessionArchive::readManifest(session, env).id;
    } catch (...) {
        return SessionPaths::stem(session.filename().string());
    }
}

// A record the hand-off makes itself.
PostProcessingRecord ownRecord(const std::string& sessionID, PostProcessingState state, std::int32_t pid,
                               Date startedAt, std::string message, const SystemEnv& env) {
    PostProcessingRecord record;
    record.sessionID = sessionID;
    record.state = std::move(state);
    record.pid = pid;
    record.startedAt = startedAt;
    // The start time is passed in, taken once when the hand-off began, while this reads the clock
    // again. A record made after a long run therefore shows both moments.
    record.updatedAt = env.wallNow();
    record.message = std::move(message);
    return record;
}

// The record in a file, when it is there and decodes; nothing otherwise.
std::optional<PostProcessingRecord> readRecord(const std::filesystem::path& url, const SystemEnv& env) {
    try {
        const auto bytes = AtomicFile::readIfPresent(url, maxRecordBytes, env);
        if (!bytes) return std::nullopt;
        return AurenJSON::decode<PostProcessingRecord>(*bytes);
    } catch (...) {
        // Swallowing every error lets the callers go on: the polling loop looks again in its next
        // round, and after the child's exit the next source of a result is tried.
        return std::nullopt;
    }
}

// The log opened for appending, as the child's standard error; invalid when
// it cannot be opened.
UniqueFD openLog(const std::filesystem::path& log) {
    // O_APPEND keeps what the log already holds, O_NOFOLLOW makes the open fail when the last path
    // component is a symbolic link, and O_CLOEXEC keeps this descriptor itself from surviving an
    // exec. The mode 0600 applies only when the file is created.
    return UniqueFD(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace

std::optional<std::filesystem::path> InProcessLauncher::labellingLog(const std::filesystem::path& logDirectory,
                                                                     const std::string& sessionID,
                                                                     const SystemEnv& env) {
    try {
        // The folder has to exist before the path is given out, because openLog creates a missing
        // file but not a missing folder.
        AtomicFile::ensurePrivateDirectory(logDirectory, env);
    } catch (const std::exception& error) {
        meetingLog().error("Session %{public}s: no log folder for speaker labelling; its output is discarded: %{private}s",
                           {sessionID, error.what()});
        return std::nullopt;
    }
    return SessionPaths::recorderLog(sessionID, logDirectory);
}

InProcessLauncher::PostProcessHook InProcessLauncher::childPostProcessHook(std::filesystem::path executable,
                                                                           std::optional<std::filesystem::path> log,
                                                                           const SystemEnv& env) {
    // The closure owns its executable and log paths but holds the environment only by reference.
    // The paths are copied into each hand-off, so calling the hook does not use them up.
    return [executable = std::move(executable), log = std::move(log), env = std::cref(env)](
               const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease, Progress progress,
               std::stop_token caller) {
        // The "3" after --lease-fd has to stay equal to the target number in inheritedDescriptors
        // of handOffPostProcessing; changing one alone would make the child look for the lease at
        // the wrong descriptor.
        const std::vector<std::string> arguments{"session", "diarize",    session.string(), "--after-recording",
                                                 "--json",  "--lease-fd", "3"};
        return handOffPostProcessing({.session = session,
                                      .lease = std::move(lease),
                                      .executable = executable,
                                      .arguments = arguments,
                                      .log = log,
                                      .progress = std::move(progress),
                                      .pollInterval = labellingPollInterval,
                                      .env = env},
                                     std::move(caller));
    };
}

// Works in two stages: the spawn, where any exception ends in a failed record, and a loop that
// polls the child until it exits or the caller stops. The references below point into `request`,
// which is taken by value and so lives until the return.
PostProcessingRecord InProcessLauncher::handOffPostProcessing(HandOff request, std::stop_token caller) {
    const auto& session = request.session;
    const auto& lease = request.lease;
    const auto& executable = request.executable;
    const auto& arguments = request.arguments;
    const auto& log = request.log;
    const auto& progress = request.progress;
    const SystemEnv& env = request.env;
    const Date startedAt = env.wallNow();
    const std::string sessionID = sessionIDOf(session, env);

    // Declared outside the try block because the failure path needs to know whether a result file
    // was already named, and the polling loop reads and removes that file.
    std::optional<std::filesystem::path> resultFile;
    std::optional<std::filesystem::path> logInUse;
    std::int32_t pid = 0;
    std::exception_ptr failure;
    try {
        resultFile = PrivateTemporaryFolder::ensure(processEnvironment(), env) /
                     ("auren-postprocess-" + newUUIDString() + ".json");
        using ProcessSpawner::Output;
        // The descriptor is owned here until the try block ends, which is after the spawn, so the
        // number given to Output::descriptor stays open while the child is started. The parent's
        // copy closes afterwards.
        const UniqueFD logFD = log ? openLog(*log) : UniqueFD();
        // Set only when the log really opened, so the message about a stopped child does not send
        // the user to a log that took no output.
        if (logFD.valid()) logInUse = log;
        const Output errors = logFD.valid() ? Output::descriptor(logFD.get()) : Output::null();
        // The lease supplies the descriptor to pass on, the spawn places it at number 3 in the
        // child, and the pid returned by the lambda comes back through handOff.
        pid = lease->handOff([&](int duplicate) {
            return ProcessSpawner::spawn({.executable = executable,
                                          .arguments = arguments,
                                          .standardOutput = Output::file(*resultFile, false),
                                          .standardError = errors,
                                          .inheritedDescriptors = {{duplicate, 3}}});
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string description = errorDescription(failure);
        meetingLog().error("Session %{public}s: speaker labelling could not start (%{public}s): %{private}s",
                           {sessionID, ProcessSpawner::logCategory(failure), description});
        // Unset when the temporary folder itself could not be prepared; there is then nothing to
        // remove.
        if (resultFile) ProcessSpawner::removeRegularFile(*resultFile, env);
        // No child exists on this path, so the record carries the pid of the app's own process.
        return ownRecord(sessionID, PostProcessingState::failed, static_cast<std::int32_t>(::getpid()), startedAt,
                            "Speaker labelling could not start: " + description +
                                " Use Label Speakers in Meetings later.",
                            env);
    }

    // The labelling child has no watcher: this loop reaps it.
    std::optional<PostProcessingProgress> passedOn;
    PostProcessingRecord result;
    for (;;) {
        // The exit is checked before the stop request, so a child that has already finished gives
        // its real result even when the caller was stopped meanwhile. Reading the result file only
        // after the exit also means that the child is no longer writing to it.
        const auto status = ProcessSpawner::reapIfExited(pid);
        if (status) {
            // The printed record is taken without comparing IDs, since the file name holds a UUID
            // made for this run. postprocess.json lies in the session folder, so it must name this
            // session and must not say running: the child is gone, and such a record would
            // announce work that nobody does.
            if (auto printed = readRecord(*resultFile, env)) {
                result = std::move(*printed);
            } else if (auto written = readRecord(SessionPaths::postprocess(session), env);
                       written && written->sessionID == sessionID && written->state != PostProcessingState::running) {
                result = std::move(*written);
            } else {
                // With status 2 and an open log this reads "Speaker labelling stopped (exit code
                // 2). Use Label Speakers in Meetings. Details: " and the log's path; without a log
                // it ends after "Meetings."
                std::string message = "Speaker labelling stopped (exit code " + std::to_string(*status) +
                                      "). Use Label Speakers in Meetings.";
                if (logInUse) message += " Details: " + logInUse->string();
                result = ownRecord(sessionID, PostProcessingState::failed, pid, startedAt, std::move(message), env);
            }
            break;
        }
        // Only the waiting ends here. The child gets no signal, and the running record carries its
        // pid.
        if (caller.stop_requested()) {
            result = ownRecord(sessionID, PostProcessingState::running, pid, startedAt,
                               "Speaker labelling continues in the background.", env);
            break;
        }
        // Comparing with the last value passed on keeps unchanged progress from being reported in
        // every round: polls that read A, A, B call `progress` twice. `passedOn` starts empty, so
        // the first progress found always counts as new.
        if (const auto written = readRecord(SessionPaths::postprocess(session), env);
            written && written->sessionID == sessionID && written->state == PostProcessingState::running &&
            written->progress && written->progress != passedOn) {
            passedOn = written->progress;
            if (progress) progress(*passedOn);
        }
        // A sleep ended by cancellation just starts the next round.
        sleepFor(request.pollInterval, caller);
    }
    // Both ways out of the loop come through here, after the record has been read. A child still
    // running keeps its open standard output; on POSIX systems removing the file takes away only
    // the name.
    ProcessSpawner::removeRegularFile(*resultFile, env);
    return result;
}

}  // namespace auren
