/*
 * Runs the meeting tool to check and install the speaker models and keeps the results in the
 * delegate's MeetingAppState, which the hooks set here read back. A check turns the `doctor`
 * report into state. An install writes to a temporary file, a polling task shows that file's last
 * progress line, and the exit callback clears the install and starts a new check. Work on the
 * state begins by locking the weakly held delegate and stops without it, so the hooks can be set
 * before the delegate exists. An engaged `speakerModelInstall` is both the text shown and the mark
 * that an install runs.
 */
#include "AurenApp/Delegate/AppSpeakerModels.hpp"

#include <chrono>
#include <exception>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenApp/MeetingCommands/MeetingRecovery.hpp"
#include "AurenApp/Setup/SetupAssistantParts.hpp"
#include "AurenAppModel/Setup/SetupReopen.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Doctor/DoctorReport.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Live/Launch/TemporaryArtifact.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"

namespace auren {

namespace {

// A line of the install's output that tells its progress.
bool speakerProgressLine(std::string_view line) {
    // Matches the start of the line only, case included: "Downloading 40%" passes, while an
    // indented or differently worded line leaves the last progress text standing.
    return line.starts_with("Speaker models:") || line.starts_with("Downloading");
}

}  // namespace

std::shared_ptr<AppSpeakerModels> AppSpeakerModels::make(AppSpeakerModelParts parts) {
    return std::make_shared<AppSpeakerModels>(Private{}, std::move(parts));
}

AppSpeakerModels::~AppSpeakerModels() {
    if (progress_) progress_->cancel();
}

void AppSpeakerModels::launched() {
    // This only starts the check; its result arrives later through the callback, so the question
    // about recordings does not wait for it.
    refreshSpeakerModels();
    promptAboutInterruptedRecordings();
}

void AppSpeakerModels::runRecovery(const SessionSummary& session) {
    if (parts_.recovery) parts_.recovery->runRecovery(session);
}

void AppSpeakerModels::promptAboutInterruptedRecordings() {
    if (parts_.recovery) parts_.recovery->promptAboutInterruptedRecordings();
}

// ---- The state of the models ----

void AppSpeakerModels::refreshSpeakerModels() {
    // The lock gives null both before `bind` has filled the shared cell and after the delegate is
    // gone.
    const std::shared_ptr<AurenAppDelegate> app = parts_.app->lock();
    if (!app) return;
    MeetingAppState& state = app->meetings();
    if (!state.commands || state.checkingSpeakerModels) return;
    // Must be cleared again on every way a check can end (`checked` and the catch below), or the
    // guard above would turn away all later checks.
    state.checkingSpeakerModels = true;
    try {
        state.commands->start<DoctorReport>(
            {"doctor", "--json"}, "doctor", std::nullopt, maxDoctorBytes,
            [weak = weak_from_this()](CommandResult<DoctorReport> result) {
                const std::shared_ptr<AppSpeakerModels> self = weak.lock();
                if (!self) return;
                // A run that started but gave no report is stored as "unknown"; one that could not
                // start at all ends in the catch as "unavailable".
                if (result.outcome) {
                    self->checked(result.outcome->speakerModels,
                                  std::string(rawValue(result.outcome->deepTranscriptionModel)));
                } else {
                    self->checked(std::nullopt, std::nullopt);
                }
            });
    } catch (const std::exception&) {
        state.checkingSpeakerModels = false;
        state.speakerModels = "unavailable";
        // The exchange keeps the old value for `deepModelChecked`, which is called with the state
        // before the check once the new one is stored.
        const std::optional<std::string> before = std::exchange(state.deepTranscriptionModel, "unavailable");
        if (state.speakerModelsVerified) *state.speakerModelsVerified = false;
        log_.error("Cannot check the speaker models (%{public}s): %{private}s",
                   {ProcessSpawner::logCategory(std::current_exception()), errorDescription(std::current_exception())});
        changed();
        if (state.deepModelChecked) state.deepModelChecked(before);
    }
}

void AppSpeakerModels::checked(const std::optional<std::string>& speakers,
                               const std::optional<std::string>& deepModel) {
    const std::shared_ptr<AurenAppDelegate> app = parts_.app->lock();
    if (!app) return;
    MeetingAppState& state = app->meetings();
    // Cleared before `changed()`, because the Settings hook derives its busy mark from this flag
    // and would otherwise still show a running check.
    state.checkingSpeakerModels = false;
    state.speakerModels = speakers.value_or("unknown");
    const std::optional<std::string> before = std::exchange(state.deepTranscriptionModel, deepModel.value_or("unknown"));
    const bool verified = state.speakerModels == "verified";
    if (state.speakerModelsVerified) *state.speakerModelsVerified = verified;
    changed();
    if (state.deepModelChecked) state.deepModelChecked(before);
    // Comes last, so the relabelling starts with the verified state already stored. It runs after
    // each verified check, not just the first.
    if (verified && state.controller) state.controller->autoRelabel().run();
}

// ---- The install ----

void AppSpeakerModels::installSpeakerModels(bool resumable) {
    const std::shared_ptr<AurenAppDelegate> app = parts_.app->lock();
    if (!app) return;
    MeetingAppState& state = app->meetings();
    // The output file goes only to the private temporary folder the command
    // runner writes to.
    if (!state.maintenance || !state.commands || state.speakerModelInstall) return;
    // The file is removed by hand on each way out: in the catch below, in `installEnded`, or in
    // the callback when this side is gone.
    const TemporaryArtifact output("setup", state.commands->folder());
    // Engaged before the run starts, so the text shows at once and a second request is refused. A
    // text set through the assistant's hook blocks an install in the same way.
    state.speakerModelInstall = startingMessage;
    state.speakerModelError.reset();
    changed();
    std::int32_t pid = 0;
    try {
        // The callback carries its own reference to the file environment, since `parts_` no longer
        // exists when the weak lock fails.
        pid = state.maintenance->run({"setup", "--speakers"}, output.url, output.url,
                                     [weak = weak_from_this(), output, env = parts_.env](std::int32_t code) {
                                         if (const std::shared_ptr<AppSpeakerModels> self = weak.lock()) {
                                             self->installEnded(code, output.url);
                                         } else {
                                             output.remove(env);
                                         }
                                     });
    } catch (const std::exception&) {
        forget(pendingKey);
        // Without this reset the guard at the top would refuse every later attempt.
        state.speakerModelInstall.reset();
        state.speakerModelError = errorDescription(std::current_exception());
        output.remove(parts_.env);
        changed();
        return;
    }
    // The process id alone could belong to another process by the next launch, as the system
    // reuses ids; the start time stored with it tells the two apart.
    if (resumable) {
        try {
            parts_.defaults.set(pendingKey, true);
            parts_.defaults.set(pidKey, pid);
            if (const std::optional<std::int64_t> start = SetupReopen::storedStartTime(pid)) {
                parts_.defaults.set(startKey, *start);
            }
        } catch (const std::exception&) {
            // The download goes on when storing fails; only taking it up after a quit is affected.
            log_.error("Could not store the speaker-model download: %{public}s",
                       {errorDescription(std::current_exception())});
        }
    }
    // An earlier follower may still be asleep after its install ended. It only tests that some
    // install runs, so it would take the new one for its own and go on reading the old file.
    if (progress_) progress_->cancel();
    progress_ = launch(parts_.main, following(weak_from_this(), output.url));
}

Task<void> AppSpeakerModels::following(std::weak_ptr<AppSpeakerModels> weak, std::filesystem::path output) {
    for (;;) {
        std::shared_ptr<TaskTimer> timer;
        {
            // The strong pointers live in this inner block only, so neither this side nor the
            // delegate is kept alive through the sleep; just the timer crosses it.
            const std::shared_ptr<AppSpeakerModels> self = weak.lock();
            const std::shared_ptr<AurenAppDelegate> app = self ? self->parts_.app->lock() : nullptr;
            if (!app) co_return;
            MeetingAppState& state = app->meetings();
            if (!state.speakerModelInstall) co_return;
            const std::optional<std::string> line = ProcessSpawner::lastLine(output);
            // The comparison avoids needless refreshes: "Downloading 40%" read at two polls in a
            // row updates the views once.
            if (line && speakerProgressLine(*line) && state.speakerModelInstall != line) {
                state.speakerModelInstall = *line;
                self->changed();
            }
            timer = self->parts_.timer;
        }
        // A cancel during the sleep is noticed here, after one more pass through the block above.
        if ((co_await currentToken()).stop_requested()) co_return;
        // An interrupted sleep counts as slept.
        co_await sleepFor(timer, std::chrono::milliseconds(500));
    }
}

void AppSpeakerModels::installEnded(std::int32_t code, const std::filesystem::path& output) {
    const std::shared_ptr<AurenAppDelegate> app = parts_.app->lock();
    if (!app) {
        ProcessSpawner::removeRegularFile(output, parts_.env);
        return;
    }
    MeetingAppState& state = app->meetings();
    // The keys go whatever the exit code, so a download that failed is not taken for one still
    // pending at the next launch.
    forget(pendingKey);
    forget(pidKey);
    forget(startKey);
    // The last line has to be read before the file is removed, as it becomes the error text.
    const std::optional<std::string> last = ProcessSpawner::lastLine(output);
    ProcessSpawner::removeRegularFile(output, parts_.env);
    state.speakerModelInstall.reset();
    // Exit code 2 with no line to read gives "The download failed (code 2)."; with a line, that
    // line is shown instead.
    if (code != 0) state.speakerModelError = last.value_or("The download failed (code " + std::to_string(code) + ").");
    // The earlier state predates this install, so it is dropped and counts as not verified until
    // the new check ends.
    state.speakerModels.reset();
    if (state.speakerModelsVerified) *state.speakerModelsVerified = false;
    // Started before `changed()`, so the views are refreshed with the check already marked as
    // running.
    refreshSpeakerModels();
    changed();
}

void AppSpeakerModels::forget(const char* key) const {
    try {
        // A failure is caught here so that the caller's remaining cleanup still runs.
        parts_.defaults.remove(key);
    } catch (const std::exception&) {
        log_.error("Could not remove %{public}s: %{public}s", {key, errorDescription(std::current_exception())});
    }
}

void AppSpeakerModels::changed() const {
    const std::shared_ptr<AurenAppDelegate> app = parts_.app->lock();
    if (!app) return;
    app->updateSettings();
    app->meetingStart().refreshStartPanel();
}

// ---- The hooks ----

std::shared_ptr<AppSpeakerModels> AppSpeakerModels::install(AppHooks& hooks, AppParts& parts) {
    // One cell shared by this side and the hooks: `bind` fills it once and all of them see the
    // delegate. It is weak because the delegate owns the hooks, and a strong pointer would form a
    // cycle.
    auto cell = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    MeetingRecoveryParts recovery{
        .main = parts.main,
        .commands = [cell]() -> MeetingCommands* {
            const std::shared_ptr<AurenAppDelegate> self = cell->lock();
            if (!self || !self->meetings().controller || !self->meetings().maintenance) return nullptr;
            return &self->meetingCommands();
        },
        .interrupted = [cell](std::set<std::string> excluding)
            -> std::optional<LaunchedTask<std::vector<SessionSummary>>> {
            const std::shared_ptr<AurenAppDelegate> self = cell->lock();
            if (!self || !self->meetings().controller) return std::nullopt;
            return self->meetings().controller->interruptedSessions(std::move(excluding));
        },
        .defaults = parts.defaults,
        .askRecover = MeetingRecoveryParts::liveQuestion(),
    };
    // The clock is the one given with the Settings hooks, else that of the main executor's worker
    // pool, else a live one.
    std::shared_ptr<TaskTimer> timer = hooks.settings.timer;
    if (!timer && parts.main->workers() != nullptr) timer = parts.main->workers()->timer();
    if (!timer) timer = TaskTimer::live();
    const std::shared_ptr<AppSpeakerModels> side = make(AppSpeakerModelParts{
        .app = cell,
        .main = parts.main,
        .timer = std::move(timer),
        .defaults = parts.defaults,
        .recovery = MeetingRecovery::make(std::move(recovery)),
        .env = parts.env,
    });
    SettingsHooks& settings = hooks.settings;
    settings.installSpeakerModels = [side](bool resumable) { side->installSpeakerModels(resumable); };
    settings.refreshSpeakerModels = [side] { side->refreshSpeakerModels(); };
    settings.speakerModels = [cell] {
        SettingsHooks::SpeakerModels shown;
        const std::shared_ptr<AurenAppDelegate> self = cell->lock();
        if (!self) return shown;
        const MeetingAppState& state = self->meetings();
        // A running install hides the last check's state: the status reads "installing" with the
        // progress line as detail. Once it has ended, the detail is the error text, if there is
        // one.
        shown.status = state.speakerModelInstall ? std::optional<std::string>("installing") : state.speakerModels;
        shown.detail = state.speakerModelInstall ? state.speakerModelInstall : state.speakerModelError;
        shown.busy = state.checkingSpeakerModels || state.speakerModelInstall.has_value();
        return shown;
    };
    settings.refreshMeetingStartPanel = [cell] {
        if (const std::shared_ptr<AurenAppDelegate> self = cell->lock()) self->meetingStart().refreshStartPanel();
    };
    // The step set earlier is moved into the new one and runs first; the check in `launched` does
    // nothing while the command runner is not yet in place.
    hooks.setUpMeetings = [side, earlier = std::move(hooks.setUpMeetings)] {
        if (earlier) earlier();
        side->launched();
    };
    SetupAssistantParts& assistant = parts.setupAssistant;
    assistant.toolAvailable = [cell] {
        const std::shared_ptr<AurenAppDelegate> self = cell->lock();
        return self && self->meetings().maintenance != nullptr;
    };
    assistant.speakerModelInstall = [cell]() -> std::optional<std::string> {
        const std::shared_ptr<AurenAppDelegate> self = cell->lock();
        return self ? self->meetings().speakerModelInstall : std::nullopt;
    };
    assistant.setSpeakerModelInstall = [cell](const std::optional<std::string>& text) {
        if (const std::shared_ptr<AurenAppDelegate> self = cell->lock()) self->meetings().speakerModelInstall = text;
    };
    return side;
}

}  // namespace auren
