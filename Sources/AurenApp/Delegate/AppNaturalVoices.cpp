/*
 * Downloads the natural-voice packs through a child process and keeps their state current. toggle
 * leads to start, which runs the child; following copies progress from its output file into the
 * pack's phase, and the child's exit leads through ended, endedRead and a new scan to finished,
 * which settles the row. Separately, startReadings, becameActive and polling refresh the scanned
 * statuses, so installs by other processes are noticed. These paths share parts_.state on the main
 * executor, while output reads and the sweep are offloaded. Tasks and scan callbacks hold the
 * object weakly and lock it again after waiting.
 */
#include "AurenApp/Delegate/AppNaturalVoices.hpp"

#include <signal.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelpers.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceToolLines.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/ChildProcessLauncher.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Live/Launch/TemporaryArtifact.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceTemporaries.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren {

namespace {

const Log naturalVoicesLog{"reading"};

// A line of the download's output that tells its progress.
bool naturalProgressLine(std::string_view line) {
    // The comparison starts at the first character and respects case, so the caller trims first:
    // "Resuming x" counts, " Resuming x" does not.
    for (const std::string_view start : {"Natural voices", "Downloading", "Resuming", "Preparing"}) {
        if (line.starts_with(start)) return true;
    }
    return false;
}

std::string naturalTrimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r\n");
    // A blank line has no first character to keep and gives an empty string. Otherwise both ends
    // are inclusive: for "  ab\n" first is 2 and last is 3, so 3 - 2 + 1 = 2 characters are kept.
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

// Looks at the scanned statuses, not at the phases of the download rows.
bool anyPackBeingInstalled(const NaturalVoicesAppState& state) {
    for (const auto& [pack, status] : state.statuses()) {
        if (status == DeepModelStatus::downloading) return true;
    }
    return false;
}

// The function is taken by value so that the coroutine owns it until the worker does. The stop
// token is ignored: a sweep that has begun is not interrupted from here.
Task<void> naturalSweeping(std::function<void()> sweep) {
    co_await offload([sweep = std::move(sweep)](std::stop_token) { sweep(); });
}

}  // namespace

std::shared_ptr<AppNaturalVoices> AppNaturalVoices::install(AppHooks& hooks, AppNaturalVoicesParts parts) {
    // Read before the next line moves parts away. The hook below keeps this plain pointer, so a
    // registry passed in must outlive the hooks.
    NaturalVoiceHelpers* const helpers = parts.helpers != nullptr ? parts.helpers : &NaturalVoiceHelpers::shared();
    auto side = std::make_shared<AppNaturalVoices>(Private{}, std::move(parts));
    // Tear-down step 3: every helper still rendering is stopped and its
    // scratch folder removed, and none starts after.
    hooks.stopNaturalVoiceHelpers = [helpers, earlier = std::move(hooks.stopNaturalVoiceHelpers)] {
        // The previous hook was moved into this one before being replaced, so both run, the
        // earlier one first.
        if (earlier) earlier();
        helpers->stopAll(true);
    };
    // Here the earlier hook is not run at once but handed over, to be called after the first scan;
    // it may be empty.
    hooks.startReadings = [side, earlier = std::move(hooks.startReadings)] { side->startReadings(earlier); };
    hooks.settings.naturalVoices = [side] { return side->rows(); };
    hooks.settings.performReadingSetup = [side, earlier = std::move(hooks.settings.performReadingSetup)](
                                             SetupAction action) {
        if (action == SetupAction::naturalVoicesEnglish) {
            side->toggle(NaturalVoicePack::english);
        } else if (action == SetupAction::naturalVoicesFrench) {
            side->toggle(NaturalVoicePack::french);
        } else if (earlier) {
            // Only actions other than the two pack actions reach the earlier hook.
            earlier(action);
        }
    };
    return side;
}

AppNaturalVoicesParts AppNaturalVoices::live(const AppParts& parts, const Environment& environment) {
    // The closures below copy this reference, not the environment behind it, so parts.env must
    // outlive them. The Environment itself is copied into them.
    const std::reference_wrapper<const SystemEnv> env = parts.env;
    WorkerPool* const pool = parts.main->workers();
    const std::shared_ptr<TaskTimer> timer = pool != nullptr ? pool->timer() : TaskTimer::live();
    return AppNaturalVoicesParts{
        .main = parts.main,
        .state = NaturalVoicesAppState::make(
            {parts.main, NaturalVoicesAppState::scanOf(NaturalVoiceModels::root(environment), env.get())}),
        .launcher = MaintenanceLauncher::make(ChildProcessLauncher::bundledExecutable(), parts.main, timer),
        .temporaryFolder = [environment, env] { return PrivateTemporaryFolder::ensure(environment, env.get()); },
        .timer = timer,
        .sweep =
            [environment, env] {
                (void)NaturalVoiceTemporaries::sweep(AurenPaths::temporary(environment), env.get().wallNow(),
                                                     env.get());
            },
        .env = env,
    };
}

AppNaturalVoices::~AppNaturalVoices() {
    if (progress_) progress_->cancel();
    // The poll's handle lives in the shared state, which others may hold for longer, so it has to
    // be cancelled here. A running download gets no signal; its exit callback then finds the
    // object gone and only removes the output file.
    if (parts_.state->poll) parts_.state->poll->cancel();
}

void AppNaturalVoices::followActivation() {
    auto* const application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no activation to follow, so nothing is connected.
    if (application == nullptr) return;
    // The connection has no receiver object to end it and can outlast this one, hence the weak
    // pointer. Each call to followActivation adds another connection, so one call is enough.
    QObject::connect(application, &QGuiApplication::applicationStateChanged,
                     [weak = weak_from_this()](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) return;
                         if (const auto self = weak.lock()) self->becameActive();
                     });
}

// ---- Launch and activation ----

void AppNaturalVoices::startReadings(std::function<void()> start) {
    // The sweep is not waited for and runs alongside the first scan.
    if (parts_.sweep) launch(parts_.main, naturalSweeping(parts_.sweep));
    // The list resumes only once the installed packs are known.
    startAfterLook_ = std::move(start);
    parts_.state->refresh(false, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        // The slot is emptied before the call, so the start runs at most once and what it captured
        // is released afterwards. It runs before announce, so what it sets up is there for the
        // announcement.
        if (const std::function<void()> start = std::exchange(self->startAfterLook_, {})) start();
        self->parts_.state->announce();
        self->pollInstalls();
    });
}

void AppNaturalVoices::becameActive() {
    parts_.state->refresh(false, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->parts_.state->announce();
            self->pollInstalls();
        }
    });
}

void AppNaturalVoices::pollInstalls() {
    NaturalVoicesAppState& state = *parts_.state;
    // The handle in the state doubles as the mark that a poll runs, which keeps repeated scans and
    // activations from starting a second one.
    if (state.poll || !anyPackBeingInstalled(state)) return;
    state.poll = launch(parts_.main, polling(weak_from_this()));
}

Task<void> AppNaturalVoices::polling(std::weak_ptr<AppNaturalVoices> weak) {
    for (;;) {
        std::shared_ptr<TaskTimer> timer;
        {
            // The inner scope drops the strong reference before the sleep, so the object can be
            // destroyed during those three seconds; only the timer is kept.
            const auto self = weak.lock();
            if (!self) co_return;
            if (!anyPackBeingInstalled(*self->parts_.state)) break;
            timer = self->parts_.timer;
        }
        // Sleeps return normally when interrupted, so this check is what ends a cancelled poll;
        // without it the loop would go on with no pause.
        if ((co_await currentToken()).stop_requested()) break;
        // An interrupted sleep counts as slept.
        co_await sleepFor(timer, pollInterval);
        const auto self = weak.lock();
        if (!self) co_return;
        // The loop does not wait for this scan, so the next test may still see the old statuses
        // and notice the end of an install one round later.
        self->parts_.state->refresh(false, [weak] {
            if (const auto again = weak.lock()) again->parts_.state->announce();
        });
    }
    // Clearing the handle lets pollInstalls start a new poll later. It stays the last step because
    // it drops the handle of this very task.
    if (const auto self = weak.lock()) self->parts_.state->poll.reset();
}

// ---- Settings ----

std::map<NaturalVoicePack, SetupState::NaturalVoiceRow> AppNaturalVoices::rows() {
    std::map<NaturalVoicePack, SetupState::NaturalVoiceRow> shown;
    // The rows are copied as they stand before the refresh below. That refresh gets no callback:
    // one that updated Settings could ask for these rows again without end.
    for (const auto& [pack, download] : parts_.state->downloads) {
        const NaturalVoiceDownload::Row row = download.row();
        shown.emplace(pack, SetupState::NaturalVoiceRow{row.done, row.problem, row.detail, row.button, row.enabled});
    }
    // The next refresh shows what the packs are now.
    parts_.state->refresh(false, {});
    return shown;
}

// Moves the pack's phase on by one press: Downloading becomes Cancelling, NotInstalled or Failed
// starts a download if the state allows it, and other phases start nothing. The pack must have an
// entry in downloads, since at() throws otherwise.
void AppNaturalVoices::toggle(NaturalVoicePack pack) {
    NaturalVoicesAppState& state = *parts_.state;
    NaturalVoiceDownload::Phase& phase = state.downloads.at(pack).phase;
    if (std::holds_alternative<NaturalVoiceDownload::Downloading>(phase)) {
        const auto child = state.children.find(pack);
        // The signal only asks the child to end. The row stays at Cancelling until the exit has
        // been handled by finished, so no second download can start from here meanwhile.
        if (child != state.children.end()) (void)child->second->signal(SIGTERM);
        phase = NaturalVoiceDownload::Cancelling{};
        changed();
    } else if (std::holds_alternative<NaturalVoiceDownload::Cancelling>(phase)) {
        // A further press sends no second signal.
        changed();
    } else if ((std::holds_alternative<NaturalVoiceDownload::NotInstalled>(phase) ||
                std::holds_alternative<NaturalVoiceDownload::Failed>(phase)) &&
               state.mayStart(pack)) {
        start(pack);
    }
}

// ---- A download ----

void AppNaturalVoices::start(NaturalVoicePack pack) {
    NaturalVoicesAppState& state = *parts_.state;
    state.downloads.at(pack).phase = NaturalVoiceDownload::Downloading{startingLine};
    std::vector<std::string> arguments{"setup", "--natural-voices"};
    // French runs "setup --natural-voices --language fr"; English passes no language.
    if (pack == NaturalVoicePack::french) {
        arguments.push_back("--language");
        arguments.push_back("fr");
    }
    // Made before the launch because the exit callback must capture it, while the pid is known
    // only once run returns.
    const auto child = std::make_shared<NaturalVoiceHelperChild>();
    std::optional<std::filesystem::path> output;
    std::int32_t pid = 0;
    try {
        output = TemporaryArtifact("setup-natural", parts_.temporaryFolder()).url;
        // Recorded before the launch so that ended can find the file.
        state.outputs[pack] = *output;
        pid = parts_.launcher->run(arguments, *output, *output,
                                   [weak = weak_from_this(), pack, child, file = *output,
                                    env = parts_.env](std::int32_t code) {
                                       child->markEnded();
                                       if (const auto self = weak.lock()) {
                                           self->ended(pack, code);
                                       } else {
                                           // With the object gone, endedRead will not run, so the
                                           // callback removes the file itself.
                                           ProcessSpawner::removeRegularFile(file, env);
                                       }
                                   });
    } catch (const std::exception&) {
        NaturalVoiceDownload::Phase& phase = state.downloads.at(pack).phase;
        // A failed launch of a download already being cancelled counts as not installed, not as an
        // error to show.
        if (std::holds_alternative<NaturalVoiceDownload::Cancelling>(phase)) {
            phase = NaturalVoiceDownload::NotInstalled{};
        } else {
            phase = NaturalVoiceDownload::Failed{
                NaturalVoiceToolLines::withoutErrorPrefix(errorDescription(std::current_exception()))};
        }
        state.outputs.erase(pack);
        // output is still empty when the temporary folder or the file name was what failed; then
        // there is nothing to remove.
        if (output) ProcessSpawner::removeRegularFile(*output, parts_.env);
        changed();
        return;
    }
    // Still on the main executor, where the child is reaped: it has not been.
    (void)child->attach(pid);
    // This entry is what toggle signals, so it is stored only once the pid is attached.
    state.children[pack] = child;
    naturalVoicesLog.notice("Natural voices download (%{public}s) started",
                            {std::string(naturalVoicePackRawValue(pack))});
    changed();
    // Only one follower is kept. An earlier one may still be asleep after its download ended, so
    // it is cancelled first.
    if (progress_) progress_->cancel();
    progress_ = launch(parts_.main, following(weak_from_this(), *output, pack));
}

Task<void> AppNaturalVoices::following(std::weak_ptr<AppNaturalVoices> weak, std::filesystem::path output,
                                       NaturalVoicePack pack) {
    for (;;) {
        std::shared_ptr<TaskTimer> timer;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            const NaturalVoiceDownload::Phase& phase = self->parts_.state->downloads.at(pack).phase;
            // The follower goes on through Cancelling and stops once the phase has been settled.
            if (!std::holds_alternative<NaturalVoiceDownload::Downloading>(phase) &&
                !std::holds_alternative<NaturalVoiceDownload::Cancelling>(phase)) {
                co_return;
            }
            timer = self->parts_.timer;
        }
        std::optional<std::string> line;
        try {
            line = co_await offload([output](std::stop_token) { return ProcessSpawner::lastLine(output); });
        } catch (const std::exception&) {
            // No line this time.
        }
        if (line) {
            const auto self = weak.lock();
            if (!self) co_return;
            // The phase is looked up again because it may have changed during the read. A press on
            // cancel in that time must not be turned back into Downloading.
            NaturalVoiceDownload::Phase& phase = self->parts_.state->downloads.at(pack).phase;
            const std::string trimmed = naturalTrimmed(*line);
            // Other output keeps the last progress text: after "Downloading a", a line "note b"
            // leaves "Downloading a" in the row.
            if (std::holds_alternative<NaturalVoiceDownload::Downloading>(phase) && naturalProgressLine(trimmed)) {
                phase = NaturalVoiceDownload::Downloading{trimmed};
            }
            self->changed();
        }
        // Checked before sleeping, so a follower cancelled during the read ends here without
        // another pause.
        if ((co_await currentToken()).stop_requested()) co_return;
        co_await sleepFor(timer, progressInterval);
    }
}

void AppNaturalVoices::ended(NaturalVoicePack pack, std::int32_t code) {
    NaturalVoicesAppState& state = *parts_.state;
    std::optional<std::filesystem::path> output;
    if (const auto found = state.outputs.find(pack); found != state.outputs.end()) {
        output = found->second;
        // The entry is removed here while the path travels on with endedRead, which deletes the
        // file itself.
        state.outputs.erase(found);
    }
    // From here a press on cancel finds no child to signal and only changes the phase.
    state.children.erase(pack);
    naturalVoicesLog.notice("Natural voices download (%{public}s) ended with %{public}d",
                            {std::string(naturalVoicePackRawValue(pack)), std::to_string(code)});
    // env is passed separately because the file must be removed even if this object is gone by
    // then.
    launch(parts_.main, endedRead(weak_from_this(), pack, code, std::move(output), parts_.env));
}

Task<void> AppNaturalVoices::endedRead(std::weak_ptr<AppNaturalVoices> weak, NaturalVoicePack pack, std::int32_t code,
                                       std::optional<std::filesystem::path> output,
                                       std::reference_wrapper<const SystemEnv> env) {
    std::optional<std::string> last;
    if (output) {
        try {
            last = co_await offload([file = *output, env](std::stop_token) {
                std::optional<std::string> line = ProcessSpawner::lastLine(file);
                // Removed in the same job, after the read, so the last line is not lost.
                ProcessSpawner::removeRegularFile(file, env);
                return line;
            });
        } catch (const std::exception&) {
            // No line.
        }
    }
    // Locked only now: the file is already gone, and without the object there is no row left to
    // settle.
    const auto self = weak.lock();
    if (!self) co_return;
    // Only a scan begun after the exit can tell whether the pack is there.
    self->parts_.state->refresh(true, [weak, pack, code, last] {
        if (const auto again = weak.lock()) again->finished(pack, code, last);
    });
}

void AppNaturalVoices::finished(NaturalVoicePack pack, std::int32_t code, const std::optional<std::string>& last) {
    NaturalVoicesAppState& state = *parts_.state;
    const auto status = state.statuses().find(pack);
    // The scan, not the exit code, decides whether the pack is installed: code 0 with no installed
    // pack found still gives false. The row receives both, along with the last output line.
    const bool installed = status != state.statuses().end() && status->second == DeepModelStatus::installed;
    if (const auto row = state.downloads.find(pack); row != state.downloads.end()) row->second.ended(code, last, installed);
    // Announced only for a pack the scan found, so a failed or cancelled download that leaves none
    // announces nothing here.
    if (installed) state.announce(true);
    changed();
}

void AppNaturalVoices::changed() const {
    // app_ always points to a weak pointer, which is empty until bind and expires with the
    // delegate; in both cases only onChange is told.
    if (const auto app = app_->lock()) app->updateSettings();
    if (parts_.onChange) parts_.onChange();
}

}  // namespace auren
