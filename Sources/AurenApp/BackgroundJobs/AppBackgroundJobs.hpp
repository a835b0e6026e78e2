#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AurenAppModel/BackgroundJobs/AppBackgroundJobWakes.hpp"
#include "AurenAppModel/BackgroundJobs/AppMeetingArrivals.hpp"
#include "AurenAppModel/BackgroundJobs/DeepTranscriptionConsidered.hpp"
#include "AurenAppModel/BackgroundJobs/MeetingSummaryAppState.hpp"
#include "AurenApp/BackgroundJobs/AppReviewsBehindCatchUp.hpp"
#include "AurenApp/Review/OpenReviews/AppReviews.hpp"
#include "AurenAudio/Power/PowerSource.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/AudioCleanupJobs.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/DeepTranscriptionJobs.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/EchoCatchUpJobs.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionSchedule.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class AurenAppDelegate;
class MeetingsPane;
struct AppHooks;
struct AppParts;
struct MeetingAppState;
struct SessionSummary;

// The questions and messages of the background jobs, each an
// application-modal box opened without blocking, its texts plain.
struct AppBackgroundJobPrompts {
    // A message with its informative text and one OK button.
    std::function<void(const std::string& message, const std::string& informative)> alert;
    // The wait for a meeting's summary: "OK", then "Cancel Summary";
    // `answered` gets true for "Cancel Summary" (and nothing when the box
    // is closed otherwise).
    std::function<void(const std::string& message, const std::string& informative,
                       std::function<void(bool cancelSummary)> answered)>
        summaryWait;

    static AppBackgroundJobPrompts live();
};

// What the opened reviews are reached through; each closure answers as if
// no review were open while empty.
struct AppBackgroundJobReviews {
    std::function<void(const AppReviewRequest&)> openReview{};
    std::function<void(const std::string& sessionID, const std::optional<ReviewMaintenance::Hold>& hold)>
        maintenanceFinished{};
    std::function<void(const std::string& sessionID)> refreshReviewTitle{};
    std::function<std::set<std::string>()> sessionsUnderReview{};

    // The closures of `reviews`, held weakly.
    static AppBackgroundJobReviews of(const std::shared_ptr<AppReviews>& reviews);
};

// What the background jobs work through; `live` gives the app's own.
struct AppBackgroundJobParts {
    // The delegate, once `bind` names it.
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app;
    std::shared_ptr<Executor> main;
    UserDefaults defaults;
    // Holds "deep-transcription.lock", the machine-wide job lock.
    std::filesystem::path supportFolder;
    std::reference_wrapper<const SystemEnv> env;
    // The computer's power source now.
    std::function<PowerSource::Kind()> power;
    // Why the local model cannot write summaries; none when it can.
    std::function<std::optional<std::string>()> modelUnavailable;
    AppBackgroundJobPrompts prompts;
    // The Meetings pane once the main window made it.
    std::function<MeetingsPane*()> pane;
    // Checks the tool's models again (the final-transcript model's state
    // with them); none: Settings' check of the speaker models.
    std::function<void()> recheckModels{};
    // The summary kind's scan of the sessions folder; none: the kind's own.
    MeetingSummaryJobs::Scanner summaryScanner{};
    // The echo kind's check and find; none: the kind's own.
    EchoCatchUpJobs::NeedsAnalysis echoNeedsAnalysis{};
    std::function<std::vector<EchoCatchUpJobs::Candidate>(const std::filesystem::path& root, Date now)> echoFind{};
    // The audio clean-up's listing of the sessions folder, its reading of
    // one meeting's row and its check of what still needs the audio, each
    // called on a worker thread; none: the kind's own.
    std::function<std::vector<SessionSummary>(const std::filesystem::path& root, Date now)> audioCleanupList{};
    SessionAudioCleanupCommand::RowReader audioCleanupRead{};
    SessionAudioCleanupCommand::AudioCheck audioCleanupNeeded{};
    // What the hourly pass over the jobs waits on; none: the worker pool's
    // timer of `main` (and no hourly pass without one).
    std::shared_ptr<TaskTimer> timer{};
    // The final-transcript candidates of the sessions folder (oldest first)
    // and of one meeting of it, each read on a worker thread; none:
    // DeepTranscriptionCandidates' own.
    std::function<std::vector<DeepTranscriptionSchedule::Candidate>(const std::filesystem::path& root, Date now)>
        deepCandidates{};
    std::function<DeepTranscriptionSchedule::Candidate(const std::filesystem::path& root, const std::string& sessionID,
                                                       Date now)>
        deepCandidate{};
    // The sessions folder's rows for the meetings other processes make,
    // read on a worker thread (all, or those of `only`); none:
    // DeepTranscriptionCandidates::rows.
    std::function<std::vector<SessionSummary>(const std::filesystem::path& root,
                                              const std::optional<std::set<std::string>>& only, Date now)>
        meetingRows{};
    // Watches a folder (the one of the defaults' file: the clean-up's
    // setting may change there, in this process or another; the sessions
    // folder, where other processes make meetings); each change reaches
    // `onChange` on the main executor until the token goes. None: no watch.
    std::function<std::shared_ptr<void>(const std::filesystem::path& folder, std::function<void()> onChange)>
        watchFolder{};

    static AppBackgroundJobParts live(std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app, const AppParts& parts);
    // The machine-wide job lock, "deep-transcription.lock" of the support
    // folder.
    std::filesystem::path lockFile() const { return supportFolder / "deep-transcription.lock"; }
    // UPower's answer on `bus`, read again at most every 5 s of the boot
    // clock of `env` (the jobs ask at every pass, on the main thread); the
    // `power` of `live` on the system bus.
    static std::function<PowerSource::Kind()> powerSource(const SystemEnv& env, SystemBusConnector bus);
};

// The app's background jobs: one coordinator, made when the meetings are
// set up, running final transcripts, echo catch-up, meeting summaries and
// the automatic clean-up of old meetings' audio one at a time through the
// tool's command runner, with a full pass every hour; the summary's
// conditions (on, the local model, the power source, the meetings waiting
// for a final transcript), the requests to summarise a meeting again or to
// cancel one, the reviews that wait for a running summary or final
// transcript, the launch's reconciliation that holds summaries and the
// audio clean-up back until it ends, the clean-up's setting, and what the
// app does when a job lets go of a meeting. Settings
// and the Meetings pane reach it through hooks `install` sets. Main
// executor only; every closure it hands out holds it weakly.
class AppBackgroundJobs : public std::enable_shared_from_this<AppBackgroundJobs> {
public:
    static constexpr const char* notSummarizedText = "The meeting was not summarized.";
    static constexpr const char* summaryWaitText = "Summary in progress";
    static constexpr const char* deepWaitText = "Final transcript in progress";
    static constexpr const char* modelMissingText = "The deep transcription model is not installed.";
    static constexpr const char* notFinishedText = "The meeting is not finished yet.";
    static constexpr const char* startingDownloadText = "Starting the download\u2026";
    static constexpr const char* deepEnabledKey = "deepTranscriptionAfterMeetings";
    static constexpr const char* deepEnabledSinceKey = DeepTranscriptionConsidered::enabledSinceKey;
    // The meetings already queued for a final transcript once.
    static constexpr const char* deepConsideredKey = DeepTranscriptionConsidered::key;

    static std::shared_ptr<AppBackgroundJobs> make(AppBackgroundJobParts parts);

    // Points Settings' summary and final-transcript hooks and the launch's
    // meeting step at the side made over `parts`.
    static std::shared_ptr<AppBackgroundJobs> install(AppHooks& hooks, AppBackgroundJobParts parts);
    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *parts_.app = app; }
    // The reviews' waits and holds lead here, and releases to the reviews.
    void bindReviews(AppReviewsParts& parts);
    void linkReviews(AppBackgroundJobReviews reviews) { reviews_ = std::move(reviews); }
    // The Meetings pane's summary and final-transcript actions lead here.
    void bindPane(MeetingsPane& pane);

    // ---- Set-up ----
    // Makes the coordinator and its kinds over the meeting side's command
    // runner; nothing without one. Runs the launch's reconciliation.
    void setUpBackgroundJobs();
    const std::shared_ptr<BackgroundJobCoordinator>& coordinator() const noexcept { return coordinator_; }
    MeetingSummaryAppState* summaries() const noexcept { return summaries_.get(); }
    const std::shared_ptr<DeepTranscriptionJobs>& deep() const noexcept { return deep_; }
    const std::shared_ptr<EchoCatchUpJobs>& echo() const noexcept { return echo_; }
    const std::shared_ptr<AudioCleanupJobs>& audioCleanup() const noexcept { return audioCleanup_; }
    const std::shared_ptr<AppMeetingArrivals>& arrivals() const noexcept { return arrivals_; }
    static constexpr std::chrono::seconds fullPassEvery{3600};
    // While another process holds the machine-wide job lock (a pass left
    // running by a quit, the tool's own), the jobs look again this often.
    static constexpr std::chrono::seconds lockLookEvery{15};

    // ---- The audio clean-up ----
    // The user's clean-up setting was changed (either of its values): the
    // sessions folder is listed again at the next pass, which follows at once.
    void audioCleanupSettingChanged();
    // The defaults changed: `audioCleanupSettingChanged` when the clean-up's
    // setting is not the one seen last.
    void defaultsChanged();
    // The meetings the clean-up leaves alone for now: those whose final
    // transcript is queued, waiting or being decided on, and those the echo
    // catch-up still has to analyse.
    std::set<std::string> audioCleanupPending() const;
    // No clean-up starts before the summaries are ready after the launch
    // nor while the launch's reconciliation runs.
    bool audioCleanupWaiting() const;

    // ---- Summaries (AppBackgroundJobsOnDemand.cpp) ----
    MeetingSummaryJobs::Conditions meetingSummaryConditions() const;
    void meetingSummaryReleased(const std::string& sessionID);
    void meetingSummaryReconcileStarted();
    void meetingSummaryReconcileEnded();
    void summarizeMeetingAgain(const SessionSummary& session);
    // The pane's "Cancel Summarize": the requests go, a running job stops.
    void cancelSummary(const std::string& sessionID);
    bool summaryRequested(const std::string& sessionID) const;
    std::optional<std::string> summaryUnavailableReason() const;
    bool reviewWaitsForSummary(const AppReviewRequest& request);
    void toggleMeetingSummaries();

    // ---- Final transcripts (AppBackgroundJobsOnDemand.cpp) ----
    bool reviewWaitsForDeepTranscription(const AppReviewRequest& request);
    void runDeepTranscriptionNow(const SessionSummary& session);
    void cancelDeepTranscription(const std::string& sessionID);
    void installDeepTranscriptionModel();
    void toggleDeepTranscription();
    SettingsHooks::DeepTranscription deepTranscriptionSetupState() const;

    // ---- The coordinator's ends ----
    void backgroundJobReleased(const BackgroundJobCoordinator::Kind& kind, const std::string& sessionID,
                               const std::optional<ReviewMaintenance::Hold>& hold);
    // The launch's pass over older meetings with final transcripts on: the
    // meetings `DeepTranscriptionSchedule::reconcile` returns are queued, in
    // their order; summaries wait until it ends.
    void reconcileDeepTranscription();
    // The same pass without holding summaries back: final transcripts were
    // switched on, or their model became installed.
    void reconcileFinalTranscripts();
    // The followed meeting ended (or another process's meeting became
    // finished): it is queued for its final transcript when
    // `DeepTranscriptionSchedule::queuesAfterMeeting` says so (and it is
    // finished), once its files were read. A review asked for meanwhile
    // waits for that decision: it opens once the meeting was not queued, or
    // its pass did not start at once, else when its pass ends; a pass that
    // only the echo catch-up holds back is waited for as one that started.
    void meetingEnded(const std::string& sessionID);
    // The final-transcript model's state was checked again (`from` was the
    // state before): the jobs look again, and the older meetings are
    // reconciled when it became installed.
    void deepModelChecked(const std::optional<std::string>& from);
    // A reconciliation's listing runs.
    bool deepReconciling() const noexcept { return deepReconciling_ > 0; }
    // A meeting that starts stops the job in hand; once no meeting is busy
    // any more the jobs are looked for again.
    void meetingStateChanged();

    // ---- For tests ----
    const AppBackgroundJobParts& parts() const noexcept { return parts_; }
    const std::optional<std::string>& deepDetail() const noexcept { return deepDetail_; }

private:
    struct Private {};

public:
    AppBackgroundJobs(Private, AppBackgroundJobParts parts) : parts_(std::move(parts)) {}
    ~AppBackgroundJobs();
    AppBackgroundJobs(const AppBackgroundJobs&) = delete;
    AppBackgroundJobs& operator=(const AppBackgroundJobs&) = delete;

private:
    MeetingAppState* state() const;
    bool deepEnabled() const;
    bool deepModelInstalled() const;
    bool meetingBusy() const;
    DeepTranscriptionJobs::Conditions deepConditions() const;
    void jobsChanged();
    void refreshPane(bool summaryReleased);
    void schedule();
    void settingsChanged() const;
    void makeAudioCleanup(const std::filesystem::path& root);
    void followAudioCleanupSetting();
    // Reads the ended meeting's files to decide on its final transcript;
    // false when the cheap facts already refuse (nothing is read then).
    bool decideAfterEnd(const std::string& sessionID);
    // The review that waited for the decision on the meeting's final
    // transcript opens, or waits for the pass that started.
    void releaseReviewAfterDecision(const std::string& sessionID);
    // The reconciliation's listing off the main thread, then `reconciled`.
    bool startReconcile(bool holdsSummaries);
    void reconciled(const std::vector<DeepTranscriptionSchedule::Candidate>& candidates, bool holdsSummaries);
    void decidedAfterMeeting(const DeepTranscriptionSchedule::Candidate& candidate);

    AppBackgroundJobParts parts_;
    AppBackgroundJobReviews reviews_;
    std::shared_ptr<BackgroundJobCoordinator> coordinator_;
    std::unique_ptr<MeetingSummaryAppState> summaries_;
    std::shared_ptr<DeepTranscriptionJobs> deep_;
    std::shared_ptr<EchoCatchUpJobs> echo_;
    std::shared_ptr<AudioCleanupJobs> audioCleanup_;
    // The hourly pass, the looks while the lock blocks the jobs and the one
    // at the end of the earliest delay while no job is in hand.
    std::shared_ptr<AppBackgroundJobWakes> wakes_;
    std::shared_ptr<AppMeetingArrivals> arrivals_;
    // Sessions whose final transcript is being decided on.
    std::set<std::string> deciding_;
    // The reviews to open when a meeting's final transcript ends, and those
    // asked for while it was being decided on.
    std::map<std::string, AppReviewRequest> reviewAfterDeep_;
    std::map<std::string, AppReviewRequest> reviewAfterDecision_;
    // Reviews of ended meetings whose pass waits only for the echo catch-up.
    AppReviewsBehindCatchUp behindCatchUp_;
    std::optional<std::string> deepDetail_;
    std::optional<std::int32_t> deepInstall_;
    bool meetingWasBusy_ = false;
    // The session of the meeting followed while it was busy.
    std::optional<std::string> followedMeeting_;
    std::int32_t deepReconciling_ = 0;
    // The clean-up's setting as last seen, and the watch of the defaults.
    std::optional<std::int64_t> cleanupSeen_;
    std::shared_ptr<void> defaultsWatch_;
    Log log_{"meeting"};
};

}  // namespace auren
