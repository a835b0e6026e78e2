/*
 * Ties the background jobs on meetings to the rest of the app. Installing it hangs its functions
 * on the app's hooks; when the meetings are set up, it makes the deep transcription, echo, summary
 * and audio clean-up jobs and one coordinator to run them. Meeting ends, closed reviews, finished
 * scans and timed wakes ask the coordinator for a new pass, and it reports back through its
 * environment: a release lets a meeting go, a change updates the pane. `coordinator_` marks the
 * set-up as done, and a pass asked for before that is dropped. Most callbacks hold this object
 * weakly.
 */
#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include "AurenAppModel/BackgroundJobs/DeepTranscriptionConsidered.hpp"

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
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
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
#include "AurenMeeting/Workspace/BackgroundJobs/DeepTranscriptionCandidates.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "AurenMeeting/Workspace/Jobs/EchoCatchUpSchedule.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"
#include "AurenMeeting/Workspace/Review/Voices/PendingVoiceSamples.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

namespace {

// Calls `member` on the side while it is there.
template <class Function>
auto whileJobsThere(std::weak_ptr<AppBackgroundJobs> weak, Function member) {
    // For callbacks without a result, as a call after the object is gone does nothing; those that
    // must answer lock the pointer themselves and name their fallback. `self` keeps the object
    // alive until the member returns, even if the call drops its last other owner.
    return [weak = std::move(weak), member = std::move(member)](auto&&... arguments) {
        if (const std::shared_ptr<AppBackgroundJobs> self = weak.lock()) {
            member(*self, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

}  // namespace

// ---- Making and installing ----

std::shared_ptr<AppBackgroundJobs> AppBackgroundJobs::make(AppBackgroundJobParts parts) {
    return std::make_shared<AppBackgroundJobs>(Private{}, std::move(parts));
}

AppBackgroundJobs::~AppBackgroundJobs() = default;

std::shared_ptr<AppBackgroundJobs> AppBackgroundJobs::install(AppHooks& hooks, AppBackgroundJobParts parts) {
    if (!parts.recheckModels) parts.recheckModels = hooks.settings.refreshSpeakerModels;
    const std::shared_ptr<AppBackgroundJobs> side = make(std::move(parts));
    const std::weak_ptr<AppBackgroundJobs> weak = side;
    SettingsHooks& settings = hooks.settings;
    // Needs the defaults alone, so it answers before the set-up and after the object is gone.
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
    // The handler already there is moved into the new one and runs first, so several owners can
    // share a hook; the same is done for the two hooks below. A widget that is no MeetingsPane is
    // passed over.
    settings.meetingsPaneMade = [weak, earlier = std::move(settings.meetingsPaneMade)](QWidget* widget) {
        if (earlier) earlier(widget);
        const auto self = weak.lock();
        if (auto* const pane = dynamic_cast<MeetingsPane*>(widget); self && pane) self->bindPane(*pane);
    };
    hooks.meetingStateChanged = [weak, earlier = std::move(hooks.meetingStateChanged)] {
        if (earlier) earlier();
        if (const auto self = weak.lock()) self->meetingStateChanged();
    };
    // Unlike the other hooks set here, this one holds the object strongly: it lives at least as
    // long as the hook does, even when the caller lets the returned pointer go.
    hooks.setUpMeetings = [side, earlier = std::move(hooks.setUpMeetings)] {
        if (earlier) earlier();
        side->setUpBackgroundJobs();
    };
    return side;
}

void AppBackgroundJobs::bindReviews(AppReviewsParts& reviews) {
    // With the object gone, the two questions answer no and the hold is none, so a review is not
    // told to wait for jobs that nobody runs.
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
    // A review that closed lets its meeting go: the jobs look again (after
    // the close, on the main executor).
    reviews.refreshList = [weak, main = parts_.main, earlier = std::move(reviews.refreshList)] {
        if (earlier) earlier();
        main->post([weak] {
            if (const auto self = weak.lock()) self->schedule();
        });
    };
}

// Replaces the pane's handlers outright, with no chaining to earlier ones as in install. It is
// called with a pane through the meetingsPaneMade hook.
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
    // The pointer is borrowed from the delegate and the lock ends on return, so callers fetch it
    // afresh in each call and keep it in no member. Null means that there is no app.
    const std::shared_ptr<AurenAppDelegate> app = parts_.app ? parts_.app->lock() : nullptr;
    return app ? &app->meetings() : nullptr;
}

// ---- Set-up ----

void AppBackgroundJobs::setUpBackgroundJobs() {
    MeetingAppState* const st = state();
    // Runs once: a second call finds the coordinator. When the app, the controller or the commands
    // are not there yet, nothing has been made, so a later call can still do the whole set-up.
    if (coordinator_ || !st || !st->controller || !st->commands) return;
    const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();

    summaries_ = std::make_unique<MeetingSummaryAppState>(parts_.main, parts_.defaults, parts_.summaryScanner,
                                                          parts_.env.get());
    MeetingSummaryJobs& jobs = *summaries_->jobs;
    jobs.root = st->controller->root();
    // Passed as a function, so that the state is taken when the jobs ask and not fixed at set-up;
    // with the object gone they get default conditions.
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

    // The queue starts from what is stored in the defaults; from then on the jobs hold it and pass
    // it to `save` to be written back.
    deep_ = std::make_shared<DeepTranscriptionJobs>(DeepTranscriptionJobs::Setup{
        .queue = DeepTranscriptionQueue::stored(parts_.defaults),
        .save =
            [defaults = parts_.defaults](const DeepTranscriptionQueue& queue) {
                // A failed write is logged and goes no further, so the exception does not reach
                // the jobs that asked for the save.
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
        // Opens the review that waited for this pass. The request is copied and its entry erased
        // before the opening: `waiting` must not be used after the erase, and whatever the opening
        // sets off no longer finds the request, so it opens once. The report is asked for its
        // session alone, not for how the pass went.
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
                // Joins the meetings marked in use with those open in a review: uses of a and b
                // with reviews of b and c give {a, b, c}. The running texts of the uses are
                // dropped.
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
                // False with the app or the controller gone: no use can be noted then, so the
                // meeting must not count as claimed.
                return now && now->controller && now->controller->uses().beginUsing(sessionID, operation);
            },
        .lockState =
            [weak] {
                const auto self = weak.lock();
                return self ? DeepTranscriptionLock::state(self->parts_.lockFile(), self->parts_.env.get())
                            : DeepTranscriptionLock::State::free();
            },
        .released =
            [weak](const BackgroundJobCoordinator::Kind& kind, const std::string& sessionID,
                   const std::optional<ReviewMaintenance::Hold>& hold) {
                if (const auto self = weak.lock()) self->backgroundJobReleased(kind, sessionID, hold);
            },
        .changed = whileJobsThere(weak,
                                  [](AppBackgroundJobs& self) {
                                      // Once the calls of this pass are over (an end
                                      // passes again right after it is told).
                                      if (!self.behindCatchUp_.empty()) {
                                          self.parts_.main->post([weak = self.weak_from_this()] {
                                              const auto side = weak.lock();
                                              if (!side || !side->coordinator_ || !side->deep_ || !side->echo_) return;
                                              const std::vector<AppReviewRequest> opening = side->behindCatchUp_.settle(
                                                  AppReviewsBehindCatchUp::jobs(*side->coordinator_, *side->deep_,
                                                                                *side->echo_, side->deepConditions()),
                                                  side->reviewAfterDeep_);
                                              if (!side->reviews_.openReview) return;
                                              // `opening` is a list of its own, so a review that
                                              // opens may change `behindCatchUp_` without
                                              // disturbing this loop.
                                              for (const AppReviewRequest& request : opening) {
                                                  side->reviews_.openReview(request);
                                              }
                                          });
                                      }
                                      self.jobsChanged();
                                  }),
        .env = parts_.env,
    };
    coordinator_ = BackgroundJobCoordinator::make(parts_.main, st->commands,
                                                  {deep_, echo_, summaries_->jobs, audioCleanup_},
                                                  std::move(environment));
    // Started after the coordinator is there: a scan that ended earlier would find none, and its
    // call to schedule would be lost.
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
    // A meeting no longer in use may be one a job waits for: the jobs look
    // again once the call that let it go is over.
    if (st->sessionsInUseChanged) {
        *st->sessionsInUseChanged = [weak, main = parts_.main, earlier = std::move(*st->sessionsInUseChanged)] {
            if (earlier) earlier();
            main->post([weak] {
                if (const auto self = weak.lock()) self->schedule();
            });
        };
    }
    std::shared_ptr<TaskTimer> timer = parts_.timer;
    if (!timer && parts_.main->workers() != nullptr) timer = parts_.main->workers()->timer();
    wakes_ = AppBackgroundJobWakes::make(parts_.main, timer, whileJobsThere(weak, [](AppBackgroundJobs& self) {
                                             self.schedule();
                                         }));
    reconcileDeepTranscription();
    wakes_->passEvery(fullPassEvery);
    // The meetings other processes make in the sessions folder.
    AppMeetingArrivalsParts arrivalParts{
        .main = parts_.main,
        .timer = timer,
        .root = st->controller->root(),
        .read = parts_.meetingRows,
        .watchFolder = parts_.watchFolder,
        .arrived =
            [weak](const std::string& sessionID) {
                // The meeting the app records is decided on at its end.
                const auto self = weak.lock();
                if (self && self->followedMeeting_ != sessionID) self->meetingEnded(sessionID);
            },
        // The list shows the meetings other processes make as they come.
        .changed = whileJobsThere(weak, [](AppBackgroundJobs& self) { self.refreshPane(false); }),
        .env = parts_.env,
    };
    // A reader given in the parts takes precedence; otherwise the rows are read from the sessions
    // folder. The lambda holds `env` itself, as it outlives this method.
    if (!arrivalParts.read) {
        arrivalParts.read = [env = parts_.env](const std::filesystem::path& root,
                                               const std::optional<std::set<std::string>>& only, Date now) {
            return DeepTranscriptionCandidates::rows(root, only, now, env.get());
        };
    }
    arrivals_ = AppMeetingArrivals::make(std::move(arrivalParts));
    arrivals_->start();
}

// Makes the audio clean-up job and ties it to the settings and the other jobs. Its questions (how
// old, which meetings are still pending, whether to wait) are functions, so they are answered from
// the state at the time of asking, not from that at set-up.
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
    // Read from the defaults at each call, so a new age limit counts at the next question without
    // making the job again.
    cleanup.olderThanDays = [defaults = parts_.defaults] {
        return MeetingAudioPreferences(defaults).cleanupAfterDays();
    };
    cleanup.pending = [weak] {
        const auto self = weak.lock();
        return self ? self->audioCleanupPending() : std::set<std::string>{};
    };
    cleanup.waiting = [weak] {
        const auto self = weak.lock();
        // With the object gone the answer is to wait: `pending` is then empty and can no longer
        // name the meetings other jobs still need.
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

// ---- The audio clean-up ----

void AppBackgroundJobs::audioCleanupSettingChanged() {
    // Before the set-up there is nothing to scan again, and the job made later reads the setting
    // itself.
    if (!audioCleanup_) return;
    audioCleanup_->rescan();
    schedule();
}

std::set<std::string> AppBackgroundJobs::audioCleanupPending() const {
    // Gathers the meetings other work still has to do with: those being decided on, both lists of
    // the deep queue, and the echo queue. A meeting named in several counts once: deciding {a},
    // queue {a, b} and echo {c} give {a, b, c}. A kind of job not made yet adds nothing.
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
    // True without the summaries, before they are ready after launch, or while at least one
    // reconciling is under way; the clean-up gets its turn when none of the three holds.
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
    // Works on the edge from busy to not busy, seen by comparing with `meetingWasBusy_`. Example:
    // a meeting starts without an id, so nothing is followed; it becomes active as "m1", which is
    // then followed; at its end `ended` takes "m1" and meetingEnded is told. The next change finds
    // `meetingWasBusy_` false and tells nothing.
    const bool busy = meetingBusy();
    coordinator_->meetingStateChanged();
    // Taken before `followedMeeting_` is cleared below, as the id is still needed after that.
    const std::optional<std::string> ended = meetingWasBusy_ && !busy ? followedMeeting_ : std::nullopt;
    if (busy) {
        if (MeetingAppState* const st = state(); st && st->controller) {
            // A busy state without an id leaves the one already followed in place.
            if (std::optional<std::string> sessionID = st->controller->state().sessionID()) {
                followedMeeting_ = std::move(sessionID);
            }
        }
    } else {
        followedMeeting_.reset();
    }
    if (meetingWasBusy_ && !busy) schedule();
    // Brought up to date before meetingEnded, so that a state change set off from there is not
    // taken for the same end again.
    meetingWasBusy_ = busy;
    if (ended) meetingEnded(*ended);
}

void AppBackgroundJobs::schedule() {
    // False asks for a full pass, not one for catch-ups alone. Before the set-up the call is
    // dropped.
    if (coordinator_) coordinator_->schedule(false);
}

void AppBackgroundJobs::settingsChanged() const {
    if (const std::shared_ptr<AurenAppDelegate> app = parts_.app ? parts_.app->lock() : nullptr) app->updateSettings();
}

// ---- The coordinator's ends ----

void AppBackgroundJobs::backgroundJobReleased(const BackgroundJobCoordinator::Kind& kind, const std::string& sessionID,
                                              const std::optional<ReviewMaintenance::Hold>& hold) {
    // Jobs are told apart by identity: the kind is the very object made in the set-up.
    if (summaries_ && kind.get() == summaries_->jobs.get()) {
        // Its own release ends the use and refreshes the list.
        meetingSummaryReleased(sessionID);
        return;
    }
    // A hold passes the meeting on to its review, so its use is not ended here. Without a hold, or
    // with no review handler to take it, the use must end here or the meeting would stay marked as
    // in use.
    if (hold && reviews_.maintenanceFinished) {
        reviews_.maintenanceFinished(sessionID, hold);
    } else if (MeetingAppState* const st = state()) {
        if (st->controller) st->controller->uses().endUsing(sessionID);
        ++st->maintenanceEnded[sessionID];
    }
    refreshPane(false);
}

void AppBackgroundJobs::jobsChanged() {
    // Comes before the pane is looked for, since the wakes are needed with no pane open. Both
    // depend on no job running here: while one runs, the lock is not reported as held and no retry
    // time is given, as the coordinator tells of a change again later.
    if (wakes_ && coordinator_) {
        const bool idle = !coordinator_->isRunning();
        wakes_->lockHeld(idle && coordinator_->lock().held, lockLookEvery);
        wakes_->retryAt(idle ? coordinator_->nextRetry() : std::nullopt, parts_.env.get().wallNow());
    }
    MeetingsPane* const pane = parts_.pane ? parts_.pane() : nullptr;
    if (pane == nullptr || !coordinator_) return;
    // A job marks its meeting in use with its running text ("Deleting old
    // audio…" for the clean-up): the list shows what the meetings in use are
    // doing.
    if (MeetingAppState* const st = state(); st && st->controller) {
        std::map<std::string, std::string> inUse = st->controller->uses().sessionsInUse();
        // Compared first, so the pane is given new marks only when something differs from those it
        // has.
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
        // Goes through both lists but marks as automatic just what stands in `items` without
        // `runNow`. With items m1 (run now) and m2, and pending m3, `automatic` is {m2}; all three
        // get a text if stateText gives one. A meeting in both lists keeps the text made last.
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
        // At most one entry, as the coordinator names one running echo session. With none, the
        // empty map still goes to the pane, so that an earlier text does not linger.
        if (const auto running = coordinator_->runningSession(*echo_)) {
            states.emplace(*running, EchoCatchUpSchedule::runningText);
        }
        pane->updateEchoStates(std::move(states), echo_->problems());
    }
}

void AppBackgroundJobs::refreshPane(bool summaryReleased) {
    MeetingsPane* const pane = parts_.pane ? parts_.pane() : nullptr;
    if (pane == nullptr) return;
    // Both conditions are needed: a release that finds no summary marked in the pane gets just the
    // plain refresh at the end.
    if (summaryReleased && pane->work().summarizing) {
        // Cleared whichever meeting it names: the job in hand has let go.
        pane->updateSummarizing(std::nullopt);
        pane->readAgainWhileWorking();
        // The rows of the selected meetings are loaded again by id, ahead of the refresh that both
        // cases share.
        const std::vector<std::string> selected = pane->selectedSessionIDs();
        pane->reloadRows(std::set<std::string>(selected.begin(), selected.end()), false);
    }
    pane->refresh();
}

}  // namespace auren
