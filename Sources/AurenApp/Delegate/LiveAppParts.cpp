/*
 * Assembles the parts the running app works with, from the dictation history and the people's
 * names to a factory that builds the meeting side later. The parts are mostly closures that share
 * ownership of the services behind them, while the system environment is captured by reference and
 * has to outlive them all. The meeting side gives the controller empty shared slots and returns
 * the same slots in its state, so the sides that are set up afterwards can fill them without
 * touching the controller.
 */
#include <unistd.h>

#include <exception>
#include <memory>
#include <set>

#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/StatusItem/TrayStatusItem.hpp"
#include "AurenAudio/Capture/BuiltInMicrophone.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenMeeting/Live/Launch/ChildProcessLauncher.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/LaunchedRecorderList.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFollowUpDefaults.hpp"
#include "AurenMeeting/Workspace/People/PeopleNames.hpp"
#include "AurenStorage/Files/FolderWatcher.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// Wraps the service in closures that each hold their own shared pointer, so it lives as long as
// one of them is kept. The audio writer is not set here, because it needs the system environment;
// AppParts::live adds it.
AppHistory AppHistory::over(std::shared_ptr<DictationHistoryService> service) {
    AppHistory history;
    history.setHandlers = [service](std::function<void()> onChange, std::function<void(const std::string&)> onFailure) {
        service->onChange = std::move(onChange);
        service->onFailure = std::move(onFailure);
    };
    history.start = [service] { service->start(); };
    history.stop = [service] { service->stop(); };
    history.flush = [service](double timeout) { return service->flush(timeout); };
    history.add = [service](const DictationRecord& record, std::shared_ptr<DictationAudioWriter> audio) {
        service->add(record, std::move(audio));
    };
    history.problem = [service] { return service->problem(); };
    history.off = [service] { return service->retention() == HistoryRetention::off; };
    // Moved only now: the closures above copy the pointer, and an earlier move would leave them
    // holding null.
    history.service = std::move(service);
    return history;
}

namespace {

// The private temporary folder, made and checked to be ours; none when it
// cannot be used.
std::optional<std::filesystem::path> liveCommandFolder(const Environment& environment, const SystemEnv& env) {
    try {
        return PrivateTemporaryFolder::ensure(environment, env);
    } catch (const std::exception&) {
        // The caller then leaves out the sweep and the command runner, and the rest of the meeting
        // side is still built.
        return std::nullopt;
    }
}

// The meeting side of the app: the controller over the tool's recorder
// children and its maintenance runs, its lists kept in the defaults, attached
// to a recorder still running and polling; the tool's commands for one
// meeting when the tool is there, their outputs in the private temporary
// folder, of which those left by an earlier run are swept first.
// The folders the live meeting side works in, and the environment naming
// them.
struct LiveMeetingFolders {
    // Becomes the controller's root.
    std::filesystem::path sessions;
    std::filesystem::path logs;
    // Held by value, so the factory that carries these folders does not depend on the caller's
    // object still being there when it runs.
    Environment environment;
};

// Works in a fixed order: the setup is filled, the controller is made from it, the shared slots
// and the commands go into the returned state, and only then does the controller attach to running
// recorders.
MeetingAppState liveMeetings(const SystemEnv& env, const std::shared_ptr<Executor>& main, const UserDefaults& defaults,
                             const LiveMeetingFolders& folders, std::function<void()> onChange) {
    const std::filesystem::path& sessions = folders.sessions;
    const std::filesystem::path& logs = folders.logs;
    WorkerPool* const pool = main->workers();
    // An executor without a worker pool has no timer to share, so a live one is made.
    const std::shared_ptr<TaskTimer> timer = pool != nullptr ? pool->timer() : TaskTimer::live();
    const std::filesystem::path tool = ChildProcessLauncher::bundledExecutable();
    // The environment goes in as a reference, so it must outlive the controller.
    MeetingControllerSetup setup{.main = main, .timer = timer, .root = sessions, .env = std::cref(env)};
    setup.launcher = ChildProcessLauncher::make(tool, logs, main, timer, env);
    setup.maintenance = MaintenanceLauncher::make(tool, main, timer);
    // A microphone meeting starts only with the sound server's microphone
    // there, as the start window shows it.
    setup.findInputDevices = [] { return BuiltInMicrophone::devices(); };
    // The new state is dropped on purpose of the signature: the listener only learns that
    // something changed and has to read the state itself.
    setup.onChange = [onChange = std::move(onChange)](const MeetingState&) { onChange(); };
    // This and the closures below capture the defaults by value, as they are called long after the
    // reference passed in here may have ended.
    setup.loadLaunchedRecorders = [defaults] { return LaunchedRecorderList::load(defaults); };
    setup.saveLaunchedRecorders = [defaults](const LaunchedRecorders& list) { LaunchedRecorderList::save(list, defaults); };
    setup.loadRelabelAttempts = [defaults] { return MeetingFollowUpDefaults::loadAttempts(defaults); };
    setup.saveRelabelAttempts = [defaults](const RelabelAttempts& attempts) {
        MeetingFollowUpDefaults::saveAttempts(attempts, defaults);
    };
    setup.loadDismissedOffers = [defaults] { return MeetingFollowUpDefaults::loadDismissed(defaults); };
    setup.saveDismissedOffers = [defaults](const DismissedOffers& offers) {
        MeetingFollowUpDefaults::saveDismissed(offers, defaults);
    };
    // The automatic relabelling runs once a check found the speaker models.
    const auto verified = std::make_shared<bool>(false);
    // The flag is shared with the returned state's speakerModelsVerified. Setting it there changes
    // the controller's next answer; until then the answer is false and no automatic relabelling is
    // allowed.
    setup.modelsInstalled = [verified] { return *verified; };
    // The reviews' side fills the links once it is set up.
    const auto links = std::make_shared<MeetingReviewLinks>();
    // The slot is looked at on each call, so a function filled in later is picked up. The test is
    // needed because calling an empty std::function throws; an empty slot counts as no session
    // under review.
    setup.sessionsUnderReview = [links] {
        return links->sessionsUnderReview ? links->sessionsUnderReview() : std::set<std::string>{};
    };
    setup.onAutoRelabel = [links](const AutoRelabelChange& change) {
        if (links->onAutoRelabel) links->onAutoRelabel(change.sessionID, change.running);
    };
    // The word list's side fills the vocabulary once it is set up.
    const auto vocabulary =
        std::make_shared<std::function<std::vector<std::string>(const std::vector<std::string>& locales)>>();
    // The pointer itself is never null; the test is whether the function it points to has been
    // filled. Before that, the words are an empty list.
    setup.vocabulary = [vocabulary](const std::vector<std::string>& locales) {
        return *vocabulary ? (*vocabulary)(locales) : std::vector<std::string>{};
    };
    // The meeting side fills what a change of the meetings in use does.
    const auto inUseChanged = std::make_shared<std::function<void()>>();
    setup.onSessionsInUseChanged = [inUseChanged] {
        if (*inUseChanged) (*inUseChanged)();
    };
    // Copied out before the setup is moved into the controller, since the pointer is needed again
    // below.
    const std::shared_ptr<MaintenanceLauncher> maintenance = setup.maintenance;
    const std::shared_ptr<MeetingController> controller = MeetingController::make(std::move(setup));
    // The controller and the recording are the same object, held under two members.
    MeetingAppState made{.controller = controller, .recording = controller, .notice = std::nullopt};
    made.speakerModelsVerified = verified;
    made.reviewLinks = links;
    made.vocabulary = vocabulary;
    made.sessionsInUseChanged = inUseChanged;
    // Needs a file that exists and that this user may execute. Otherwise maintenance stays empty
    // in the state, which also leaves out the commands below and makes the speaker models'
    // recovery find no command side, although the controller still has its launcher.
    if (::access(tool.c_str(), X_OK) == 0) made.maintenance = maintenance;
    if (const std::optional<std::filesystem::path> folder = liveCommandFolder(folders.environment, env)) {
        // Comes before the runner is made, so the sweep cannot meet an output of this run's
        // commands. It also happens when the tool is missing.
        MeetingCommands::sweepCommandOutputs(*folder, env);
        if (made.maintenance) made.commands = std::make_shared<CommandRunner>(made.maintenance, *folder, env);
    }
    // Comes last, once the commands are in place. The slots are still empty at this point, so a
    // callback that arrives during this call gets the fallback answers above.
    controller->attachOnLaunch();
    return made;
}

}  // namespace

// Resolves the paths from the environment at once, but leaves the dictation controllers, the
// status item and the meeting side to factories that run when they are asked.
AppParts AppParts::live(const SystemEnv& env, std::shared_ptr<Executor> main, const Environment& environment,
                        std::function<void()> exitLoop) {
    DictationHistoryStore store(AurenPaths::dictationHistory(environment), env);
    UserDefaults defaults(AurenPaths::configFolder(environment), env);
    // A copy of its own for the meeting factory. Designated initializers are evaluated in order,
    // so by the time that factory's captures are built, `defaults` has already been moved into the
    // parts.
    const UserDefaults meetingDefaults = defaults;
    auto history = DictationHistoryService::make(std::move(store), defaults, main);
    auto speakers = std::make_shared<SpeakerProfileStore>(AurenPaths::speakerProfiles(environment), env);
    // The names are built over the store, which is why the two closures for them below capture the
    // speakers as well, even though they call only the names.
    auto names = std::make_shared<PeopleNames>(*speakers);
    AppHistory appHistory = AppHistory::over(history);
    appHistory.audioWriter = [history, &env](const UUID& id) -> std::shared_ptr<DictationAudioWriter> {
        // Asked again for each dictation, so a change of the setting counts from the next one. A
        // null writer means that no audio is recorded.
        if (!history->recordsAudio()) return nullptr;
        return std::make_shared<DictationAudioWriter>(history->store(), id, env);
    };
    return AppParts{
        .env = env,
        .main = main,
        .defaults = std::move(defaults),
        .supportFolder = AurenPaths::supportRoot(environment),
        .makeController =
            [main](ControllerRequest request) {
                return DictationController::make(DictationControllerSetup{
                    .executor = main,
                    .locale = std::move(request.locale),
                    .startupTimeout = request.startupTimeout,
                    .onUpdate = std::move(request.onUpdate),
                    .dependencies = DictationDependencies::live(),
                });
            },
        .history = std::move(appHistory),
        .makeStatusItem = []() -> std::unique_ptr<StatusItem> { return std::make_unique<TrayStatusItem>(); },
        .watchFolder =
            [main, &env](const std::filesystem::path& folder, std::function<void()> onChange) -> ObserverToken {
                return ObserverToken(FolderWatcher::make(folder, *main, std::move(onChange), env));
            },
        .refreshPeopleNames = [names, speakers] { names->refresh(); },
        .peopleNames = [names, speakers] { return names->current(); },
        .offMain =
            [main](std::function<void()> work) {
                // With no pool the work is not run at all, so a caller cannot count on it having
                // happened. The stop token is ignored, which means that work once begun runs to
                // its end.
                WorkerPool* const pool = main->workers();
                if (pool != nullptr) pool->submit([work = std::move(work)](std::stop_token) { work(); });
            },
        .exitLoop = std::move(exitLoop),
        .dictation = DictationParts::live(env, main, environment),
        .makeMeetings =
            [&env, main, defaults = meetingDefaults,
             folders = LiveMeetingFolders{AurenPaths::sessions(environment), AurenPaths::logs(environment),
                                          environment}](std::function<void()> onChange) {
                // Each call builds a new controller with its own slots, over the folders resolved
                // when the parts were made.
                return liveMeetings(env, main, defaults, folders, std::move(onChange));
            },
        .setupAssistant = SetupAssistantParts::live(),
    };
}

}  // namespace auren
