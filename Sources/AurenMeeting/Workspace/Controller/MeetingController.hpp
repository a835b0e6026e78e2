#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenAudio/Capture/InputDevices.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenMeeting/Workspace/Controller/AutoRelabelRunner.hpp"
#include "AurenMeeting/Workspace/Controller/ControlRequestQueue.hpp"
#include "AurenMeeting/Workspace/Controller/LabelsReadyCheck.hpp"
#include "AurenMeeting/Workspace/Controller/LaunchedRecorderList.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingControllerTuning.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingEffect.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingEvent.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFollowUpDefaults.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingNamingOffer.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingReducer.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"
#include "AurenMeeting/Workspace/Controller/NamingOffers.hpp"
#include "AurenMeeting/Workspace/Controller/RecorderLaunches.hpp"
#include "AurenMeeting/Workspace/Controller/RecorderReadings.hpp"
#include "AurenMeeting/Workspace/Controller/SessionListing.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"

namespace auren {

// What a meeting controller is made with. Everything but `main`, `root` and
// `launcher` has a default.
struct MeetingControllerSetup {
    // Where every operation and callback of the controller runs; its worker
    // pool (or the current one) does the status reads and the waits for
    // answers.
    std::shared_ptr<Executor> main;
    // The boot clock the polling sleeps on; empty: the pool's timer, else a
    // live one.
    std::shared_ptr<TaskTimer> timer{};
    // The sessions folder.
    std::filesystem::path root;
    std::shared_ptr<RecorderLauncher> launcher;
    // Runs other tool commands; without it no automatic relabel runs.
    std::shared_ptr<MaintenanceLauncher> maintenance{};
    // Free bytes of the volume holding `root`; empty: the volume's own.
    std::shared_ptr<const FreeSpaceProvider> freeSpace{};
    // The built-in microphone and the default input now; empty: none of either.
    std::function<InputDevices()> findInputDevices{};
    // The words and names handed to a new recorder, for its meeting's
    // languages (the first transcribed live); empty: none.
    std::function<std::vector<std::string>(const std::vector<std::string>& locales)> vocabulary{};
    // Whether the speaker-labelling models are installed; empty: false.
    std::function<bool()> modelsInstalled{};
    // The wall clock of every event and file age; empty: the wall clock of
    // `env`.
    std::function<Date()> now{};
    // The clocks of the controller and of the requests it sends.
    std::reference_wrapper<const SystemEnv> env;
    // The IANA zone a default meeting name is written in; empty: the host's.
    std::function<std::string()> timeZone{};
    // The new state, after it changed.
    std::function<void(const MeetingState&)> onChange{};
    // The effects meant for the user interface.
    std::function<void(const MeetingEffect&)> onEffect{};
    MeetingControllerTuning tuning{};
    // Where vocabulary files are handed over; empty: the per-user temporary
    // folder, made and checked at each hand-over.
    std::optional<std::filesystem::path> vocabularyDirectory{};
    // A new session's ID; empty: an upper-case random UUID.
    std::function<std::string()> newSessionID{};
    // The remembered launched recorders; empty: kept in memory only (the app
    // binds LaunchedRecorderList's load and save over its user defaults).
    std::function<LaunchedRecorders()> loadLaunchedRecorders{};
    std::function<void(const LaunchedRecorders&)> saveLaunchedRecorders{};
    // Waits on a pool thread for the answer to one request (until the time
    // limit, the recorder's exit or the token's stop); empty:
    // RecorderChannel::waitForAck.
    ControlAckWait waitForAck{};
    // The ids of the sessions open in review windows; empty: none.
    std::function<std::set<std::string>()> sessionsUnderReview{};
    // After every change of the sessions in use.
    std::function<void()> onSessionsInUseChanged{};
    // An automatic relabel of a session started or its command ended.
    std::function<void(const AutoRelabelChange&)> onAutoRelabel{};
    // The automatic relabels started per meeting and the naming offers the
    // user turned down; empty: kept in memory only (the app binds
    // MeetingFollowUpDefaults over its user defaults).
    std::function<RelabelAttempts()> loadRelabelAttempts{};
    std::function<void(const RelabelAttempts&)> saveRelabelAttempts{};
    std::function<DismissedOffers()> loadDismissedOffers{};
    std::function<void(const DismissedOffers&)> saveDismissedOffers{};
    // Lists the sessions folder; empty: SessionCatalog::list.
    SessionLister listSessions{};
    // Whether a session folder's saved speaker labels are ready, read on the
    // worker pool; empty: LabelsReadyCheck::speakerLabelsReady.
    std::function<bool(const std::filesystem::path& session)> labelsReady{};
};

// The app's one owner of the meeting being recorded. It feeds the meeting
// reducer the user's actions, the recorder's status.json (read once a
// second) and the launcher's reports, and carries out the effects it asks
// for: it starts the recorder through the launcher, sends control requests
// one at a time (each after the previous one was answered, its recorder
// exited or the time limit passed), ends a child recorder, and hands
// announcements and results to its owner. A recorder still running when the
// app starts, or found later while nothing is followed, is adopted and
// followed through its status alone; the recorders it launched are
// remembered across restarts, and no new meeting starts while one may run.
//
// Every member runs on `main` and nothing of it is touched from another
// thread; the polling task's status reads and searches and the waits for
// answers run on the worker pool and come back (the searches of the start-up
// and of a start run on `main`). Its tasks hold it weakly: dropping the last holder
// ends them.
//
// Around finished meetings its parts, each with its own state, relabel the
// speakers of a recent meeting whose labelling did not complete
// (AutoRelabelRunner), check saved labels (LabelsReadyCheck), keep the offer
// to name the speakers of the meeting labelled last (NamingOffers) and the
// registry of the sessions that operations of the app are using
// (SessionUses); their listings of the sessions folder share one
// SessionListing.
class MeetingController : public MeetingRecording, public std::enable_shared_from_this<MeetingController> {
public:
    // The standing offer to name the speakers of a meeting.
    using NamingOffer = MeetingNamingOffer;

    // The texts of the refusals of `start`.
    static constexpr const char* stillStoppingMessage =
        "The last recording is still stopping. If the system is asking for permission, answer the prompt first.";
    static constexpr const char* alreadyRecordingMessage = "A meeting is already recording.";
    static constexpr const char* stillSavingMessage =
        "The last meeting is still being saved. Start the next one when it finishes.";
    static constexpr const char* noMicrophoneMessage = "No microphone is connected. Connect one and try again.";

    // Reads no file and starts nothing.
    static std::shared_ptr<MeetingController> make(MeetingControllerSetup setup);

    ~MeetingController() override;
    MeetingController(const MeetingController&) = delete;
    MeetingController& operator=(const MeetingController&) = delete;

    // The start-up of the app's one controller, once: removes vocabulary
    // files left behind for more than an hour, prunes the launched
    // recorders, adopts a recorder still running under `root`, refreshes
    // the naming offer, runs the automatic relabel check and starts the
    // polling.
    void attachOnLaunch();

    // Starts the polling task once: each `tuning.poll` it runs `step()`,
    // the first one interval from now.
    void startPolling();

    // Checks, hands over the vocabulary and launches a recorder for a new
    // session; returns once the launch was asked for. Throws
    // AurenError::unavailable when a meeting cannot start now (everything
    // then stays as it was), the vocabulary file's error unchanged, or the
    // launcher's error unchanged once the state became failed.
    void start(const MeetingStartSettings& settings);

    void confirmStop() override;
    void pause() override;
    void resume() override;
    void dismissFailure();
    // The label trimmed of white space; an empty one is none.
    void addMarker(const std::optional<std::string>& label);
    void reviewOpened(const std::string& sessionID);

    const MeetingState& state() const noexcept override { return reducer_->state(); }
    const MeetingReducer& reducer() const noexcept { return *reducer_; }
    // The reducer's stop flags, as the recording controls read them.
    bool stopRequested() const noexcept override { return reducer_->stopRequested(); }
    bool stoppedWhileStarting() const noexcept override { return reducer_->stoppedWhileStarting(); }
    // The status shown for the state: an active meeting's, a finishing
    // one's or else the last one read, the last one read while starting or
    // failed, none when idle.
    std::optional<RecorderStatus> status() const;
    const std::optional<RecorderStatus>& lastStatus() const noexcept { return lastStatus_; }
    // The offer to name the speakers of the meeting labelled last.
    NamingOffers& namingOffers() noexcept { return *namingOffers_; }

    const std::filesystem::path& root() const noexcept { return root_; }
    std::filesystem::path sessionURL(const std::string& sessionID) const;

    // The recorders this controller launched and their vocabulary files.
    const RecorderLaunches& launches() const noexcept { return launches_; }

    // Whether a recorder this controller launched, or one launched by an
    // earlier run of the app, may still run (prunes the remembered list).
    bool recorderMayStillRun();

    // One turn of the polling task: the followed session is read; with
    // none followed, a live recorder is searched for at most each
    // `tuning.rescan` (on the worker pool); then, while idle, the automatic
    // relabel check runs at most each `tuning.relabel`.
    LaunchedTask<void> step();
    // In `failed` and `idle`: adopts the recorder
    // RecorderReadings::findLiveMeeting finds and follows it through its
    // status alone.
    void rescan();
    // When the last search for a live recorder ran, on the boot clock.
    const std::optional<BootClock::time_point>& lastRescan() const noexcept { return lastRescan_; }
    // One reading of the followed session's status and liveness, reduced
    // as statusRead then tick. Readings apply in the order they were asked
    // for; one that comes back after the followed session changed is dropped.
    LaunchedTask<void> poll();

    // What the checks before a launch look at.
    struct StartCheck {
        const MeetingStartSettings& settings;
        const FreeSpaceProvider& freeSpace;
        // The sessions folder, whose volume's free bytes are measured.
        const std::filesystem::path& root;
        const InputDevices& devices;
    };
    // The refusals of the checks before a launch: a `refuse` verdict of the
    // disk policy on the measured free bytes (a failed measurement skips
    // it), then, for the microphone alone, the chosen input missing.
    static void checkStart(const StartCheck& check);

    // MARK: After a meeting

    // The automatic relabel of a recent meeting whose labelling did not
    // complete, checked while nothing is followed.
    AutoRelabelRunner& autoRelabel() noexcept { return *autoRelabel_; }

    // The reads of saved speaker labels: after a labelling command of the
    // app, and before a finished meeting claims ready speakers.
    LabelsReadyCheck& labels() noexcept { return *labels_; }

    // The registry of sessions in use; the end of a use refreshes the
    // naming offer.
    SessionUses& uses() noexcept { return *uses_; }

    // The interrupted recordings under `root` not in `excluding`, in list
    // order, listed off the main executor.
    LaunchedTask<std::vector<SessionSummary>> interruptedSessions(std::set<std::string> excluding);

    // Removes the session's derived/ folder under its processing lease,
    // taken without waiting: AurenError::unavailable when another process
    // holds it; the removal's error after the lease was released. The lease
    // and the removal go through `env`.
    static void cleanUpDerived(const std::filesystem::path& session, const SystemEnv& env);

private:
    struct Private {};

public:
    MeetingController(Private, MeetingControllerSetup setup);

private:
    struct DispatchOptions {
        // The owner is told the state even when the event left it as it was
        // (false unless given).
        bool tellUnchanged;
    };
    // The end of a child recorder, as its launcher reported it.
    struct ChildExit {
        std::string sessionID;
        std::int32_t code = 0;
        std::optional<std::string> logTail;
    };

    void dispatch(const MeetingEvent& event, DispatchOptions options = {});
    void perform(const MeetingEffect& effect);
    void launchRecorder(const MeetingEffect::Launch& effect, const std::optional<std::filesystem::path>& vocabularyFile);
    void adoptLiveMeeting(const std::optional<RecorderStatus>& found);
    void recorderExited(ChildExit exit);
    void applyReading(const std::string& sessionID, RecorderReadings::SessionReading reading);

    static Task<void> pollingLoop(std::weak_ptr<MeetingController> weak, std::shared_ptr<TaskTimer> timer,
                                  BootClock::duration interval);
    static Task<void> stepTurn(std::weak_ptr<MeetingController> weak);
    static Task<void> rescanTurn(std::weak_ptr<MeetingController> weak, BootClock::time_point turn);
    static Task<void> pollReading(std::weak_ptr<MeetingController> weak, std::optional<LaunchedTask<void>> previous);
    static Task<void> exitReport(std::weak_ptr<MeetingController> weak, ChildExit exit);

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<TaskTimer> timer_;
    const std::filesystem::path root_;
    const std::shared_ptr<RecorderLauncher> launcher_;
    const std::shared_ptr<const FreeSpaceProvider> freeSpace_;
    const std::function<InputDevices()> findInputDevices_;
    const std::function<std::vector<std::string>(const std::vector<std::string>& locales)> vocabulary_;
    const std::reference_wrapper<const SystemEnv> env_;
    const std::function<Date()> now_;
    const std::function<std::string()> timeZone_;
    const std::function<void(const MeetingState&)> onChange_;
    const std::function<void(const MeetingEffect&)> onEffect_;
    const MeetingControllerTuning tuning_;
    const std::function<std::string()> newSessionID_;
    const std::shared_ptr<MeetingReducer> reducer_ = std::make_shared<MeetingReducer>();
    const std::shared_ptr<const SessionListing> listing_;
    const std::shared_ptr<NamingOffers> namingOffers_;
    const std::shared_ptr<SessionUses> uses_;
    const std::shared_ptr<LabelsReadyCheck> labels_;
    const std::shared_ptr<AutoRelabelRunner> autoRelabel_;
    const std::shared_ptr<ControlRequestQueue> requests_;

    std::optional<RecorderStatus> lastStatus_;
    RecorderLaunches launches_;
    std::optional<LaunchedTask<void>> loop_;
    std::optional<LaunchedTask<void>> lastPoll_;
    std::optional<BootClock::time_point> lastRescan_;
};

}  // namespace auren
