/*
 * Ties the meeting's state machine to the recorder process, the session files and the app's
 * callbacks. User actions, session readings and child exits become events; dispatch() gives them
 * to reducer_ and performs the effects that come back, while start() handles the launch itself. A
 * polling loop reads the followed session, searches for a live one while the state is Idle or
 * Failed, and runs the automatic relabel at intervals. The loop's file reads run on the worker
 * pool, and its tasks hold the controller weakly and lock it again after a wait before they touch
 * its state.
 */
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Live/Recorder/DiskPolicy.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

constexpr std::string_view controllerBuiltInUnavailable =
    "The built-in microphone is unavailable. Open the lid and try again.";

// detectHostTimeZone() leaves its result to the caller to delete, hence the unique_ptr. A missing
// zone or an empty ID gives UTC, so the text returned is never empty.
std::string controllerHostTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone) return "UTC";
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text.empty() ? "UTC" : text;
}

// Takes the given timer, else the one of the main executor's workers, else a live one. The
// controller's sleeps and the times it compares, such as lastRescan_ and lastRelabel(), come from
// this one timer, because points of different clocks could not be subtracted.
std::shared_ptr<TaskTimer> controllerTimerFor(const MeetingControllerSetup& setup) {
    if (setup.timer) return setup.timer;
    if (setup.main && setup.main->workers()) return setup.main->workers()->timer();
    return TaskTimer::live();
}

// A live meeting is adopted from these two states only, so an adoption cannot replace a meeting
// that is starting, active or finishing.
bool controllerSearchesNow(const MeetingState& state) {
    return state.is<MeetingState::Failed>() || state.is<MeetingState::Idle>();
}

}  // namespace

// Rejects a setup without the two parts that have no fallback. The object must be owned by a
// shared_ptr, since weak_from_this() gives the tasks and the exit handler nothing to lock
// otherwise.
std::shared_ptr<MeetingController> MeetingController::make(MeetingControllerSetup setup) {
    if (!setup.main) throw std::invalid_argument("A meeting controller needs its main executor.");
    if (!setup.launcher) throw std::invalid_argument("A meeting controller needs a recorder launcher.");
    return std::make_shared<MeetingController>(Private{}, std::move(setup));
}

// Members are initialised in the order of their declaration, not of this list, so those the
// helpers take (main_, timer_, root_, launcher_, env_, now_, onEffect_, tuning_, reducer_,
// listing_, namingOffers_, uses_) must be declared before the helpers. setup.main is copied rather
// than moved because controllerTimerFor() still reads it. Empty callbacks such as onChange_ and
// onEffect_ are replaced by ones that do nothing, so later calls need no test.
MeetingController::MeetingController(Private, MeetingControllerSetup setup)
    : main_(setup.main),
      timer_(controllerTimerFor(setup)),
      root_(std::move(setup.root)),
      launcher_(std::move(setup.launcher)),
      freeSpace_(setup.freeSpace ? std::move(setup.freeSpace) : std::make_shared<VolumeFreeSpace>()),
      findInputDevices_(setup.findInputDevices ? std::move(setup.findInputDevices) : [] { return InputDevices{}; }),
      vocabulary_(setup.vocabulary ? std::move(setup.vocabulary)
                                    : [](const std::vector<std::string>&) { return std::vector<std::string>{}; }),
      env_(setup.env),
      now_(setup.now ? std::move(setup.now) : std::function<Date()>([env = setup.env] { return env.get().wallNow(); })),
      timeZone_(setup.timeZone ? std::move(setup.timeZone) : &controllerHostTimeZone),
      onChange_(setup.onChange ? std::move(setup.onChange) : [](const MeetingState&) {}),
      onEffect_(setup.onEffect ? std::move(setup.onEffect) : [](const MeetingEffect&) {}),
      tuning_(setup.tuning),
      newSessionID_(setup.newSessionID ? std::move(setup.newSessionID) : [] { return newUUIDString(); }),
      listing_(std::make_shared<SessionListing>(std::move(setup.listSessions), root_, setup.env.get())),
      namingOffers_(std::make_shared<NamingOffers>(NamingOffers::Setup{
          .main = main_,
          .listing = listing_,
          .now = now_,
          .onEffect = onEffect_,
          .loadDismissed = std::move(setup.loadDismissedOffers),
          .saveDismissed = std::move(setup.saveDismissedOffers),
      })),
      uses_(std::make_shared<SessionUses>(SessionUses::Setup{
          .onChanged = std::move(setup.onSessionsInUseChanged),
          .onEnded = [offers = namingOffers_] { offers->refresh(); },
      })),
      labels_(std::make_shared<LabelsReadyCheck>(LabelsReadyCheck::Setup{
          .main = main_,
          .root = root_,
          .env = setup.env,
          .labelsReady = std::move(setup.labelsReady),
          .onEffect = onEffect_,
          .namingOffers = namingOffers_,
      })),
      autoRelabel_(std::make_shared<AutoRelabelRunner>(AutoRelabelRunner::Setup{
          .main = main_,
          .timer = timer_,
          .maintenance = std::move(setup.maintenance),
          .listing = listing_,
          .meeting = reducer_,
          .uses = uses_,
          .now = now_,
          .modelsInstalled = std::move(setup.modelsInstalled),
          .sessionsUnderReview = std::move(setup.sessionsUnderReview),
          .onChange = std::move(setup.onAutoRelabel),
          .loadAttempts = std::move(setup.loadRelabelAttempts),
          .saveAttempts = std::move(setup.saveRelabelAttempts),
      })),
      requests_(std::make_shared<ControlRequestQueue>(ControlRequestQueue::Setup{
          .main = main_,
          .root = root_,
          .env = env_,
          .ackTimeout = tuning_.ackTimeout,
          .waitForAck = std::move(setup.waitForAck),
          .launcher = launcher_,
          .meeting = reducer_,
          .onEffect = onEffect_,
      })),
      launches_(RecorderLaunches::Setup{
          .vocabularyDirectory = std::move(setup.vocabularyDirectory),
          .env = setup.env,
          .load = std::move(setup.loadLaunchedRecorders),
          .save = std::move(setup.saveLaunchedRecorders),
      }) {}

MeetingController::~MeetingController() {
    // The tasks hold this controller weakly; their work on the pool stops.
    if (loop_) loop_->cancel();
    if (lastPoll_) lastPoll_->cancel();
}

void MeetingController::attachOnLaunch() {
    launches_.removeStaleVocabularyFiles(now_());
    launches_.prune();
    // Runs to its end before the relabel check below, so a live meeting found here has already
    // left Idle and that check is turned away.
    rescan();
    // Counts as the loop's last search, so the first turn does not search again until
    // tuning_.rescan has passed.
    lastRescan_ = timer_->now();
    namingOffers_->refresh();
    autoRelabel_->run();
    startPolling();
}

void MeetingController::startPolling() {
    // A second call keeps the loop that runs; two loops would double the readings.
    if (loop_) return;
    loop_ = auren::launch(main_, pollingLoop(weak_from_this(), timer_, tuning_.poll));
}

// MARK: - State

std::optional<RecorderStatus> MeetingController::status() const {
    const MeetingState& current = reducer_->state();
    if (const auto* active = current.as<MeetingState::Active>()) return active->status;
    if (const auto* finishing = current.as<MeetingState::Finishing>()) {
        // A finishing meeting may not carry a status yet; the last one read stands in for it.
        return finishing->status ? finishing->status : lastStatus_;
    }
    // start() empties lastStatus_, so a starting meeting shows no status until its first reading
    // and never that of the meeting before.
    if (current.is<MeetingState::Starting>() || current.is<MeetingState::Failed>()) return lastStatus_;
    return std::nullopt;
}

std::filesystem::path MeetingController::sessionURL(const std::string& sessionID) const {
    return SessionPaths::folder(sessionID, root_);
}

// MARK: - The user's actions

void MeetingController::confirmStop() { dispatch(MeetingEvent::StopConfirmed{}); }
void MeetingController::pause() { dispatch(MeetingEvent::PauseRequested{}); }
void MeetingController::resume() { dispatch(MeetingEvent::ResumeRequested{}); }
void MeetingController::dismissFailure() { dispatch(MeetingEvent::DismissFailure{}); }

void MeetingController::addMarker(const std::optional<std::string>& label) {
    // A label of nothing but whitespace counts as no label: the marker is still requested, with an
    // empty optional.
    std::optional<std::string> trimmed;
    if (label) {
        std::string text = Unicode::trimmedWhitespace(*label);
        if (!text.empty()) trimmed = std::move(text);
    }
    dispatch(MeetingEvent::MarkerRequested{std::move(trimmed)});
}

void MeetingController::reviewOpened(const std::string& sessionID) {
    dispatch(MeetingEvent::ReviewOpened{sessionID});
}

// MARK: - Starting

void MeetingController::start(const MeetingStartSettings& settings) {
    const MeetingState& current = reducer_->state();
    if (current.is<MeetingState::Starting>() && reducer_->stoppedWhileStarting()) {
        throw AurenError::unavailable(stillStoppingMessage);
    }
    if (current.is<MeetingState::Starting>() || current.is<MeetingState::Active>()) {
        throw AurenError::unavailable(alreadyRecordingMessage);
    }
    if (current.is<MeetingState::Finishing>()) throw AurenError::unavailable(stillSavingMessage);
    // The recorder of a meeting that counts as failed may still be capturing or processing, so its
    // liveness is read from the session folder before a second recorder may start.
    if (const auto* failed = current.as<MeetingState::Failed>(); failed && failed->sessionID) {
        const RecorderLiveness liveness = RecorderReadings::liveness(sessionURL(*failed->sessionID), now_(), env_);
        if (liveness == RecorderLiveness::capturing || liveness == RecorderLiveness::processing) {
            throw AurenError::unavailable(stillSavingMessage);
        }
    }
    if (launches_.mayStillRun()) {
        throw AurenError::unavailable(stillStoppingMessage);
    }
    // The search can adopt a live meeting and so change the state, which is why the state is
    // tested again below. From Idle, a recorder found on disk moves the state on, and the start is
    // refused instead of launching a second recorder beside it.
    rescan();
    if (reducer_->state().is<MeetingState::Starting>() || reducer_->state().is<MeetingState::Active>()) {
        throw AurenError::unavailable(alreadyRecordingMessage);
    }
    if (reducer_->state().is<MeetingState::Finishing>()) throw AurenError::unavailable(stillSavingMessage);

    const Date checkedAt = now_();
    const MeetingStartSettings normalized = settings.normalized(checkedAt, timeZone_());
    const InputDevices devices = findInputDevices_();
    // Comes before the session ID is made and the vocabulary file is written, so a refused start
    // leaves no such file behind.
    checkStart({.settings = normalized, .freeSpace = *freeSpace_, .root = root_, .devices = devices});

    const std::string sessionID = newSessionID_();
    const auto vocabularyFile = launches_.writeVocabularyFile(sessionID, vocabulary_(normalized.locales));

    // Reduced here and not through dispatch(), because perform() ignores Launch: the launch needs
    // the vocabulary file, and its exception has to reach the caller of start().
    const auto effects = reducer_->reduce(MeetingEvent::StartRequested{normalized, sessionID, now_()});
    // Drops the previous meeting's status, which status() would otherwise show while the new one
    // starts.
    lastStatus_.reset();
    for (const auto& effect : effects) {
        if (const auto* launchEffect = std::get_if<MeetingEffect::Launch>(&effect.value)) {
            launchRecorder(*launchEffect, vocabularyFile);
        } else {
            perform(effect);
        }
    }
}

// Throws the first reason found against a start, the disk before the microphone, and returns
// normally when there is none.
void MeetingController::checkStart(const StartCheck& check) {
    const MeetingStartSettings& settings = check.settings;
    std::optional<std::int64_t> freeBytes;
    try {
        freeBytes = check.freeSpace.availableBytes(check.root);
    } catch (const std::exception&) {
        // Free space that cannot be measured does not block a start.
    }
    if (freeBytes) {
        const DiskVerdict verdict = DiskPolicy::startCheck(*freeBytes, settings.source);
        if (verdict.kind == DiskVerdict::Kind::refuse) throw AurenError::unavailable(verdict.message);
    }
    // Other sources pass without a device test.
    if (settings.source != AudioSource::microphone) return;
    // The selection decides which device must exist: with the system default chosen, a missing
    // built-in microphone does not matter, and with the built-in one chosen, a missing default
    // does not.
    if (settings.microphone == MicrophoneSelection::systemDefault) {
        if (!check.devices.systemDefault) throw AurenError::unavailable(noMicrophoneMessage);
    } else if (!check.devices.builtIn) {
        throw AurenError::unavailable(std::string(controllerBuiltInUnavailable));
    }
}

void MeetingController::launchRecorder(const MeetingEffect::Launch& effect,
                                       const std::optional<std::filesystem::path>& vocabularyFile) {
    const std::string sessionID = effect.sessionID;
    std::weak_ptr<MeetingController> weak = weak_from_this();
    // Set before launch(), so that a child which ends at once is still reported. The session ID is
    // captured by value, as the handler outlives this call.
    launcher_->onExit = [weak, sessionID](std::int32_t code, std::optional<std::string> logTail) {
        if (const auto self = weak.lock()) {
            self->recorderExited({.sessionID = sessionID, .code = code, .logTail = std::move(logTail)});
        }
    };
    std::optional<std::int32_t> pid;
    try {
        pid = launcher_->launch(effect.settings, sessionID, root_, vocabularyFile);
    } catch (const std::exception& error) {
        const std::string message = error.what();
        launches_.removeVocabularyFile(sessionID);
        meetingLog().error("Session %{public}s: the recorder could not start (%{public}s): %{private}s",
                           {sessionID, ProcessSpawner::logCategory(error), message});
        // The failure is told twice: as a state through onChange_, even if the state compares
        // equal, and as the exception rethrown to the caller of start(). The vocabulary file is
        // removed first, since no recorder will read it.
        dispatch(MeetingEvent::LaunchFailed{message}, {.tellUnchanged = true});
        throw;
    }
    launches_.launched(sessionID, pid);
    reducer_->reduce(MeetingEvent::Launched{pid, now_()});
    meetingLog().notice("Session %{public}s: starting (%{public}s)",
                        {sessionID, std::string(rawValue(effect.settings.source))});
    // Told once and without a comparison, as the event above did not go through dispatch().
    onChange_(reducer_->state());
}

// MARK: - The child's end

void MeetingController::recorderExited(ChildExit exit) {
    // Told even for a session that is no longer followed; only the report to the reducer depends
    // on that.
    launches_.exited(exit.sessionID);
    if (reducer_->state().sessionID() != exit.sessionID) return;
    auren::launch(main_, exitReport(weak_from_this(), std::move(exit)));
}

Task<void> MeetingController::exitReport(std::weak_ptr<MeetingController> weak, ChildExit exit) {
    std::optional<LaunchedTask<void>> reading;
    if (const auto self = weak.lock()) {
        // A fresh reading goes ahead of the exit, so that what the recorder wrote last reaches the
        // reducer before ChildExited. Without it the exit would be judged by the status of an
        // earlier poll.
        reading = self->poll();
    } else {
        co_return;
    }
    co_await *reading;
    const auto self = weak.lock();
    // Another session may be followed by the time the reading is done; the exit of the old one
    // must not end it.
    if (!self || self->reducer_->state().sessionID() != exit.sessionID) co_return;
    self->dispatch(MeetingEvent::ChildExited{exit.code, std::move(exit.logTail), self->now_()});
}

bool MeetingController::recorderMayStillRun() { return launches_.mayStillRun(); }

// MARK: - Live recorders

void MeetingController::rescan() {
    // Searches on the calling thread, so the result is already in the state on return, which
    // start() and attachOnLaunch() rely on. The polling loop uses rescanTurn() instead, which
    // searches on the pool.
    if (!controllerSearchesNow(reducer_->state())) return;
    adoptLiveMeeting(RecorderReadings::findLiveMeeting(root_, now_(), env_));
}

void MeetingController::adoptLiveMeeting(const std::optional<RecorderStatus>& found) {
    // A search that comes back after a start, or an adoption, has nothing to say.
    if (!found || !controllerSearchesNow(reducer_->state())) return;
    meetingLog().notice("Session %{public}s: following a live meeting (%{public}s)",
                        {found->sessionID, std::string(rawValue(found->phase))});
    // Set before the dispatch, so an onChange_ handler that calls status() already finds it.
    lastStatus_ = found;
    dispatch(MeetingEvent::Reattached{found->sessionID, *found}, {.tellUnchanged = true});
}

// MARK: - Polling

Task<void> MeetingController::pollingLoop(std::weak_ptr<MeetingController> weak, std::shared_ptr<TaskTimer> timer,
                                          BootClock::duration interval) {
    // The controller is locked only to start a turn, not during the sleep or the wait for the
    // turn, so the loop does not keep it alive. The sleep is measured from the end of a turn, so
    // turns do not overlap: with an interval of 2 s and a turn of 3 s, turns start 5 s apart.
    while (true) {
        const std::stop_token token = co_await currentToken();
        if (token.stop_requested()) co_return;
        Task<bool> sleeping = sleepUntil(timer, timer->now() + interval);
        co_await std::move(sleeping);  // an interrupted sleep is no reason to stop
        // Tested again because a cancel may arrive during the sleep, and a turn must not start
        // after it.
        if (token.stop_requested()) co_return;
        std::optional<LaunchedTask<void>> turn;
        if (const auto self = weak.lock()) {
            turn = self->step();
        } else {
            co_return;
        }
        co_await *turn;
    }
}

LaunchedTask<void> MeetingController::step() { return auren::launch(main_, stepTurn(weak_from_this())); }

Task<void> MeetingController::stepTurn(std::weak_ptr<MeetingController> weak) {
    std::optional<LaunchedTask<void>> reading;
    BootClock::time_point turn{};
    if (const auto self = weak.lock()) {
        // One time serves the whole turn, so the intervals of the search and the relabel do not
        // depend on how long the reading takes.
        turn = self->timer_->now();
        if (self->reducer_->state().sessionID()) reading = self->poll();
    } else {
        co_return;
    }
    // The reading is applied before the search, so a meeting that it moves to Idle or Failed can
    // be followed by a search in the same turn.
    if (reading) co_await *reading;
    Task<void> search = rescanTurn(weak, turn);
    co_await std::move(search);
    const auto self = weak.lock();
    // Looked at after the search, which may have adopted a meeting.
    if (!self || !self->reducer_->state().is<MeetingState::Idle>()) co_return;
    const auto& lastRelabel = self->autoRelabel_->lastRelabel();
    // The interval is inclusive at its end: with a last check at 100 s and an interval of 30 s, a
    // turn at 129 s is skipped and one at 130 s runs. run() moves the time even when it does
    // nothing, so a refused check also waits.
    if (lastRelabel && turn - *lastRelabel < self->tuning_.relabel) co_return;
    self->autoRelabel_->run();
}

Task<void> MeetingController::rescanTurn(std::weak_ptr<MeetingController> weak, BootClock::time_point turn) {
    std::filesystem::path root;
    Date at{};
    // A plain pointer handed to the pool, where the controller is not held; the SystemEnv must
    // outlive the search.
    const SystemEnv* env = nullptr;
    {
        // Held in this block only. Kept across the wait below, it would keep the controller alive
        // for as long as the search takes.
        const auto self = weak.lock();
        if (!self || !controllerSearchesNow(self->reducer_->state())) co_return;
        if (self->lastRescan_ && turn - *self->lastRescan_ < self->tuning_.rescan) co_return;
        // Set when the search begins, so a search that fails also waits a full interval before the
        // next.
        self->lastRescan_ = turn;
        root = self->root_;
        at = self->now_();
        env = &self->env_.get();
    }
    auto work = [root, at, env](std::stop_token) { return RecorderReadings::findLiveMeeting(root, at, *env); };
    std::optional<RecorderStatus> found;
    try {
        Task<std::optional<RecorderStatus>> search = offload(std::move(work));
        found = co_await std::move(search);
    } catch (const std::exception&) {
        co_return;  // the pool is shutting down
    }
    // The state may have changed while the pool searched; adoptLiveMeeting() tests it again and
    // drops a late result.
    if (const auto self = weak.lock()) self->adoptLiveMeeting(found);
}

// Chains the readings: the new task receives the handle of the one before and awaits it first, so
// readings are applied in the order they were asked for. If the loop's reading is under way when
// the child exits, the reading for the exit runs after it and has the last word.
LaunchedTask<void> MeetingController::poll() {
    auto reading = auren::launch(main_, pollReading(weak_from_this(), lastPoll_));
    lastPoll_ = reading;
    return reading;
}

Task<void> MeetingController::pollReading(std::weak_ptr<MeetingController> weak,
                                          std::optional<LaunchedTask<void>> previous) {
    if (previous) {
        try {
            co_await *previous;
        } catch (const std::exception&) {
            // An earlier reading that failed keeps none of the later ones from running.
        }
    }
    std::string sessionID;
    std::filesystem::path folder;
    Date at{};
    const SystemEnv* env = nullptr;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        // Asked only after the previous reading is done, because that one may have ended the
        // meeting or changed the session.
        const auto followed = self->reducer_->state().sessionID();
        if (!followed) co_return;
        sessionID = *followed;
        folder = self->sessionURL(sessionID);
        at = self->now_();
        env = &self->env_.get();
    }
    auto work = [folder, sessionID, at, env](std::stop_token) {
        return RecorderReadings::readSession(folder, sessionID, at, *env);
    };
    RecorderReadings::SessionReading reading;
    try {
        Task<RecorderReadings::SessionReading> read = offload(std::move(work));
        reading = co_await std::move(read);
    } catch (const std::exception&) {
        co_return;  // the pool is shutting down
    }
    if (const auto self = weak.lock()) self->applyReading(sessionID, std::move(reading));
}

void MeetingController::applyReading(const std::string& sessionID, RecorderReadings::SessionReading reading) {
    // A reading of a session no longer followed has nothing to say.
    if (reducer_->state().sessionID() != sessionID) return;
    // Compared before lastStatus_ is overwritten below. A reading without a status leaves
    // lastStatus_ alone and does not count as a change.
    const bool changed = reading.status && reading.status != lastStatus_;
    if (reading.status) {
        // Asked for at each reading that has a status, not just the first, so the removal must
        // bear being repeated.
        launches_.removeVocabularyFile(sessionID);
        lastStatus_ = reading.status;
    }
    // A new status is told even if the state compares equal, because in Starting and Failed
    // status() answers from lastStatus_, which is no part of the state. Only the status is moved
    // out, so reading.at can still be used for the tick.
    dispatch(MeetingEvent::StatusRead{std::move(reading.status), reading.liveness, reading.at},
             {.tellUnchanged = changed});
    // Comes second and with the same time, so the reducer handles the tick with the new status
    // already taken in.
    dispatch(MeetingEvent::Tick{reading.at});
}

// MARK: - Events and effects

void MeetingController::dispatch(const MeetingEvent& event, DispatchOptions options) {
    // A copy, because a reference to the reducer's state would show the new state on both sides of
    // the comparison. The effects are performed before onChange_ is told, and the state is read
    // again after them, so a change made by an effect is told too.
    const MeetingState before = reducer_->state();
    const auto effects = reducer_->reduce(event);
    for (const auto& effect : effects) perform(effect);
    if (options.tellUnchanged || reducer_->state() != before) onChange_(reducer_->state());
}

void MeetingController::perform(const MeetingEffect& effect) {
    // An effect type without a branch here would be ignored without an error, so a new one needs
    // its own.
    std::visit(
        [&](const auto& value) {
            using E = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<E, MeetingEffect::Launch>) {
                // Only `start` launches.
            } else if constexpr (std::is_same_v<E, MeetingEffect::Send>) {
                requests_->enqueue(value);
            } else if constexpr (std::is_same_v<E, MeetingEffect::TerminateChild>) {
                launcher_->terminate(value.sessionID);
            } else if constexpr (std::is_same_v<E, MeetingEffect::Announce>) {
                onEffect_(effect);
            } else if constexpr (std::is_same_v<E, MeetingEffect::Finished>) {
                meetingLog().notice("Session %{public}s: finished", {value.sessionID});
                // With ready speakers the effect is held back, and finishOnceChecked() sends a new
                // Finished after it has read the labels. Otherwise it is passed on at once. On
                // both ways the naming offers are refreshed only after the app was told.
                if (value.speakersReady) {
                    // Ready speakers are claimed only once the saved labels say so.
                    labels_->finishOnceChecked(value.sessionID, value.summary);
                } else {
                    onEffect_(effect);
                    namingOffers_->refresh();
                }
            } else if constexpr (std::is_same_v<E, MeetingEffect::OfferNaming>) {
                // The controller makes its own naming offers.
            } else if constexpr (std::is_same_v<E, MeetingEffect::ClearNamingOffer>) {
                namingOffers_->withdraw(value.sessionID);
            }
        },
        effect.value);
}

}  // namespace auren
