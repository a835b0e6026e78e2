/*
 * Starts a recording as a task on the main executor and keeps it in a map until it ends. launch()
 * builds the recording with a stop source and a labelling hook, and the coroutine record() runs
 * it, waits for a delayed exit record, clears the map entry and then reports the exit. terminate()
 * and leaveLabellingToItsChild() reach the recording through that entry, the first by its stop
 * source, the second by cancelling its task. The coroutine holds the launcher only weakly, so a
 * running recording does not keep it alive.
 */
#include "AurenMeeting/Live/Launch/InProcessLauncher.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenMeeting/Model/SessionModel/VocabularyFile.hpp"

namespace auren {

namespace {

constexpr const char* activityReason = "Murmel meeting recording";
constexpr const char* folderDisappeared =
    "The meeting's folder disappeared before Murmel could record that it ended.";

}  // namespace

InProcessLauncher::InProcessLauncher(Private, Setup setup)
    : makeRecording(std::move(setup.makeRecording)),
      makeActivity(std::move(setup.makeActivity)),
      executable_(std::move(setup.executable)),
      logDirectory_(std::move(setup.logDirectory)),
      main_(std::move(setup.main)),
      env_(setup.env) {}

std::shared_ptr<InProcessLauncher> InProcessLauncher::make(Setup setup) {
    // Shared ownership is needed because launch() calls weak_from_this(), which gives an empty
    // pointer for an object that no shared_ptr owns.
    return std::make_shared<InProcessLauncher>(Private{}, std::move(setup));
}

std::optional<std::int32_t> InProcessLauncher::launch(const MeetingStartSettings& settings,
                                                      const std::string& sessionID, const std::filesystem::path& root,
                                                      const std::optional<std::filesystem::path>& vocabularyFile) {
    // Checked before the vocabulary file is consumed, so a refused launch leaves that file in
    // place.
    if (!running_.empty()) throw AurenError::unavailable("A meeting is already recording in Murmel.");
    std::vector<std::string> vocabulary;
    if (vocabularyFile) vocabulary = VocabularyFile::consume(*vocabularyFile, env_);

    auto stop = std::make_shared<ManualStopSource>();
    const auto log = labellingLog(logDirectory_, sessionID, env_);
    // Shared by the hook, which sets it on a worker thread, and the map entry, which is read on
    // the main executor; hence the atomic inside.
    auto labelling = std::make_shared<LabellingStarted>();
    PostProcessHook hook = [labelling, child = childPostProcessHook(executable_, log, env_)](
                               const std::filesystem::path& session, std::shared_ptr<ProcessingLease> lease,
                               Progress progress, std::stop_token caller) {
        // Set before the child is spawned and not reset afterwards, so it means that the hand-off
        // has begun, not that a child is running at this moment.
        labelling->value = true;
        return child(session, std::move(lease), std::move(progress), std::move(caller));
    };
    auto recording = makeRecording(
        InProcessRecording::Request{settings, sessionID, root, std::move(vocabulary), stop, std::move(hook)});

    // The coroutine takes its own copies of `onExit` and `makeActivity`; setting these members
    // later affects only later recordings.
    auto task = auren::launch(main_, record(weak_from_this(), sessionID, std::move(recording), onExit, makeActivity));
    running_.emplace(sessionID, Running{std::move(task), std::move(stop), std::move(labelling)});
    return std::nullopt;
}

Task<void> InProcessLauncher::record(std::weak_ptr<InProcessLauncher> weak, std::string sessionID,
                                     std::unique_ptr<InProcessRecording> recording, ExitHandler onExit,
                                     MakeActivity makeActivity) {
    // Keeps the computer from idle-sleeping while the meeting records.
    const auto activity = makeActivity ? makeActivity(activityReason) : nullptr;
    std::int32_t code = 0;
    std::optional<std::string> text;
    std::exception_ptr failure;
    try {
        // Made before it is awaited: GCC 12 destroys the arguments of a call
        // inside a co_await expression twice.
        auto run = recording->run();
        code = co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        code = 1;
        text = errorDescription(failure);
    }
    if (recording->exitRecordRetrying()) {
        // The weak pointer is locked anew around each wait instead of being held across it, since
        // the launcher may be destroyed while the coroutine is suspended.
        if (const auto self = weak.lock()) self->exitRetrying_.insert(sessionID);
        meetingLog().notice("Session %{public}s: waiting for the exited status to be written", {sessionID});
        auto wait = recording->exitRecordWritten();
        const bool written = co_await std::move(wait);
        if (const auto self = weak.lock()) self->exitRetrying_.erase(sessionID);
        // An unwritten exit record turns only a success into a failure: code 0 becomes 1 with the
        // folder message, while a code such as 2 stays and keeps its own text.
        if (!written && code == 0) {
            code = 1;
            text = folderDisappeared;
        }
    }
    // Erased before `onExit` runs, so the handler sees this recording as ended and may launch the
    // next one.
    if (const auto self = weak.lock()) self->running_.erase(sessionID);
    meetingLog().notice("Session %{public}s: in-process recording ended with %{public}d",
                        {sessionID, std::to_string(code)});
    if (onExit) onExit(code, text);
    if (activity) activity->release();
}

bool InProcessLauncher::terminate(const std::string& sessionID) {
    const auto found = running_.find(sessionID);
    if (found == running_.end()) return false;
    // The entry stays in the map until record() removes it, so true means that the stop was
    // requested, not that the recording has ended.
    found->second.stop->requestStop();
    return true;
}

bool InProcessLauncher::leaveLabellingToItsChild() {
    bool cancelled = false;
    for (const auto& [sessionID, recording] : running_) {
        // A recording that has not reached its labelling is passed over and goes on untouched.
        if (!recording.labelling->value) continue;
        recording.task.cancel();
        cancelled = true;
    }
    return cancelled;
}

}  // namespace auren
