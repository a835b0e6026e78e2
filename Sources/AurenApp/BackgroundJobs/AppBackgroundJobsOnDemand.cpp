/*
 * Carries out what the user asks of meeting summaries and final transcripts, and keeps a meeting's
 * review closed while a job works on that meeting. A request or toggle changes the job kind's
 * stored requests, its queue or the defaults, and is then followed by a pass through the
 * coordinator where new work may start. The conditions are computed afresh from the defaults, the
 * power source and the queue whenever they are asked for. A review blocked by this app's own job
 * is parked in a map or in the catch-up list and opened later. One blocked by another process,
 * seen through the machine-wide lock file, is only refused with a message.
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

// The quoted, one-line and shortened form of a meeting's name.
std::string quotedJobMeeting(const std::string& name) {
    return "\u201c" + MeetingTitleQuote::shortened(name) + "\u201d";
}

}  // namespace

// ---- Summaries ----

MeetingSummaryJobs::Conditions AppBackgroundJobs::meetingSummaryConditions() const {
    // Missing closures lean towards running: without `modelUnavailable` the model counts as
    // available, and without `power` the computer counts as not on battery.
    MeetingSummaryJobs::Conditions conditions;
    conditions.enabled = MeetingSummaryAppState::enabled(parts_.defaults);
    conditions.modelAvailable = !(parts_.modelUnavailable && parts_.modelUnavailable());
    conditions.onBattery = parts_.power && parts_.power() == PowerSource::Kind::battery;
    // A meeting counts as awaiting its final transcript from the decision until it leaves the
    // queue. With A in `items`, B in `pending` and C in `deciding_`, the set is {A, B, C}; leaving
    // out `deciding_` would let C be summarized from a transcript that may yet be replaced.
    if (deep_) {
        for (const auto& item : deep_->queue().items) conditions.finalTranscriptQueued.insert(item.sessionID);
        for (const auto& item : deep_->queue().pending) conditions.finalTranscriptQueued.insert(item.sessionID);
    }
    conditions.finalTranscriptQueued.insert(deciding_.begin(), deciding_.end());
    return conditions;
}

// Ends the meeting's use, refreshes what shows it, then opens the review that
// `reviewWaitsForSummary` parked, if there is one. The use has to end first, because the review
// opened at the end concerns the same meeting.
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
    // The request is built before the erase, which invalidates `waiting`. The entry is gone before
    // the review opens, so if opening it leads back to a wait, the newly parked request is not
    // lost.
    const AppReviewRequest request{sessionID, waiting->second.directory, waiting->second.name};
    summaries_->reviewAfterRun.erase(waiting);
    if (reviews_.openReview) reviews_.openReview(request);
}

// The hold is set before the running jobs are preempted, so a look for the next job finds it
// already in place. The audio clean-up is preempted as well, since it too must not run during a
// reconciliation.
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
    // Work held back during the reconciliation is looked for now; otherwise it would wait for some
    // other event or the hourly pass.
    schedule();
}

// Replaces an earlier request for the same meeting instead of adding a second one. With requests
// for A and B, asking again for A leaves B, then A under a new id.
void AppBackgroundJobs::summarizeMeetingAgain(const SessionSummary& session) {
    if (!summaries_) return;
    MeetingSummaryJobs& jobs = *summaries_->jobs;
    jobs.removeRequest(session.id);
    std::vector<MeetingSummaryJobs::Request> requests = jobs.requests();
    requests.push_back(MeetingSummaryJobs::Request{.sessionID = session.id, .id = newUUIDString()});
    jobs.setRequests(std::move(requests));
    // A delay left on this meeting is lifted before the pass is scheduled, or the pass could skip
    // the meeting the user just asked for.
    if (coordinator_) coordinator_->clearDelay(jobs, session.id);
    schedule();
    refreshPane(false);
}

void AppBackgroundJobs::cancelSummary(const std::string& sessionID) {
    if (!summaries_) return;
    summaries_->jobs->removeRequest(sessionID);
    // The job is stopped only when it is working on this very meeting; a summary running for
    // another one goes on. With no job running the session is empty and equals no id.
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

// The model's reason comes before a problem with the people store, so only one is shown at a time.
// None means neither was found.
std::optional<std::string> AppBackgroundJobs::summaryUnavailableReason() const {
    if (parts_.modelUnavailable) {
        if (std::optional<std::string> reason = parts_.modelUnavailable()) return reason;
    }
    return summaries_ ? summaries_->jobs->peopleStoreProblem() : std::nullopt;
}

// Returns true when the review must not open now. A summary run by this app parks the request for
// `meetingSummaryReleased`; one run by another process parks nothing, so the user has to ask
// again.
bool AppBackgroundJobs::reviewWaitsForSummary(const AppReviewRequest& request) {
    MeetingAppState* const st = state();
    // Both the coordinator and the meeting's recorded use must name the summary. If either
    // disagrees, the lock file decides below.
    if (coordinator_ && summaries_ && coordinator_->runningSession(*summaries_->jobs) == request.sessionID && st &&
        st->controller &&
        st->controller->uses().use(request.sessionID) == std::string(MeetingSummaryJobs::runningTextValue)) {
        // One review is kept per meeting, and a later request replaces the earlier one. It is
        // parked before the box opens, so it is in place whatever the user answers and whenever
        // the job ends.
        summaries_->reviewAfterRun.insert_or_assign(
            request.sessionID, MeetingSummaryAppState::PendingReview{request.directory, request.name});
        const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();
        if (parts_.prompts.summaryWait) {
            parts_.prompts.summaryWait(
                summaryWaitText, quotedJobMeeting(request.name) + " is being summarized. Review opens when it finishes.",
                [weak, sessionID = request.sessionID](bool cancelSummary) {
                    // The box may be answered much later, so the owner and its summaries are
                    // looked up again. Cancelling leaves the parked review alone: it still opens
                    // once the meeting is released.
                    const auto self = weak.lock();
                    if (!cancelSummary || !self || !self->summaries_) return;
                    self->summaries_->jobs->removeRequest(sessionID);
                    if (self->coordinator_) self->coordinator_->stop(*self->summaries_->jobs, sessionID);
                });
        }
        return true;
    }
    const DeepTranscriptionLock::State lock = DeepTranscriptionLock::state(parts_.lockFile(), parts_.env.get());
    // Only a held lock with a known holder that is summarizing this same meeting blocks the
    // review. A summary of another meeting, or another sort of job, does not.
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
    // Switching on clears the record of attempted meetings, so that earlier attempts do not keep
    // them out, and looks for work at once. Switching off needs no pass here, as
    // `meetingSummaryConditions` reads the setting anew.
    if (on && summaries_) {
        summaries_->jobs->setAttempted({});
        schedule();
    }
    settingsChanged();
}

// ---- Final transcripts ----

bool AppBackgroundJobs::deepEnabled() const { return parts_.defaults.boolean(deepEnabledKey).value_or(false); }

// Without a meeting state, or while the model's state has not been determined, the model counts as
// not installed.
bool AppBackgroundJobs::deepModelInstalled() const {
    const MeetingAppState* const st = state();
    return st && st->deepTranscriptionModel == std::string("installed");
}

DeepTranscriptionJobs::Conditions AppBackgroundJobs::deepConditions() const {
    DeepTranscriptionJobs::Conditions conditions;
    conditions.enabled = deepEnabled();
    conditions.modelInstalled = deepModelInstalled();
    // A missing power closure gives `unknown`, not `ac`, so the schedule can tell "plugged in"
    // from "cannot say".
    const PowerSource::Kind power = parts_.power ? parts_.power() : PowerSource::Kind::unknown;
    conditions.power = power == PowerSource::Kind::battery ? DeepTranscriptionSchedule::Power::battery
                       : power == PowerSource::Kind::ac    ? DeepTranscriptionSchedule::Power::ac
                                                           : DeepTranscriptionSchedule::Power::unknown;
    return conditions;
}

// Returns true when the review must not open now, trying the cases in order: the decision is still
// open, the pass runs or comes next in this app, or another process runs it. The first two
// remember the request; the last does not.
bool AppBackgroundJobs::reviewWaitsForDeepTranscription(const AppReviewRequest& request) {
    // The meeting that is ending, or whose final transcript is being decided
    // on: the review waits, without a word, for the decision (its pass, once
    // started, leaves the meeting alone only after its end).
    if (deciding_.contains(request.sessionID) || (meetingWasBusy_ && followedMeeting_ == request.sessionID)) {
        reviewAfterDecision_.insert_or_assign(request.sessionID, request);
        return true;
    }
    // Its pass runs, or comes next once the echo catch-up that goes first is
    // over: the review opens when the pass ends.
    const bool passRunning = coordinator_ && deep_ && coordinator_->runningSession(*deep_) == request.sessionID;
    // `passNext` is worked out only when the pass is not already running, so a request lands in
    // exactly one of `reviewAfterDeep_` and `behindCatchUp_`.
    const bool passNext = !passRunning && coordinator_ && deep_ && echo_ &&
                          AppReviewsBehindCatchUp::waits(request.sessionID,
                                                         AppReviewsBehindCatchUp::jobs(*coordinator_, *deep_, *echo_,
                                                                                       deepConditions()));
    if (passRunning || passNext) {
        if (passRunning) {
            reviewAfterDeep_.insert_or_assign(request.sessionID, request);
        } else {
            behindCatchUp_.add(request);
        }
        // The one-meeting view of the meeting that ended asks by itself (it
        // does not ask while a pass runs): its review waits without a word,
        // as it does for a pass that started at once.
        MeetingsPane* const pane = parts_.pane ? parts_.pane() : nullptr;
        const LiveMeetingView* const live = pane != nullptr ? pane->navigation().live() : nullptr;
        // Silence applies only to a pass still waiting behind the catch-up. If the pass is already
        // running, the message appears even when the one-meeting view shows this meeting.
        const bool askedByItsView = passNext && live != nullptr && live->sessionID() == request.sessionID;
        if (parts_.prompts.alert && !askedByItsView) {
            parts_.prompts.alert(deepWaitText, quotedJobMeeting(request.name) +
                                                   " is getting its final transcript. Review opens when it finishes.");
        }
        return true;
    }
    const DeepTranscriptionLock::State lock = DeepTranscriptionLock::state(parts_.lockFile(), parts_.env.get());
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

// The checks run from what the user can act on to what is merely not set up: a missing model and
// an unfinished meeting each give a message, while missing jobs return quietly. Whether final
// transcripts are switched on is not asked here.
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
    // The queue is changed as a copy and handed back through `setQueue`, the same way as when
    // cancelling or switching off; changing the copy alone would have no effect.
    DeepTranscriptionQueue queue = deep_->queue();
    queue.enqueue(session.id, session.directory.string(), parts_.env.get().wallNow(), true);
    deep_->setQueue(std::move(queue));
    // The meeting is also recorded as queued once, so that a later reconciliation does not take it
    // for one never considered.
    DeepTranscriptionConsidered::add(parts_.defaults, {session.id}, std::nullopt);
    coordinator_->clearDelay(*deep_, session.id);
    schedule();
    jobsChanged();
}

void AppBackgroundJobs::cancelDeepTranscription(const std::string& sessionID) {
    if (!deep_) return;
    DeepTranscriptionQueue queue = deep_->queue();
    // The entry leaves the queue before the job is cancelled, so a look for work that follows the
    // cancel does not find the meeting still queued.
    queue.remove(sessionID);
    deep_->setQueue(std::move(queue));
    if (coordinator_) coordinator_->cancel(*deep_, sessionID);
    jobsChanged();
}

void AppBackgroundJobs::installDeepTranscriptionModel() {
    MeetingAppState* const st = state();
    // `deepInstall_` doubles as the mark of a download in progress, so a second click does not
    // start another.
    if (deepInstall_ || !st || !st->maintenance) return;
    // The text is set and shown before the command starts, so Settings reacts at once; the end of
    // the command or a failed start replaces or clears it.
    deepDetail_ = startingDownloadText;
    settingsChanged();
    const std::weak_ptr<AppBackgroundJobs> weak = weak_from_this();
    try {
        deepInstall_ = st->maintenance->run({"setup", "--whisper"}, [weak](std::int32_t status) {
            const auto self = weak.lock();
            if (!self) return;
            // The mark is cleared before the settings are refreshed, or they would go on showing
            // "downloading". Status 0 leaves no detail, while status 3 leaves "… ended with code
            // 3."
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
        // When the command cannot start, `deepInstall_` stays empty, so the user can try again,
        // and the error becomes the detail shown.
        deepDetail_ = errorDescription(std::current_exception());
        settingsChanged();
    }
}

void AppBackgroundJobs::toggleDeepTranscription() {
    // `enabled` is the setting before the click, so `!enabled` below means "being switched on".
    const bool enabled = deepEnabled();
    // Without the model the click starts its download and leaves the setting off.
    if (!enabled && !deepModelInstalled()) {
        installDeepTranscriptionModel();
        return;
    }
    try {
        parts_.defaults.set(deepEnabledKey, !enabled);
        // The moment of switching on is stored as fractional seconds since the clock's epoch, so
        // 1500 ms becomes 1.5. Switching off leaves the old value in place.
        if (!enabled) parts_.defaults.set(deepEnabledSinceKey,
                                std::chrono::duration<double>(parts_.env.get().wallNow().time_since_epoch()).count());
    } catch (const std::exception&) {
        log_.error("Could not store the final-transcript setting: %{public}s",
                   {errorDescription(std::current_exception())});
    }
    if (enabled && deep_) {
        DeepTranscriptionQueue queue = deep_->queue();
        // Switching off withdraws the entries queued automatically, while meetings the user asked
        // for stay. The running session is passed along so the queue can take the pass in hand
        // into account.
        queue.removeAutomatic(coordinator_ ? coordinator_->runningSession(*deep_) : std::nullopt);
        deep_->setQueue(std::move(queue));
    }
    if (!enabled) {
        schedule();
        // Older meetings are reconciled without holding summaries back, unlike at launch.
        reconcileFinalTranscripts();
    }
    jobsChanged();
    settingsChanged();
}

SettingsHooks::DeepTranscription AppBackgroundJobs::deepTranscriptionSetupState() const {
    SettingsHooks::DeepTranscription shown;
    const MeetingAppState* const st = state();
    // A running download takes precedence over the last checked state, which would still describe
    // the model as it was before.
    shown.model = deepInstall_ ? std::optional<std::string>("downloading")
                               : (st ? st->deepTranscriptionModel : std::nullopt);
    shown.detail = deepDetail_;
    shown.enabled = deepEnabled();
    return shown;
}

}  // namespace auren
