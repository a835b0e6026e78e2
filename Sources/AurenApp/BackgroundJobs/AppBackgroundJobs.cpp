#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include "AurenApp/BackgroundJobs/DeepTranscriptionConsidered.hpp"

#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Delegate/MeetingAppState.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/MeetingContent/MeetingContentState.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MeetingCommands/MeetingCommandPrompts.hpp"
#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "AurenMeeting/Workspace/Jobs/EchoCatchUpSchedule.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"
#include "AurenMeeting/Workspace/Review/PendingVoiceSamples.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

namespace {

// The quoted, one-line and shortened form of a meeting's name.
std::string quotedJobMeeting(const std::string& name) {
    return "\u201c" + MeetingTitleQuote::shortened(name) + "\u201d";
}

// Calls `member` on the side while it is there.
template <class Function>
auto whileJobsThere(std::weak_ptr<AppBackgroundJobs> weak, Function member) {
    return [weak = std::move(weak), member = std::move(member)](auto&&... arguments) {
        if (const std::shared_ptr<AppBackgroundJobs> self = weak.lock()) {
            member(*self, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

}  // namespace

// ---- The prompts ----

AppBackgroundJobPrompts AppBackgroundJobPrompts::live() {
    AppBackgroundJobPrompts prompts;
    prompts.alert = MeetingCommandPrompts::live().alert;
    prompts.summaryWait = [](const std::string& message, const std::string& informative,
                             std::function<void(bool)> answered) {
        auto* const box = new QMessageBox();
        box->setObjectName(QStringLiteral("summaryWaitPrompt"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        PlainTextBox::fill(*box, QMessageBox::Information, message, informative);
        QPushButton* const ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        QPushButton* const cancel = box->addButton(QStringLiteral("Cancel Summary"), QMessageBox::DestructiveRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [cancel, answered = std::move(answered)](QAbstractButton* button) {
                             if (answered) answered(button == cancel);
                         });
        // Shown, not opened: open() would make it modal to a parent it has
        // not got instead of to the whole app.
        box->show();
        box->raise();
        box->activateWindow();
    };
    return prompts;
}

AppBackgroundJobReviews AppBackgroundJobReviews::of(const std::shared_ptr<AppReviews>& reviews) {
    const std::weak_ptr<AppReviews> weak = reviews;
    return AppBackgroundJobReviews{
        .openReview =
            [weak](const AppReviewRequest& request) {
                if (const auto side = weak.lock()) side->openReview(request);
            },
        .maintenanceFinished =
            [weak](const std::string& sessionID, const std::optional<ReviewMaintenance::Hold>& hold) {
                if (const auto side = weak.lock()) side->maintenanceFinished(sessionID, hold);
            },
        .refreshReviewTitle =
            [weak](const std::string& sessionID) {
                if (const auto side = weak.lock()) side->refreshReviewTitle(sessionID);
            },
        .sessionsUnderReview = [weak]() -> std::set<std::string> {
            const auto side = weak.lock();
            return side ? side->sessionsUnderReview() : std::set<std::string>{};
        },
    };
}

AppBackgroundJobParts AppBackgroundJobParts::live(std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app,
                                                  const AppParts& parts) {
    return AppBackgroundJobParts{
        .app = app,
        .main = parts.main,
        .defaults = parts.defaults,
        .supportFolder = parts.supportFolder,
        .env = parts.env,
        .power = powerSource(parts.env.get(), SystemBusConnector::live()),
        .modelUnavailable = [] { return OnDeviceFix::unavailableReason(); },
        .prompts = AppBackgroundJobPrompts::live(),
        .pane = [app]() -> MeetingsPane* {
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            MainWindowController* const window = self ? self->mainWindow() : nullptr;
            return window ? dynamic_cast<MeetingsPane*>(window->existingController(MainSection::meetings)) : nullptr;
        },
        .watchFolder = parts.watchFolder,
    };
}

std::function<PowerSource::Kind()> AppBackgroundJobParts::powerSource(const SystemEnv& env, SystemBusConnector bus) {
    struct Reading {
        std::optional<PowerSource::Kind> kind;
        BootClock::time_point at{};
    };
    return [&env, bus = std::move(bus), reading = std::make_shared<Reading>()] {
        const BootClock::time_point now = env.bootNow();
        if (!reading->kind || now - reading->at >= std::chrono::seconds(5)) {
            reading->kind = PowerSource::current(bus);
            reading->at = now;
        }
        return *reading->kind;
    };
}

// ---- Making and installing ----

std::shared_ptr<AppBackgroundJobs> AppBackgroundJobs::make(AppBackgroundJobParts parts) {
    return std::make_shared<AppBackgroundJobs>(Private{}, std::move(parts));
}

AppBackgroundJobs::~AppBackgroundJobs() {
    if (cancelFullPass_) cancelFullPass_();
    if (cancelLockLook_) cancelLockLook_();
}

std::shared_ptr<AppBackgroundJobs> AppBackgroundJobs::install(AppHooks& hooks, AppBackgroundJobParts parts) {
    if (!parts.recheckModels) parts.recheckModels = hooks.settings.refreshSpeakerModels;
    const std::shared_ptr<AppBackgroundJobs> side = make(std::move(parts));
    const std::weak_ptr<AppBackgroundJobs> weak = side;
    SettingsHooks& settings = hooks.settings;
    settings.meetingSummaries = [defaults = side->parts_.defaults] { return MeetingSummaryAppState::enabled(defaults); };
    settings.meetingSummariesUnavailable = [weak]() -> std::optional<std::string> {
        const auto self = weak.lock();
        return self ? self->summaryUnavailableReason() : std::nullopt;
    };
    settings.toggleMeetingSummaries = whileJobsThere(weak, [](AppBackgroundJobs& self) { self.toggleMeetingSummaries(); });
    settings.installDeepTranscriptionModel =
        whileJobsThere(weak, [](AppBackgroundJobs& self) { self.installDeepTranscriptionModel(); });
    settings.toggleDeepTranscription =
        whileJobsThere(weak, [](AppBackgroundJobs& self) { self.toggleDeepTranscription(); });
    settings.deepTranscription = [weak] {
        const auto self = weak.lock();
        return self ? self->deepTranscriptionSetupState() : SettingsHooks::DeepTranscription{};
    };
    settings.meetingsPaneMade = [weak, earlier = std::move(settings.meetingsPaneMade)](QWidget* widget) {
        if (earlier) earlier(widget);
        const auto self = weak.lock();
        if (auto* const pane = dynamic_cast<MeetingsPane*>(widget); self && pane) self->bindPane(*pane);
    };
    hooks.meetingStateChanged = [weak, earlier = std::move(hooks.meetingStateChanged)] {
        if (earlier) earlier();
        if (const auto self = weak.lock()) self->meetingStateChanged();
    };
    hooks.setUpMeetings = [side, earlier = std::move(hooks.setUpMeetings)] {
        if (earlier) earlier();
        side->setUpBackgroundJobs();
    };
    return side;
}

void AppBackgroundJobs::bindReviews(AppReviewsParts& reviews) {
    const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();
    reviews.waitsForSummary = [weak](const AppReviewRequest& request) {
        const auto self = weak.lock();
        return self && self->reviewWaitsForSummary(request);
    };
    reviews.waitsForDeepTranscription = [weak](const AppReviewRequest& request) {
        const auto self = weak.lock();
        return self && self->reviewWaitsForDeepTranscription(request);
    };
    reviews.backgroundHold = [weak](const std::string& sessionID) -> std::optional<ReviewMaintenance::Hold> {
        const auto self = weak.lock();
        if (!self || !self->coordinator_) return std::nullopt;
        return self->coordinator_->reviewHold(sessionID);
    };
}

void AppBackgroundJobs::bindPane(MeetingsPane& pane) {
    const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();
    pane.onSummarize = whileJobsThere(weak, [](AppBackgroundJobs& self, const SessionSummary& session) {
        self.summarizeMeetingAgain(session);
    });
    pane.onCancelSummary = whileJobsThere(weak, [](AppBackgroundJobs& self, const std::string& sessionID) {
        self.cancelSummary(sessionID);
    });
    pane.onDeepTranscription = whileJobsThere(weak, [](AppBackgroundJobs& self, bool run, const SessionSummary& session) {
        if (run) {
            self.runDeepTranscriptionNow(session);
        } else {
            self.cancelDeepTranscription(session.id);
        }
    });
    pane.summaryRequested = [weak](const std::string& sessionID) {
        const auto self = weak.lock();
        return self && self->summaryRequested(sessionID);
    };
    pane.summaryUnavailableReason = [weak]() -> std::optional<std::string> {
        const auto self = weak.lock();
        return self ? self->summaryUnavailableReason() : std::nullopt;
    };
}

MeetingAppState* AppBackgroundJobs::state() const {
    const std::shared_ptr<AurenAppDelegate> app = parts_.app ? parts_.app->lock() : nullptr;
    return app ? &app->meetings() : nullptr;
}

// ---- Set-up ----

void AppBackgroundJobs::setUpBackgroundJobs() {
    MeetingAppState* const st = state();
    if (coordinator_ || !st || !st->controller || !st->commands) return;
    const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();

    summaries_ = std::make_unique<MeetingSummaryAppState>(parts_.main, parts_.defaults, parts_.summaryScanner,
                                                          parts_.env.get());
    MeetingSummaryJobs& jobs = *summaries_->jobs;
    jobs.root = st->controller->root();
    jobs.conditions = [weak] {
        const auto self = weak.lock();
        return self ? self->meetingSummaryConditions() : MeetingSummaryJobs::Conditions{};
    };
    jobs.onScanned = whileJobsThere(weak, [](AppBackgroundJobs& self) { self.schedule(); });
    jobs.onProblemChanged = whileJobsThere(weak, [](AppBackgroundJobs& self) { self.settingsChanged(); });
    jobs.onRequestFailed = whileJobsThere(weak, [](AppBackgroundJobs& self, const std::string& sessionID,
                                                   const std::string& message) {
        self.log_.notice("The requested summary of %{public}s failed", {sessionID});
        if (self.parts_.prompts.alert) self.parts_.prompts.alert(notSummarizedText, message);
    });

    deep_ = std::make_shared<DeepTranscriptionJobs>(DeepTranscriptionJobs::Setup{
        .queue = DeepTranscriptionQueue::stored(parts_.defaults),
        .save =
            [defaults = parts_.defaults](const DeepTranscriptionQueue& queue) {
                try {
                    queue.store(defaults);
                } catch (const std::exception&) {
                    Log("meeting").error("Could not store the final-transcript queue: %{public}s",
                                         {errorDescription(std::current_exception())});
                }
            },
        .conditions =
            [weak] {
                const auto self = weak.lock();
                return self ? self->deepConditions() : DeepTranscriptionJobs::Conditions{};
            },
    });
    deep_->onEnded = whileJobsThere(weak, [](AppBackgroundJobs& self, const DeepTranscriptionJobs::PassReport& report) {
        const auto waiting = self.reviewAfterDeep_.find(report.sessionID);
        if (waiting == self.reviewAfterDeep_.end()) return;
        const AppReviewRequest request = waiting->second;
        self.reviewAfterDeep_.erase(waiting);
        if (self.reviews_.openReview) self.reviews_.openReview(request);
    });
    echo_ = std::make_shared<EchoCatchUpJobs>(EchoCatchUpJobs::Setup{
        .needsAnalysis = parts_.echoNeedsAnalysis,
        .env = parts_.env,
    });
    makeAudioCleanup(st->controller->root());
    followAudioCleanupSetting();

    BackgroundJobCoordinator::Environment environment{
        .meetingBusy =
            [weak] {
                const auto self = weak.lock();
                return self && self->meetingBusy();
            },
        .sessionsInUse =
            [weak] {
                std::set<std::string> inUse;
                const auto self = weak.lock();
                MeetingAppState* const now = self ? self->state() : nullptr;
                if (!now || !now->controller) return inUse;
                for (const auto& [sessionID, use] : now->controller->uses().sessionsInUse()) inUse.insert(sessionID);
                if (self->reviews_.sessionsUnderReview) inUse.merge(self->reviews_.sessionsUnderReview());
                return inUse;
            },
        .beginUsing =
            [weak](const std::string& sessionID, const std::string& operation) {
                const auto self = weak.lock();
                MeetingAppState* const now = self ? self->state() : nullptr;
                return now && now->controller && now->controller->uses().beginUsing(sessionID, operation);
            },
        .lockState =
            [weak] {
                const auto self = weak.lock();
                return self ? DeepTranscriptionLock::state(self->lockFile(), self->parts_.env.get())
                            : DeepTranscriptionLock::State::free();
            },
        .released =
            [weak](const BackgroundJobCoordinator::Kind& kind, const std::string& sessionID,
                   const std::optional<ReviewMaintenance::Hold>& hold) {
                if (const auto self = weak.lock()) self->backgroundJobReleased(kind, sessionID, hold);
            },
        .changed = whileJobsThere(weak, [](AppBackgroundJobs& self) { self.jobsChanged(); }),
        .env = parts_.env,
    };
    coordinator_ = BackgroundJobCoordinator::make(parts_.main, st->commands,
                                                  {deep_, echo_, summaries_->jobs, audioCleanup_},
                                                  std::move(environment));
    EchoCatchUpJobs::scan(echo_, EchoCatchUpJobs::ScanRequest{
                                     .main = parts_.main,
                                     .root = st->controller->root(),
                                     .env = parts_.env,
                                     .find = parts_.echoFind,
                                     .refresh = whileJobsThere(weak, [](AppBackgroundJobs& self) { self.jobsChanged(); }),
                                     .schedule =
                                         [weak](bool catchUpOnly) {
                                             const auto self = weak.lock();
                                             if (self && self->coordinator_) self->coordinator_->schedule(catchUpOnly);
                                         },
                                 });
    // A new check of the final-transcript model lets the jobs look again.
    st->deepModelChecked = whileJobsThere(weak, [](AppBackgroundJobs& self, const std::optional<std::string>& from) {
        self.deepModelChecked(from);
    });
    reconcileDeepTranscription();
    armFullPass();
}

void AppBackgroundJobs::makeAudioCleanup(const std::filesystem::path& root) {
    const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();
    AudioCleanupJobs::Dependencies dependencies{
        .list = parts_.audioCleanupList,
        .read = parts_.audioCleanupRead,
        .env = parts_.env,
    };
    if (parts_.audioCleanupNeeded) dependencies.audioNeeded = parts_.audioCleanupNeeded;
    audioCleanup_ = AudioCleanupJobs::make(parts_.main, std::move(dependencies));
    AudioCleanupJobs& cleanup = *audioCleanup_;
    cleanup.root = root;
    cleanup.olderThanDays = [defaults = parts_.defaults] {
        return MeetingAudioPreferences(defaults).cleanupAfterDays();
    };
    cleanup.pending = [weak] {
        const auto self = weak.lock();
        return self ? self->audioCleanupPending() : std::set<std::string>{};
    };
    cleanup.waiting = [weak] {
        const auto self = weak.lock();
        return !self || self->audioCleanupWaiting();
    };
    cleanup.onScanned = whileJobsThere(weak, [](AppBackgroundJobs& self) { self.schedule(); });
    cleanup.onDeleted = whileJobsThere(weak, [](AppBackgroundJobs& self, const std::string& sessionID) {
        // Samples owed from this meeting can no longer be taken from its audio.
        try {
            PendingVoiceSamples{self.parts_.defaults}.clear(sessionID);
        } catch (const std::exception&) {
            self.log_.error("Could not forget the voice samples owed from %{public}s: %{public}s",
                            {sessionID, errorDescription(std::current_exception())});
        }
    });
}

void AppBackgroundJobs::armFullPass() {
    std::shared_ptr<TaskTimer> timer = parts_.timer;
    if (!timer && parts_.main->workers() != nullptr) timer = parts_.main->workers()->timer();
    if (!timer) return;
    const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();
    cancelFullPass_ = timer->schedule(timer->now() + fullPassEvery, [weak, main = parts_.main] {
        main->post([weak] {
            const auto self = weak.lock();
            if (!self) return;
            self->armFullPass();
            self->schedule();
        });
    });
}

// ---- The audio clean-up ----

void AppBackgroundJobs::audioCleanupSettingChanged() {
    if (!audioCleanup_) return;
    audioCleanup_->rescan();
    schedule();
}

std::set<std::string> AppBackgroundJobs::audioCleanupPending() const {
    std::set<std::string> pending(deciding_.begin(), deciding_.end());
    if (deep_) {
        for (const auto& item : deep_->queue().items) pending.insert(item.sessionID);
        for (const auto& item : deep_->queue().pending) pending.insert(item.sessionID);
    }
    if (echo_) {
        for (const auto& candidate : echo_->queue()) pending.insert(candidate.sessionID);
    }
    return pending;
}

bool AppBackgroundJobs::audioCleanupWaiting() const {
    if (!summaries_) return true;
    const MeetingSummaryJobs& jobs = *summaries_->jobs;
    return !jobs.launchReady() || jobs.reconciling() > 0;
}

bool AppBackgroundJobs::meetingBusy() const {
    MeetingAppState* const st = state();
    if (!st || !st->controller) return false;
    const MeetingState& meeting = st->controller->state();
    return meeting.is<MeetingState::Starting>() || meeting.is<MeetingState::Active>() ||
           meeting.is<MeetingState::Finishing>();
}

void AppBackgroundJobs::meetingStateChanged() {
    if (!coordinator_) return;
    const bool busy = meetingBusy();
    coordinator_->meetingStateChanged();
    const std::optional<std::string> ended = meetingWasBusy_ && !busy ? followedMeeting_ : std::nullopt;
    if (busy) {
        if (MeetingAppState* const st = state(); st && st->controller) {
            if (std::optional<std::string> sessionID = st->controller->state().sessionID()) {
                followedMeeting_ = std::move(sessionID);
            }
        }
    } else {
        followedMeeting_.reset();
    }
    if (meetingWasBusy_ && !busy) schedule();
    meetingWasBusy_ = busy;
    if (ended) meetingEnded(*ended);
}

void AppBackgroundJobs::schedule() {
    if (coordinator_) coordinator_->schedule(false);
}

void AppBackgroundJobs::settingsChanged() const {
    if (const std::shared_ptr<AurenAppDelegate> app = parts_.app ? parts_.app->lock() : nullptr) app->updateSettings();
}

// ---- Summaries ----

MeetingSummaryJobs::Conditions AppBackgroundJobs::meetingSummaryConditions() const {
    MeetingSummaryJobs::Conditions conditions;
    conditions.enabled = MeetingSummaryAppState::enabled(parts_.defaults);
    conditions.modelAvailable = !(parts_.modelUnavailable && parts_.modelUnavailable());
    conditions.onBattery = parts_.power && parts_.power() == PowerSource::Kind::battery;
    if (deep_) {
        for (const auto& item : deep_->queue().items) conditions.finalTranscriptQueued.insert(item.sessionID);
        for (const auto& item : deep_->queue().pending) conditions.finalTranscriptQueued.insert(item.sessionID);
    }
    conditions.finalTranscriptQueued.insert(deciding_.begin(), deciding_.end());
    return conditions;
}

void AppBackgroundJobs::meetingSummaryReleased(const std::string& sessionID) {
    if (MeetingAppState* const st = state()) {
        if (st->controller) st->controller->uses().endUsing(sessionID);
        ++st->maintenanceEnded[sessionID];
    }
    if (reviews_.refreshReviewTitle) reviews_.refreshReviewTitle(sessionID);
    refreshPane(true);
    if (!summaries_) return;
    const auto waiting = summaries_->reviewAfterRun.find(sessionID);
    if (waiting == summaries_->reviewAfterRun.end()) return;
    const AppReviewRequest request{sessionID, waiting->second.directory, waiting->second.name};
    summaries_->reviewAfterRun.erase(waiting);
    if (reviews_.openReview) reviews_.openReview(request);
}

void AppBackgroundJobs::meetingSummaryReconcileStarted() {
    if (!summaries_) return;
    summaries_->jobs->reconcileStarted();
    if (!coordinator_) return;
    coordinator_->preempt(*summaries_->jobs, "for a reconciliation");
    if (audioCleanup_) coordinator_->preempt(*audioCleanup_, "for a reconciliation");
}

void AppBackgroundJobs::meetingSummaryReconcileEnded() {
    if (!summaries_) return;
    summaries_->jobs->reconcileEnded();
    schedule();
}

void AppBackgroundJobs::summarizeMeetingAgain(const SessionSummary& session) {
    if (!summaries_) return;
    MeetingSummaryJobs& jobs = *summaries_->jobs;
    jobs.removeRequest(session.id);
    std::vector<MeetingSummaryJobs::Request> requests = jobs.requests();
    requests.push_back(MeetingSummaryJobs::Request{.sessionID = session.id, .id = newUUIDString()});
    jobs.setRequests(std::move(requests));
    if (coordinator_) coordinator_->clearDelay(jobs, session.id);
    schedule();
    refreshPane(false);
}

void AppBackgroundJobs::cancelSummary(const std::string& sessionID) {
    if (!summaries_) return;
    summaries_->jobs->removeRequest(sessionID);
    if (coordinator_ && coordinator_->runningSession(*summaries_->jobs) == sessionID) {
        coordinator_->stop(*summaries_->jobs, sessionID);
    }
    refreshPane(false);
}

bool AppBackgroundJobs::summaryRequested(const std::string& sessionID) const {
    if (!summaries_) return false;
    for (const auto& requested : summaries_->jobs->requested()) {
        if (requested == sessionID) return true;
    }
    return false;
}

std::optional<std::string> AppBackgroundJobs::summaryUnavailableReason() const {
    if (parts_.modelUnavailable) {
        if (std::optional<std::string> reason = parts_.modelUnavailable()) return reason;
    }
    return summaries_ ? summaries_->jobs->peopleStoreProblem() : std::nullopt;
}

bool AppBackgroundJobs::reviewWaitsForSummary(const AppReviewRequest& request) {
    MeetingAppState* const st = state();
    if (coordinator_ && summaries_ && coordinator_->runningSession(*summaries_->jobs) == request.sessionID && st &&
        st->controller &&
        st->controller->uses().use(request.sessionID) == std::string(MeetingSummaryJobs::runningTextValue)) {
        summaries_->reviewAfterRun.insert_or_assign(
            request.sessionID, MeetingSummaryAppState::PendingReview{request.directory, request.name});
        const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();
        if (parts_.prompts.summaryWait) {
            parts_.prompts.summaryWait(
                summaryWaitText, quotedJobMeeting(request.name) + " is being summarized. Review opens when it finishes.",
                [weak, sessionID = request.sessionID](bool cancelSummary) {
                    const auto self = weak.lock();
                    if (!cancelSummary || !self || !self->summaries_) return;
                    self->summaries_->jobs->removeRequest(sessionID);
                    if (self->coordinator_) self->coordinator_->stop(*self->summaries_->jobs, sessionID);
                });
        }
        return true;
    }
    const DeepTranscriptionLock::State lock = DeepTranscriptionLock::state(lockFile(), parts_.env.get());
    if (!lock.held || !lock.holder || !lock.holder->isSummary() || lock.holder->sessionID != request.sessionID) {
        return false;
    }
    // The one-meeting view asks again once the list no longer shows the
    // other process's job on the meeting.
    if (MeetingsPane* const pane = parts_.pane ? parts_.pane() : nullptr) {
        if (LiveMeetingView* const live = pane->navigation().live()) live->contentState().requestedReview = false;
    }
    if (parts_.prompts.alert) {
        parts_.prompts.alert(summaryWaitText, quotedJobMeeting(request.name) +
                                                  " is being summarized by another Murmel process. "
                                                  "Open Review when it finishes.");
    }
    return true;
}

void AppBackgroundJobs::toggleMeetingSummaries() {
    const bool on = !MeetingSummaryAppState::enabled(parts_.defaults);
    try {
        parts_.defaults.set(MeetingSummaryAppState::enabledKey, on);
    } catch (const std::exception&) {
        log_.error("Could not store the summaries setting: %{public}s", {errorDescription(std::current_exception())});
    }
    if (on && summaries_) {
        summaries_->jobs->setAttempted({});
        schedule();
    }
    settingsChanged();
}

// ---- Final transcripts ----

bool AppBackgroundJobs::deepEnabled() const { return parts_.defaults.boolean(deepEnabledKey).value_or(false); }

bool AppBackgroundJobs::deepModelInstalled() const {
    const MeetingAppState* const st = state();
    return st && st->deepTranscriptionModel == std::string("installed");
}

DeepTranscriptionJobs::Conditions AppBackgroundJobs::deepConditions() const {
    DeepTranscriptionJobs::Conditions conditions;
    conditions.enabled = deepEnabled();
    conditions.modelInstalled = deepModelInstalled();
    const PowerSource::Kind power = parts_.power ? parts_.power() : PowerSource::Kind::unknown;
    conditions.power = power == PowerSource::Kind::battery ? DeepTranscriptionSchedule::Power::battery
                       : power == PowerSource::Kind::ac    ? DeepTranscriptionSchedule::Power::ac
                                                           : DeepTranscriptionSchedule::Power::unknown;
    return conditions;
}

bool AppBackgroundJobs::reviewWaitsForDeepTranscription(const AppReviewRequest& request) {
    if (coordinator_ && deep_ && coordinator_->runningSession(*deep_) == request.sessionID) {
        reviewAfterDeep_.insert_or_assign(request.sessionID, request);
        if (parts_.prompts.alert) {
            parts_.prompts.alert(deepWaitText, quotedJobMeeting(request.name) +
                                                   " is getting its final transcript. Review opens when it finishes.");
        }
        return true;
    }
    const DeepTranscriptionLock::State lock = DeepTranscriptionLock::state(lockFile(), parts_.env.get());
    if (!lock.held || !lock.holder || !lock.holder->isDeepPass() || lock.holder->sessionID != request.sessionID) {
        return false;
    }
    if (parts_.prompts.alert) {
        parts_.prompts.alert(deepWaitText, quotedJobMeeting(request.name) +
                                               " is getting its final transcript in another Murmel process. "
                                               "Open Review when it finishes.");
    }
    return true;
}

void AppBackgroundJobs::runDeepTranscriptionNow(const SessionSummary& session) {
    if (!deepModelInstalled()) {
        if (parts_.prompts.alert) parts_.prompts.alert(modelMissingText, "");
        return;
    }
    if (!DeepTranscriptionSchedule::isFinished(session.state, session.audioDeleted)) {
        if (parts_.prompts.alert) parts_.prompts.alert(notFinishedText, "");
        return;
    }
    if (!deep_ || !coordinator_) return;
    DeepTranscriptionQueue queue = deep_->queue();
    queue.enqueue(session.id, session.directory.string(), parts_.env.get().wallNow(), true);
    deep_->setQueue(std::move(queue));
    DeepTranscriptionConsidered::add(parts_.defaults, {session.id}, std::nullopt);
    coordinator_->clearDelay(*deep_, session.id);
    schedule();
    jobsChanged();
}

void AppBackgroundJobs::cancelDeepTranscription(const std::string& sessionID) {
    if (!deep_) return;
    DeepTranscriptionQueue queue = deep_->queue();
    queue.remove(sessionID);
    deep_->setQueue(std::move(queue));
    if (coordinator_) coordinator_->cancel(*deep_, sessionID);
    jobsChanged();
}

void AppBackgroundJobs::installDeepTranscriptionModel() {
    MeetingAppState* const st = state();
    if (deepInstall_ || !st || !st->maintenance) return;
    deepDetail_ = startingDownloadText;
    settingsChanged();
    const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();
    try {
        deepInstall_ = st->maintenance->run({"setup", "--whisper"}, [weak](std::int32_t status) {
            const auto self = weak.lock();
            if (!self) return;
            self->deepInstall_.reset();
            self->deepDetail_.reset();
            if (status != 0) {
                self->deepDetail_ = "The download of the deep transcription model ended with code " +
                                    std::to_string(status) + ".";
            }
            if (self->parts_.recheckModels) self->parts_.recheckModels();
            self->settingsChanged();
        });
    } catch (const std::exception&) {
        deepDetail_ = errorDescription(std::current_exception());
        settingsChanged();
    }
}

void AppBackgroundJobs::toggleDeepTranscription() {
    const bool enabled = deepEnabled();
    if (!enabled && !deepModelInstalled()) {
        installDeepTranscriptionModel();
        return;
    }
    try {
        parts_.defaults.set(deepEnabledKey, !enabled);
        if (!enabled) parts_.defaults.set(deepEnabledSinceKey,
                                std::chrono::duration<double>(parts_.env.get().wallNow().time_since_epoch()).count());
    } catch (const std::exception&) {
        log_.error("Could not store the final-transcript setting: %{public}s",
                   {errorDescription(std::current_exception())});
    }
    if (enabled && deep_) {
        DeepTranscriptionQueue queue = deep_->queue();
        queue.removeAutomatic(coordinator_ ? coordinator_->runningSession(*deep_) : std::nullopt);
        deep_->setQueue(std::move(queue));
    }
    if (!enabled) {
        schedule();
        reconcileFinalTranscripts();
    }
    jobsChanged();
    settingsChanged();
}

SettingsHooks::DeepTranscription AppBackgroundJobs::deepTranscriptionSetupState() const {
    SettingsHooks::DeepTranscription shown;
    const MeetingAppState* const st = state();
    shown.model = deepInstall_ ? std::optional<std::string>("downloading")
                               : (st ? st->deepTranscriptionModel : std::nullopt);
    shown.detail = deepDetail_;
    shown.enabled = deepEnabled();
    return shown;
}

// ---- The coordinator's ends ----

void AppBackgroundJobs::backgroundJobReleased(const BackgroundJobCoordinator::Kind& kind, const std::string& sessionID,
                                              const std::optional<ReviewMaintenance::Hold>& hold) {
    if (summaries_ && kind.get() == summaries_->jobs.get()) {
        // Its own release ends the use and refreshes the list.
        meetingSummaryReleased(sessionID);
        return;
    }
    if (hold && reviews_.maintenanceFinished) {
        reviews_.maintenanceFinished(sessionID, hold);
    } else if (MeetingAppState* const st = state()) {
        if (st->controller) st->controller->uses().endUsing(sessionID);
        ++st->maintenanceEnded[sessionID];
    }
    refreshPane(false);
}

void AppBackgroundJobs::jobsChanged() {
    awaitLock();
    MeetingsPane* const pane = parts_.pane ? parts_.pane() : nullptr;
    if (pane == nullptr || !coordinator_) return;
    // A job marks its meeting in use with its running text ("Deleting old
    // audio…" for the clean-up): the list shows what the meetings in use are
    // doing.
    if (MeetingAppState* const st = state(); st && st->controller) {
        std::map<std::string, std::string> inUse = st->controller->uses().sessionsInUse();
        if (inUse != pane->work().running) pane->setRunning(std::move(inUse));
    }
    if (summaries_) pane->updateSummarizing(coordinator_->runningSession(*summaries_->jobs));
    if (deep_) {
        const std::optional<std::string> running = coordinator_->runningSession(*deep_);
        const DeepTranscriptionSchedule::ListFacts facts{
            .running = running,
            .power = deepConditions().power,
            .otherPassRunning = coordinator_->lock().isDeepPass(),
        };
        std::map<std::string, std::string> states;
        std::set<std::string> automatic;
        const DeepTranscriptionQueue& queue = deep_->queue();
        for (const auto* items : {&queue.items, &queue.pending}) {
            for (const auto& item : *items) {
                if (auto text = DeepTranscriptionSchedule::stateText(item.sessionID, queue, facts)) {
                    states.insert_or_assign(item.sessionID, std::move(*text));
                }
                if (!item.runNow && items == &queue.items) automatic.insert(item.sessionID);
            }
        }
        pane->updateDeepStates(std::move(states), running, std::move(automatic));
    }
    if (echo_) {
        std::map<std::string, std::string> states;
        if (const auto running = coordinator_->runningSession(*echo_)) {
            states.emplace(*running, EchoCatchUpSchedule::runningText);
        }
        pane->updateEchoStates(std::move(states), echo_->problems());
    }
}

void AppBackgroundJobs::refreshPane(bool summaryReleased) {
    MeetingsPane* const pane = parts_.pane ? parts_.pane() : nullptr;
    if (pane == nullptr) return;
    if (summaryReleased && pane->work().summarizing) {
        // Cleared whichever meeting it names: the job in hand has let go.
        pane->updateSummarizing(std::nullopt);
        pane->readAgainWhileWorking();
        const std::vector<std::string> selected = pane->selectedSessionIDs();
        pane->reloadRows(std::set<std::string>(selected.begin(), selected.end()), false);
    }
    pane->refresh();
}

}  // namespace auren
