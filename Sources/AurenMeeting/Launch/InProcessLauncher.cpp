/*
 * Starts a meeting recording as a coroutine on the main executor, lets it be stopped and reports
 * its end. launch builds the dependencies and options, starts record and files the task in
 * running_ under its session ID; that entry makes a second launch fail and lets the other methods
 * find the recording. A stop request goes through the shared stop source, while cancelling the
 * task is kept for recordings whose labelling has begun. record removes the entry before it calls
 * onExit.
 */
#include "AurenMeeting/Launch/InProcessLauncher.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Launch/MeetingLog.hpp"
#include "AurenMeeting/Launch/LoggingReporter.hpp"
#include "AurenMeeting/Recording/RecordingWorkflow.hpp"
#include "AurenMeeting/Sessions/VocabularyFile.hpp"

namespace auren {

namespace {

constexpr const char* activityReason = "Murmel meeting recording";
constexpr const char* folderDisappeared =
    "The meeting's folder disappeared before Murmel could record that it ended.";

}  // namespace

InProcessLauncher::InProcessLauncher(Private, std::filesystem::path executable, std::filesystem::path logDirectory,
                                     std::shared_ptr<Executor> main)
    : makeDependencies([](std::shared_ptr<ManualStopSource> stop, PostProcessHook hook) {
          return RecordingDependencies::live(std::move(stop), LoggingReporter::make(), std::move(hook));
      }),
      runWorkflow(&RecordingWorkflow::run),
      makeActivity([](const std::string& reason) { return RecordingDependencies::livePowerAssertion(reason); }),
      executable_(std::move(executable)),
      logDirectory_(std::move(logDirectory)),
      main_(std::move(main)) {}

// launch passes weak_from_this to the coroutine, which only yields a usable pointer when a
// shared_ptr owns the object, so instances are created here.
std::shared_ptr<InProcessLauncher> InProcessLauncher::make(std::filesystem::path executable,
                                                           std::filesystem::path logDirectory,
                                                           std::shared_ptr<Executor> main) {
    return std::make_shared<InProcessLauncher>(Private{}, std::move(executable), std::move(logDirectory),
                                               std::move(main));
}

RecordingOptions InProcessLauncher::recordingOptions(const MeetingStartSettings& settings,
                                                     const std::string& sessionID, const std::filesystem::path& root,
                                                     std::vector<std::string> vocabulary,
                                                     const std::string& defaultLocale) {
    RecordingOptions options;
    options.name = settings.name;
    options.source = settings.source;
    // No locales gives the default; one locale sets only this field; with two, such as "en-CA" and
    // "fr-CA", the first goes here and both also go into languages below.
    options.locale = settings.locales.empty() ? defaultLocale : settings.locales.front();
    options.backend = SpeechBackend::speech;
    options.root = root;
    options.duration = std::nullopt;
    options.recordOnly = false;
    options.applicationBundleID = settings.applicationBundleID;
    options.vocabulary = std::move(vocabulary);
    options.sessionID = sessionID;
    options.othersInRoom = settings.othersInRoom;
    if (settings.expectedSpeakers) options.expectedSpeakers = *settings.expectedSpeakers;
    options.liveText = false;
    // A chosen microphone counts only when the source records one; for system audio the choice is
    // ignored and the source's own default is used.
    options.microphone = settings.microphone && settings.source != AudioSource::system
                             ? *settings.microphone
                             : RecordingOptions::microphoneFor(settings.source);
    if (settings.locales.size() >= 2) options.languages = settings.locales;
    options.screen = settings.screen;
    options.nameSource = settings.nameIsDefault ? MeetingNameSource::defaultName : MeetingNameSource::user;
    return options;
}

std::optional<std::int32_t> InProcessLauncher::launch(const MeetingStartSettings& settings,
                                                      const std::string& sessionID, const std::filesystem::path& root,
                                                      const std::optional<std::filesystem::path>& vocabularyFile) {
    // Checked before the vocabulary file is consumed, so a refused launch leaves that file
    // untouched.
    if (!running_.empty()) throw AurenError::unavailable("A meeting is already recording in Murmel.");
    std::vector<std::string> vocabulary;
    if (vocabularyFile) vocabulary = VocabularyFile::consume(*vocabularyFile);

    auto stop = std::make_shared<ManualStopSource>();
    const auto log = labellingLog(logDirectory_, sessionID);
    auto labelling = std::make_shared<LabellingStarted>();
    PostProcessHook hook = [labelling, child = childPostProcessHook(executable_, log)](
                               const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease,
                               Progress progress, std::stop_token caller) {
        // Set before the child hook blocks, so leaveLabellingToItsChild sees the labelling as
        // begun for the whole time the hook runs. The flag is shared with the entry in running_.
        labelling->value = true;
        return child(session, std::move(lease), std::move(progress), std::move(caller));
    };
    RecordingDependencies dependencies = makeDependencies(stop, std::move(hook));
    auto exitWait = std::make_shared<ExitStatusWait>();
    // The workflow and record hold the same wait object; through it record learns whether the
    // exited status is still being written after the workflow has returned.
    dependencies.exitStatusWait = exitWait;
    RecordingOptions options = recordingOptions(settings, sessionID, root, std::move(vocabulary),
                                                dependencies.defaultLocale ? dependencies.defaultLocale() : "en-CA");

    // The coroutine gets a weak pointer, so a recording does not keep the launcher alive. The
    // handlers are passed as copies: assigning onExit or runWorkflow later affects only later
    // launches.
    auto task = auren::launch(main_, record(weak_from_this(), sessionID, std::move(options), std::move(dependencies),
                                     std::move(exitWait), onExit, runWorkflow, makeActivity));
    running_.emplace(sessionID, Running{std::move(task), std::move(stop), std::move(labelling)});
    return std::nullopt;
}

// Takes its parameters by value because the coroutine frame must own them: launch returns while
// the recording is still going on. Each use of the launcher locks the weak pointer anew, so if the
// launcher has gone the bookkeeping is skipped, but the wait and the exit handler still run.
Task<void> InProcessLauncher::record(std::weak_ptr<InProcessLauncher> weak, std::string sessionID,
                                     RecordingOptions options, RecordingDependencies dependencies,
                                     std::shared_ptr<ExitStatusWait> exitWait, ExitHandler onExit,
                                     RunWorkflow runWorkflow, MakeActivity makeActivity) {
    // Keeps the computer from idle-sleeping while the meeting records.
    const auto activity = makeActivity ? makeActivity(activityReason) : nullptr;
    std::int32_t code = 0;
    std::optional<std::string> text;
    std::exception_ptr failure;
    try {
        // Made before it is awaited: GCC 12 destroys the arguments of a call
        // inside a co_await expression twice.
        auto recording = runWorkflow(std::move(options), std::move(dependencies));
        const RecordingOutcome outcome = co_await std::move(recording);
        code = exitCode(outcome);
    } catch (...) {
        // Only stored here, since co_await is not allowed inside a catch handler and the wait for
        // the exited status below must also follow a failure.
        failure = std::current_exception();
    }
    if (failure) {
        code = 1;
        text = errorDescription(failure);
    }
    if (exitWait->retrying()) {
        if (const auto self = weak.lock()) self->exitRetrying_.insert(sessionID);
        meetingLog().notice("Session %{public}s: waiting for the exited status to be written", {sessionID});
        const bool written = co_await exitWait->finishedAsync();
        if (const auto self = weak.lock()) self->exitRetrying_.erase(sessionID);
        // A failed write turns only a successful result into an error. A recording that ended with
        // code 0 then reports 1 and the folder message, while one that already failed keeps its
        // own code and text.
        if (!written && code == 0) {
            code = 1;
            text = folderDisappeared;
        }
    }
    // Must come before onExit: a handler that launches the next meeting at once would otherwise be
    // refused, because launch requires running_ to be empty.
    if (const auto self = weak.lock()) self->running_.erase(sessionID);
    meetingLog().notice("Session %{public}s: in-process recording ended with %{public}d",
                        {sessionID, std::to_string(code)});
    if (onExit) onExit(code, text);
    if (activity) activity->release();
}

// True means only that the stop was requested; the entry stays until record finishes. An unknown
// or already ended session gives false.
bool InProcessLauncher::terminate(const std::string& sessionID) {
    const auto found = running_.find(sessionID);
    if (found == running_.end()) return false;
    found->second.stop->requestStop();
    return true;
}

bool InProcessLauncher::leaveLabellingToItsChild() {
    bool cancelled = false;
    for (const auto& [sessionID, recording] : running_) {
        if (!recording.labelling->value) continue;
        // Recordings that have not reached labelling are passed over, because cancelling is meant
        // to end only the wait for the child, which goes on with the lease. The entry is not
        // erased here; record does that when it ends.
        recording.task.cancel();
        cancelled = true;
    }
    return cancelled;
}

}  // namespace auren
