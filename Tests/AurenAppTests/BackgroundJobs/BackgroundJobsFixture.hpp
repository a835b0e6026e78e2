#pragma once

// What the background-job tests share: the speaker-model fixture's launched
// delegate, real meeting controller and real command runner over a fake
// `murmel` (its `session` commands print "session.out", wait while
// "session.hold" is there and exit with "session.code"), with the app's
// background jobs made over them: the real coordinator and kinds, the
// summaries' scan answering scripted meetings, the power source (or the
// test's own), the local model's answer and the prompts recorded, the
// audio clean-up's listing answering scripted rows, the sessions folder's
// rows answering scripted ones, the wall clock the test's own when it sets
// one, and the reviews' side recorded.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "Delegate/SpeakerModelsFixture.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestGate.hpp"

namespace auren::apptests {

struct BackgroundJobsFixture {
    // A prompt the side opened.
    struct Prompt {
        std::string message;
        std::string informative;
        bool operator==(const Prompt&) const = default;
    };

    SpeakerModelsFixture base;
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    // What the scan finds and whether the people store reads.
    std::shared_ptr<std::vector<std::string>> meetings = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::optional<std::string>> peopleProblem = std::make_shared<std::optional<std::string>>();
    std::shared_ptr<PowerSource::Kind> power = std::make_shared<PowerSource::Kind>(PowerSource::Kind::unknown);
    std::shared_ptr<std::optional<std::string>> modelReason = std::make_shared<std::optional<std::string>>();
    std::shared_ptr<std::vector<Prompt>> alerts = std::make_shared<std::vector<Prompt>>();
    std::shared_ptr<std::vector<Prompt>> waits = std::make_shared<std::vector<Prompt>>();
    // The answer to the last summary wait, given by the test.
    std::shared_ptr<std::function<void(bool)>> waitAnswer = std::make_shared<std::function<void(bool)>>();
    std::shared_ptr<std::vector<AppReviewRequest>> opened = std::make_shared<std::vector<AppReviewRequest>>();
    std::shared_ptr<std::vector<std::string>> finished = std::make_shared<std::vector<std::string>>();
    // The holds the reviews were given back with, by session ID.
    std::shared_ptr<std::map<std::string, std::optional<ReviewMaintenance::Hold>>> finishedHolds =
        std::make_shared<std::map<std::string, std::optional<ReviewMaintenance::Hold>>>();
    // The rows the audio clean-up lists and reads, each with nothing else
    // needing its audio; set before the jobs are set up (workers read them).
    std::shared_ptr<std::vector<SessionSummary>> audioRows = std::make_shared<std::vector<SessionSummary>>();
    // The meetings the final transcripts' listing finds, oldest first; set
    // before a listing starts (workers read them).
    std::shared_ptr<std::vector<DeepTranscriptionSchedule::Candidate>> deepRows =
        std::make_shared<std::vector<DeepTranscriptionSchedule::Candidate>>();
    // The rows of the sessions folder the follower of other processes'
    // meetings reads (workers read them: set them before a listing starts).
    std::shared_ptr<std::vector<SessionSummary>> folderRows = std::make_shared<std::vector<SessionSummary>>();
    // The older meetings the echo catch-up's scan finds, those of them that
    // still need their echo analysed, and whether the scan waits at
    // `echoGate` until the test opens it (all set before the jobs are set
    // up: workers read them).
    std::shared_ptr<std::vector<EchoCatchUpJobs::Candidate>> echoRows =
        std::make_shared<std::vector<EchoCatchUpJobs::Candidate>>();
    std::shared_ptr<std::set<std::string>> echoNeeded = std::make_shared<std::set<std::string>>();
    std::shared_ptr<bool> echoHeld = std::make_shared<bool>(false);
    std::shared_ptr<testsupport::TestGate> echoGate = std::make_shared<testsupport::TestGate>();
    // The side's wall clock: the host's until a test sets it.
    std::shared_ptr<std::optional<Date>> wallClock = std::make_shared<std::optional<Date>>();
    SystemEnv env = clockedEnv(wallClock);
    // How the side watches a folder, when a test gives a way (before the
    // jobs are set up).
    using WatchFolder = std::function<std::shared_ptr<void>(const std::filesystem::path&, std::function<void()>)>;
    std::shared_ptr<WatchFolder> watch = std::make_shared<WatchFolder>();
    // The Meetings pane the side reaches; none until a test shows it.
    std::shared_ptr<MeetingsPane*> pane = std::make_shared<MeetingsPane*>(nullptr);
    std::shared_ptr<AppBackgroundJobs> side;

    // The power source `power` answers unless the test gives its own.
    explicit BackgroundJobsFixture(std::function<PowerSource::Kind()> powerSource = {}) {
        *app = base.harness.delegate;
        std::filesystem::create_directories(base.folder.path() / "support");
        AppBackgroundJobParts parts{
            .app = app,
            .main = base.harness.main,
            .defaults = base.harness.defaults(),
            .supportFolder = base.folder.path() / "support",
            .env = env,
            .power = powerSource ? std::move(powerSource)
                                 : std::function<PowerSource::Kind()>([power = power] { return *power; }),
            .modelUnavailable = [reason = modelReason] { return *reason; },
            .prompts =
                AppBackgroundJobPrompts{
                    .alert = [alerts = alerts](const std::string& message,
                                               const std::string& informative) {
                        alerts->push_back({message, informative});
                    },
                    .summaryWait =
                        [waits = waits, answer = waitAnswer](const std::string& message, const std::string& informative,
                                                             std::function<void(bool)> answered) {
                            waits->push_back({message, informative});
                            *answer = std::move(answered);
                        },
                },
            .pane = [pane = pane] { return *pane; },
            .summaryScanner = [meetings = meetings, problem = peopleProblem, root = base.folder.path() / "Sessions"](
                                  const std::filesystem::path&, const std::vector<std::string>&) {
                if (*problem) return MeetingSummaryJobs::Scan::unreadable(*problem);
                std::vector<MeetingSummarySchedule::Candidate> candidates;
                for (const std::string& sessionID : *meetings) {
                    candidates.push_back(MeetingSummarySchedule::Candidate::from({
                        .sessionID = sessionID,
                        .path = (root / sessionID).string(),
                        .createdAt = testsupport::testEnv().wallNow(),
                        .transcriptID = "t1",
                        .idle = true,
                        .finished = true,
                    }));
                }
                return MeetingSummaryJobs::Scan::scanned(std::move(candidates), {});
            },
            .echoNeedsAnalysis =
                [needed = echoNeeded](const std::filesystem::path& session) {
                    return needed->contains(session.filename().string());
                },
            .echoFind =
                [rows = echoRows, held = echoHeld, gate = echoGate](const std::filesystem::path&, Date) {
                    if (*held) gate->wait();
                    return *rows;
                },
            .audioCleanupList = [rows = audioRows](const std::filesystem::path&, Date) { return *rows; },
            .audioCleanupRead =
                [rows = audioRows](const std::filesystem::path& folder, Date) {
                    for (const SessionSummary& row : *rows) {
                        if (row.directory == folder) return row;
                    }
                    SessionSummary missing;
                    missing.directory = folder;
                    missing.state = SessionState::damaged;
                    return missing;
                },
            .audioCleanupNeeded = [](const std::filesystem::path&, const std::optional<std::string>&,
                                     const SystemEnv&) { return std::optional<std::string>(); },
            // The manual clock of the controller: the hourly pass and the
            // looks at a lock held elsewhere wait on it.
            .timer = base.harness.timer,
            .deepCandidates = [rows = deepRows](const std::filesystem::path&, Date) { return *rows; },
            .deepCandidate =
                [rows = deepRows](const std::filesystem::path& root, const std::string& sessionID, Date) {
                    for (const DeepTranscriptionSchedule::Candidate& row : *rows) {
                        if (row.sessionID == sessionID) return row;
                    }
                    return DeepTranscriptionSchedule::Candidate{.sessionID = sessionID,
                                                                .path = (root / sessionID).string()};
                },
            .meetingRows =
                [rows = folderRows](const std::filesystem::path&, const std::optional<std::set<std::string>>& only, Date) {
                    std::vector<SessionSummary> found;
                    for (const SessionSummary& row : *rows) {
                        if (!only || only->contains(row.id)) found.push_back(row);
                    }
                    return found;
                },
            .watchFolder = [watch = watch](const std::filesystem::path& folder,
                                           std::function<void()> onChange) -> std::shared_ptr<void> {
                return *watch ? (*watch)(folder, std::move(onChange)) : nullptr;
            },
        };
        side = AppBackgroundJobs::make(std::move(parts));
        side->linkReviews(AppBackgroundJobReviews{
            .openReview = [opened = opened](const AppReviewRequest& request) { opened->push_back(request); },
            .maintenanceFinished =
                // As the app's reviews do, the meeting's use ends with it.
                [finished = finished, holds = finishedHolds, app = app](
                    const std::string& sessionID, const std::optional<ReviewMaintenance::Hold>& hold) {
                    finished->push_back(sessionID);
                    holds->insert_or_assign(sessionID, hold);
                    if (const auto delegate = app->lock(); delegate && delegate->meetings().controller) {
                        delegate->meetings().controller->uses().endUsing(sessionID);
                    }
                },
        });
    }

    ~BackgroundJobsFixture() {
        *pane = nullptr;
        echoGate->open();
        // Nothing more to summarise: the job in hand is the last.
        meetings->clear();
        for (const char* hold : {"session.hold", "session-echo-analyze.hold", "session-deep-transcribe.hold"}) {
            base.tool.drop(hold);
        }
        base.harness.runUntil([this] { return base.maintenance->runningPIDs().empty(); });
        // The scans and the last job's output on the workers come back
        // before the side goes.
        base.harness.runUntil([this] {
            return !side || ((!side->coordinator() || !side->coordinator()->isRunning()) &&
                             (!side->echo() || !side->echo()->scanning()) &&
                             (!side->audioCleanup() || !side->audioCleanup()->scanning()) &&
                             !side->deepReconciling() && (!side->arrivals() || !side->arrivals()->looking()) &&
                             (!side->summaries() || !side->summaries()->jobs->scanning()));
        });
        side.reset();
        base.harness.main->runUntilIdle();
    }
    BackgroundJobsFixture(const BackgroundJobsFixture&) = delete;
    BackgroundJobsFixture& operator=(const BackgroundJobsFixture&) = delete;

    // The host's environment, its wall clock `clock`'s when that is set.
    static SystemEnv clockedEnv(std::shared_ptr<std::optional<Date>> clock) {
        SystemEnv made = testsupport::testEnv();
        made.wallNow = [clock = std::move(clock), host = made.wallNow] { return clock->value_or(host()); };
        return made;
    }

    UserDefaults defaults() const { return base.harness.defaults(); }

    // The Meetings pane the delegate made in its main window, its job
    // actions bound to the side.
    MeetingsPane* showPane() {
        base.harness.delegate->mainWindowController().show(MainSection::meetings, false);
        *pane = dynamic_cast<MeetingsPane*>(
            base.harness.delegate->mainWindow()->existingController(MainSection::meetings));
        if (*pane != nullptr) side->bindPane(**pane);
        return *pane;
    }
    MeetingAppState& state() { return base.state(); }

    // The fake tool's next `session` run prints this outcome and exits with
    // its code.
    void summaryAnswers(SessionSummarizeCommand::Status status, const std::string& message = "") const {
        SessionSummarizeCommand::Outcome outcome;
        outcome.status = status;
        outcome.message = message;
        outcome.exitCode = status == SessionSummarizeCommand::Status::written ? 0 : 1;
        nlohmann::json document;
        to_json(document, outcome);
        base.tool.put("session.out", document.dump());
        base.tool.put("session.code", std::to_string(outcome.exitCode));
    }

    // The summaries the fake tool was asked for so far.
    std::vector<std::string> summaryRuns() const { return base.tool.calls("session summarize"); }

    bool runUntil(const std::function<bool()>& condition) { return base.harness.runUntil(condition); }

    // The meeting's summary job is in hand.
    bool summaryRunning(const std::string& sessionID) const {
        return side->coordinator() && side->summaries() &&
               side->coordinator()->runningSession(*side->summaries()->jobs) == sessionID;
    }

    // A meeting row under the sessions folder.
    SessionSummary session(const std::string& sessionID) const {
        SessionSummary row;
        row.id = sessionID;
        row.directory = base.folder.path() / "Sessions" / sessionID;
        row.name = "Weekly sync";
        row.state = SessionState::complete;
        return row;
    }
    // Final transcripts on since an hour ago and their model installed.
    void finalTranscriptsOn() {
        defaults().set(AppBackgroundJobs::deepEnabledKey, true);
        const auto since = testsupport::testEnv().wallNow() - std::chrono::hours(1);
        defaults().set(AppBackgroundJobs::deepEnabledSinceKey,
                       std::chrono::duration<double>(since.time_since_epoch()).count());
        state().deepTranscriptionModel = "installed";
    }
    // Queues `meeting`'s final transcript with final transcripts on and
    // their model installed; false when the queue could not be stored.
    bool queueFinalTranscript(const SessionSummary& meeting) {
        std::filesystem::create_directories(meeting.directory);
        DeepTranscriptionQueue queue;
        queue.enqueue(meeting.id, meeting.directory.string(), testsupport::testEnv().wallNow(), false);
        if (!queue.store(defaults())) return false;
        defaults().set(AppBackgroundJobs::deepEnabledKey, true);
        state().deepTranscriptionModel = "installed";
        return true;
    }
    // A finished, labelled meeting with its audio, `daysOld` days old.
    SessionSummary recordedMeeting(const std::string& sessionID, std::int64_t daysOld) const {
        SessionSummary row = session(sessionID);
        row.createdAt = testsupport::testEnv().wallNow() - std::chrono::hours(24 * daysOld);
        row.chunkCount = 1;
        row.transcriptID = "t1";
        row.speakerState = SpeakerLabelState::labelled;
        return row;
    }
    // The clean-up's runs of the fake tool so far.
    std::vector<std::string> cleanupRuns() const { return base.tool.calls("session clean-audio"); }
    // The fake tool's `session` runs answer that the audio was deleted.
    void cleanupDeletes(const std::string& sessionID) const {
        SessionAudioCleanupCommand::Outcome outcome{.sessionID = sessionID,
                                                   .result = SessionAudioCleanupCommand::Outcome::Result::deleted};
        nlohmann::json document;
        to_json(document, outcome);
        base.tool.put("session.out", document.dump());
        base.tool.put("session.code", "0");
    }
    bool cleanupRunning(const std::string& sessionID) const {
        return side->coordinator() && side->audioCleanup() &&
               side->coordinator()->runningSession(*side->audioCleanup()) == sessionID;
    }

    AppReviewRequest request(const std::string& sessionID) const {
        return AppReviewRequest{sessionID, base.folder.path() / "Sessions" / sessionID, "Weekly sync"};
    }
};

}  // namespace auren::apptests
