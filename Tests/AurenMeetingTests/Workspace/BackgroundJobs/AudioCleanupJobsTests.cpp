/*
 * Checks when old audio is picked for deletion, in which order, and how a run's end is handled.
 * Jobs drives AudioCleanupJobs with scripted listings: a look starts a listing on a worker, the
 * manual executor brings the rows back, and next, stillWanted, preparation and ended then work on
 * them. Test state that the worker reads is guarded by a mutex or atomic. RealTool repeats the
 * path with real folders, the coordinator and the command-line tool as a child process.
 */
#include "AurenMeeting/Workspace/BackgroundJobs/AudioCleanupJobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobCoordinator.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "BackgroundJobTestSupport.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/SessionFolders.hpp"

namespace auren {
namespace AudioCleanupJobsTests {

namespace fs = std::filesystem;
using namespace testsupport;
using Outcome = SessionAudioCleanupCommand::Outcome;

constexpr std::int64_t day = 86'400;
// Serves as the present moment for the scripted tests, so ages and delays are exact and do not
// depend on when the tests run.
const Date start = dateFromUnixSeconds(1'800'000'000);

// Takes fractions and negative values: after(-day) is one day before start. The cast brings the
// result to Date's own resolution.
Date after(double seconds) {
    return start + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// These folders are never created; the scripted dependencies answer for them.
fs::path folderOf(const std::string& sessionID) { return "/sessions/" + sessionID + ".auren"; }

// A row whose audio may go with 7 days at `start`: `ageDays` old, complete,
// transcribed and labelled, nothing behind it.
SessionSummary row(const std::string& sessionID, double ageDays = 10) {
    SessionSummary row;
    row.id = sessionID;
    row.directory = folderOf(sessionID);
    // A row of 10 days is made 10 * 86,400 = 864,000 seconds before start, three days past the
    // usual limit of 7.
    row.createdAt = after(-ageDays * day);
    row.state = SessionState::complete;
    row.chunkCount = 2;
    row.transcriptID = "TR1";
    row.speakerState = SpeakerLabelState::labelled;
    row.liveness = RecorderLiveness::exited;
    return row;
}

// A row whose audio is marked deleted.
SessionSummary deletedRow(const std::string& sessionID, double ageDays = 10) {
    SessionSummary deleted = row(sessionID, ageDays);
    deleted.audioDeleted = true;
    return deleted;
}

// All other holds keep their defaults, so nothing is in use, running or delayed unless a test adds
// it.
BackgroundJobHolds holdsAt(Date now) {
    BackgroundJobHolds holds;
    holds.now = now;
    return holds;
}

// A pick of `sessionID` with 7 days that the kind did not make.
BackgroundJobPick unpicked(const std::string& sessionID) {
    // It looks like a real pick, but since next() never returned it, the kind has no days recorded
    // for the meeting.
    return BackgroundJobPick{sessionID, folderOf(sessionID), BackgroundJobPriority::automatic,
                             AudioCleanupJobs::command(folderOf(sessionID), 7)};
}

// Without an outcome this stands for a run whose output could not be read, leaving just the exit
// code to go by.
CommandResult<Outcome> exited(std::int32_t code, std::optional<Outcome> outcome = {}) {
    return CommandResult<Outcome>{code, std::move(outcome), "", std::nullopt};
}

// The kind with scripted listings, a scripted unfinished-deletion check and
// hooks the test sets, listing on a worker of its own pool.
struct Jobs {
    // Declared first because the executor below is built on it; members are destroyed in reverse
    // order, so the pool also goes last.
    WorkerPool workers{2, "auren-cleanuptest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);

    // Guards rows, unfinishedFolders and listed, which the listing worker and the test body both
    // touch.
    std::mutex mutex;
    std::vector<SessionSummary> rows;            // what every listing finds
    std::set<fs::path> unfinishedFolders;        // the folders whose deletion did not finish
    std::shared_ptr<PreparationGate> gate;       // when set, a listing waits at it
    // Atomic because tests compare it without taking the mutex, one of them while the worker may
    // still be counting.
    std::atomic<int> listings = 0;
    std::vector<std::pair<fs::path, Date>> listed;

    // The hooks read this and the members below at the moment they are called, so a change made
    // between two calls takes effect at once.
    std::optional<std::int64_t> days = 7;
    std::set<std::string> pending;
    bool waiting = false;
    int scans = 0;
    std::vector<std::string> deleted;

    std::shared_ptr<AudioCleanupJobs> kind;

    Jobs() {
        AudioCleanupJobs::Dependencies dependencies{.env = testsupport::testEnv()};
        dependencies.list = [this](const fs::path& root, Date now) {
            // Waits before taking the mutex; a listing held at the gate would otherwise keep the
            // lock and block the test body.
            if (gate) gate->waitForAnswer();
            std::lock_guard lock(mutex);
            ++listings;
            listed.emplace_back(root, now);
            return rows;
        };
        dependencies.deletionUnfinished = [this](const fs::path& session) {
            std::lock_guard lock(mutex);
            return unfinishedFolders.contains(session);
        };
        kind = AudioCleanupJobs::make(main, std::move(dependencies));
        // The root and the hooks are set on the finished kind, before the first look can need
        // them.
        kind->root = fs::path("/sessions");
        kind->olderThanDays = [this] { return days; };
        kind->pending = [this] { return pending; };
        kind->waiting = [this] { return waiting; };
        kind->onScanned = [this] { ++scans; };
        kind->onDeleted = [this](const std::string& sessionID) { deleted.push_back(sessionID); };
    }
    ~Jobs() {
        // Lets a listing that is still waiting go through, so no worker stays blocked while the
        // members are torn down.
        if (gate) gate->open(true);
        // Queued work may still call hooks that point into this object, so it runs while the
        // members exist.
        main->runUntilIdle();
    }

    // A look at `now`, then the scan it started, if any, to its end.
    void look(Date now) {
        kind->lookForWork(holdsAt(now));
        // If the look started no scan, scanning() is already false and this returns at once, so
        // look() also suits tests that expect no listing.
        ASSERT_TRUE(pumpUntil(*main, [&] { return !kind->scanning(); }));
        main->runUntilIdle();
    }
    // Lists `listing` (the unfinished deletions among `unfinishedIDs`) in a
    // rescan at `start`.
    void scan(std::vector<SessionSummary> listing, const std::set<std::string>& unfinishedIDs = {}) {
        {
            // The inner block releases the mutex before the look below, whose listing needs it on
            // the worker.
            std::lock_guard lock(mutex);
            rows = std::move(listing);
            unfinishedFolders.clear();
            for (const auto& sessionID : unfinishedIDs) unfinishedFolders.insert(folderOf(sessionID));
        }
        // Without this the look would be skipped whenever the last listing is less than an hour
        // old, and the new rows would not be seen.
        kind->rescan();
        look(start);
    }
    std::optional<std::string> pickAt(const BackgroundJobHolds& holds) {
        // This is more than a question: next() also records the days the meeting was picked with,
        // which stillWanted and pickedDays rely on later.
        const auto pick = kind->next(holds);
        return pick ? std::optional<std::string>(pick->sessionID) : std::nullopt;
    }
    std::optional<std::string> pick() { return pickAt(holdsAt(start)); }
    BackgroundJobPick pickOf(const std::string& sessionID) {
        const auto pick = kind->next(holdsAt(start));
        EXPECT_TRUE(pick && pick->sessionID == sessionID);
        // A wrong or absent pick has already been recorded as a failure; the empty pick merely
        // avoids dereferencing nothing.
        return pick ? *pick : BackgroundJobPick{};
    }
};

TEST(AudioCleanupJobs, ItNamesItselfHoldsTheReviewAndPutsAMeetingOffForTenMinutes) {
    Jobs jobs;
    EXPECT_EQ(jobs.kind->name(), "Audio cleanup");
    EXPECT_EQ(jobs.kind->runningText(), "Deleting old audio\u2026");
    EXPECT_EQ(jobs.kind->reviewHold(), ReviewMaintenance::Command::deleteAudio);
    EXPECT_EQ(AudioCleanupJobs::rescanAfter, std::chrono::seconds(3600));
    // The delay does not grow with the number of attempts: the first and the hundredth both wait
    // 600 seconds.
    for (const std::int64_t attempts : {1, 2, 7, 100}) EXPECT_EQ(jobs.kind->retryDelay(attempts), 600.0) << attempts;
}

TEST(AudioCleanupJobs, APickRunsCleanAudioOnItsFolderWithTheDaysItWasPickedWith) {
    Jobs jobs;
    jobs.days = 14;
    // Twenty days old, so the row also qualifies under the longer limit of 14 used here.
    jobs.scan({row("A", 20)});
    const auto pick = jobs.kind->next(holdsAt(start));
    ASSERT_TRUE(pick);
    // The limit is written into the command line, so the tool judges the meeting by the days it
    // was picked with even if the setting changes afterwards.
    EXPECT_EQ(*pick, (BackgroundJobPick{"A", folderOf("A"), BackgroundJobPriority::automatic,
                                        BackgroundJobCommand{{"session", "clean-audio", folderOf("A").string(),
                                                              "--older-than", "14", "--json"},
                                                             "audio-cleanup", "audio-cleanup-err", 65'536}}));
    EXPECT_EQ(jobs.kind->pickedDays(), (std::map<std::string, std::int64_t>{{"A", 14}}));
}

TEST(AudioCleanupJobs, WithTheCleanupOffNothingIsScannedPickedWantedOrChecked) {
    Jobs jobs;
    // An unset number of days is how the cleanup is switched off.
    jobs.days.reset();
    jobs.kind->lookForWork(holdsAt(start));
    EXPECT_FALSE(jobs.kind->scanning());
    jobs.main->runUntilIdle();
    EXPECT_EQ(jobs.listings, 0);

    // Rows scanned and a pick made while it was on.
    jobs.days = 7;
    // Two rows of equal age keep their listed order, so A is picked and B is left for the end of
    // the test.
    jobs.scan({row("A"), row("B")});
    const BackgroundJobPick pick = jobs.pickOf("A");
    jobs.days.reset();
    EXPECT_FALSE(jobs.pick());
    EXPECT_FALSE(jobs.kind->stillWanted(pick));
    const auto check = jobs.kind->preparation(pick);
    ASSERT_TRUE(check);
    // A check can still be made with the cleanup off, but it answers false.
    EXPECT_FALSE(check());
    // A check that answered false ends the meeting for this run.
    EXPECT_EQ(jobs.kind->nothingToDo("A"), BackgroundJobEnd::finished());
    EXPECT_EQ(jobs.kind->endedSessions(), std::set<std::string>{"A"});
    EXPECT_TRUE(jobs.kind->pickedDays().empty());
    jobs.days = 7;
    // A ended above and is not offered again, although its row still qualifies; B was never
    // touched.
    EXPECT_EQ(jobs.pick(), "B");
}

TEST(AudioCleanupJobs, TheFolderIsListedOnceAnHourFromTheLookThatStartedTheListing) {
    Jobs jobs;
    // No listing has started yet, so the worker cannot be reading the rows and the lock is not
    // needed.
    jobs.rows = {row("A")};
    jobs.gate = std::make_shared<PreparationGate>();
    jobs.kind->lookForWork(holdsAt(start));
    EXPECT_TRUE(jobs.kind->scanning());
    // From here the worker is known to be inside the listing, so the next look really falls within
    // it.
    ASSERT_TRUE(pumpUntil(*jobs.main, [&] { return jobs.gate->isWaiting(); }));
    jobs.kind->lookForWork(holdsAt(after(10)));  // during the listing: nothing
    EXPECT_TRUE(jobs.kind->candidates().empty());
    jobs.gate->open(true);
    ASSERT_TRUE(pumpUntil(*jobs.main, [&] { return !jobs.kind->scanning(); }));
    jobs.main->runUntilIdle();
    EXPECT_EQ(jobs.listings, 1);
    // The time handed to the listing, and the one kept as scannedAt, is that of the look that
    // began it, not of the later look at ten seconds.
    EXPECT_EQ(jobs.listed.at(0), std::make_pair(fs::path("/sessions"), start));
    EXPECT_EQ(jobs.kind->scannedAt(), start);
    EXPECT_EQ(jobs.scans, 1);
    EXPECT_EQ(jobs.kind->candidates(), std::vector<SessionSummary>{row("A")});

    // The limit is inclusive: 3599 seconds after the first look is too early, 3600 is due. The
    // next hour then counts from that second listing.
    jobs.look(after(3599));
    EXPECT_EQ(jobs.listings, 1);
    jobs.look(after(3600));
    EXPECT_EQ(jobs.listings, 2);
    EXPECT_EQ(jobs.kind->scannedAt(), after(3600));

    // A rescan asked for lists at the next look, within the hour.
    jobs.kind->rescan();
    jobs.look(after(3601));
    EXPECT_EQ(jobs.listings, 3);
    // So does a run the coordinator stopped for a meeting; the meeting stays.
    const BackgroundJobPick pick = jobs.pickOf("A");
    // The last argument says that the coordinator stopped the run, so exit code 143 is not taken
    // as a failure: the meeting stays a candidate and keeps its recorded days.
    EXPECT_EQ(jobs.kind->ended("A", exited(143), true), BackgroundJobEnd::stopped());
    EXPECT_TRUE(jobs.kind->endedSessions().empty());
    EXPECT_EQ(jobs.kind->pickedDays().at("A"), 7);
    jobs.look(after(3602));
    // Two seconds after the listing at 3600 nothing would be due by the clock, so this listing
    // comes from the stopped run.
    EXPECT_EQ(jobs.listings, 4);
    EXPECT_EQ(jobs.scans, 4);
    EXPECT_EQ(jobs.pick(), pick.sessionID);

    // No sessions folder: no listing.
    jobs.kind->root.reset();
    jobs.kind->rescan();
    jobs.look(after(3603));
    // Even a requested rescan does nothing without a root, so the count stays at four.
    EXPECT_EQ(jobs.listings, 4);
}

TEST(AudioCleanupJobs, AScanIsDroppedWhenTheKindIsGoneBeforeItReturns) {
    Jobs jobs;
    jobs.gate = std::make_shared<PreparationGate>();
    jobs.kind->lookForWork(holdsAt(start));
    ASSERT_TRUE(pumpUntil(*jobs.main, [&] { return jobs.gate->isWaiting(); }));
    // Shows that the running scan does not keep the kind alive: once the test lets go of its
    // pointer, nothing else owns it.
    const std::weak_ptr<AudioCleanupJobs> gone = jobs.kind;
    jobs.kind.reset();
    EXPECT_TRUE(gone.expired());
    jobs.gate->open(true);
    // The worker still completes its listing; what must not happen is that the result is
    // delivered, which the scan count of zero shows.
    ASSERT_TRUE(pumpUntil(*jobs.main, [&] { return jobs.listings == 1; }));
    jobs.main->runUntilIdle();
    EXPECT_EQ(jobs.scans, 0);
}

TEST(AudioCleanupJobs, RowsAreTriedOldestFirstAndADeletionToFinishBeforeAnyOldAudio) {
    Jobs jobs;
    // Listed newest first, as the catalog lists them; C and D were made at
    // the same time and keep their order.
    jobs.scan({deletedRow("U", 0), row("C", 12), row("D", 12), row("B", 20), row("A", 30), deletedRow("Z", 40)},
              {"U"});
    EXPECT_EQ(jobs.kind->unfinished(), std::set<std::string>{"U"});  // Z's deletion finished
    std::vector<std::string> order;
    for (const auto& candidate : jobs.kind->candidates()) order.push_back(candidate.id);
    // Candidates are kept purely by age, with U last. The preference for unfinished deletions is
    // applied when picking, as the picked order further down shows.
    EXPECT_EQ(order, (std::vector<std::string>{"Z", "A", "B", "C", "D", "U"}));

    jobs.waiting = true;  // nothing at all, not even the deletion to finish
    EXPECT_FALSE(jobs.pick());
    jobs.waiting = false;

    std::vector<std::string> picked;
    // Each ended() takes its meeting out of the candidates, which is what makes this loop stop.
    while (const auto sessionID = jobs.pick()) {
        picked.push_back(*sessionID);
        jobs.kind->ended(*sessionID, exited(0), false);
    }
    EXPECT_EQ(picked, (std::vector<std::string>{"U", "A", "B", "C", "D"}));
    EXPECT_TRUE(jobs.kind->candidates().size() == 1 && jobs.kind->candidates()[0].id == "Z");
    EXPECT_TRUE(jobs.kind->unfinished().empty());

    // A later scan that lists them again offers none of them.
    jobs.scan({row("A", 30), deletedRow("U", 0)}, {"U"});
    EXPECT_FALSE(jobs.pick());
}

TEST(AudioCleanupJobs, ADeletionFoundUnfinishedStaysSoUntilItEnds) {
    Jobs jobs;
    jobs.scan({deletedRow("U", 0)}, {"U"});
    // The second scan reports no unfinished deletion, but the first finding is kept: U is marked
    // deleted, so forgetting it would leave no reason to pick it again.
    jobs.scan({deletedRow("U", 0)});  // a later scan no longer sees it
    EXPECT_EQ(jobs.kind->unfinished(), std::set<std::string>{"U"});
    EXPECT_EQ(jobs.pick(), "U");
}

TEST(AudioCleanupJobs, APickIsWantedOnlyWithTheSameDaysAndNothingWaitingForTheMeeting) {
    Jobs jobs;
    jobs.scan({row("A", 20), row("B", 10), deletedRow("U", 1)}, {"U"});
    const BackgroundJobPick unfinished = jobs.pickOf("U");
    // Ends U so that the next pick can be A; an unfinished deletion would otherwise keep coming
    // first.
    jobs.kind->nothingToDo("U");
    const BackgroundJobPick pick = jobs.pickOf("A");
    EXPECT_TRUE(jobs.kind->stillWanted(pick));
    jobs.days = 14;
    // A is 20 days old and would pass with 14 as well. The pick is refused because its command was
    // built for 7, and it is wanted again once the setting returns to 7.
    EXPECT_FALSE(jobs.kind->stillWanted(pick));
    jobs.days = 7;
    EXPECT_TRUE(jobs.kind->stillWanted(pick));
    jobs.waiting = true;
    EXPECT_FALSE(jobs.kind->stillWanted(pick));
    jobs.waiting = false;
    // Queued for a final transcript after it was picked.
    jobs.pending = {"A"};
    EXPECT_FALSE(jobs.kind->stillWanted(pick));
    // ... and not picked while it is queued.
    EXPECT_EQ(jobs.pick(), "B");
    // A meeting never picked is not wanted.
    EXPECT_FALSE(jobs.kind->stillWanted(unpicked("C")));

    // A deletion to finish is wanted even while something waits for it.
    Jobs again;
    // Waiting work cannot hold this back, since the meeting's audio is already marked deleted and
    // only the rest of the deletion remains.
    again.scan({deletedRow("U", 1)}, {"U"});
    again.pending = {"U"};
    const BackgroundJobPick finishing = again.pickOf("U");
    EXPECT_TRUE(again.kind->stillWanted(finishing));
    // Finishing a deletion uses the ordinary command with the same days, not one of its own.
    EXPECT_EQ(finishing.command, unfinished.command);
}

TEST(AudioCleanupJobs, MeetingsInUseRunningStillDelayedOrLiveAreSkippedForTheNextRow) {
    // Each case changes the holds or the rows before the scan and names the meeting that should
    // then be picked, if any.
    struct SkipCase {
        std::string name;
        std::function<void(BackgroundJobHolds&, std::vector<SessionSummary>&)> change;
        std::optional<std::string> expected;
    };
    // A is the older row and wins when nothing blocks it; blocking it moves the pick to B instead
    // of ending the search. A delay until exactly now is already over, while one that ends a
    // second later still blocks.
    const std::vector<SkipCase> cases{
        {"nothing in the way", [](BackgroundJobHolds&, std::vector<SessionSummary>&) {}, "A"},
        {"in use", [](BackgroundJobHolds& holds, std::vector<SessionSummary>&) { holds.inUse = {"A"}; }, "B"},
        {"running", [](BackgroundJobHolds& holds, std::vector<SessionSummary>&) { holds.running = "A"; }, "B"},
        {"still delayed",
         [](BackgroundJobHolds& holds, std::vector<SessionSummary>&) { holds.delayedUntil["A"] = after(1); }, "B"},
        {"delay over now",
         [](BackgroundJobHolds& holds, std::vector<SessionSummary>&) { holds.delayedUntil["A"] = start; }, "A"},
        {"live",
         [](BackgroundJobHolds&, std::vector<SessionSummary>& rows) {
             rows[0].liveness = RecorderLiveness::processing;
         },
         "B"},
        {"a live deletion to finish",
         [](BackgroundJobHolds&, std::vector<SessionSummary>& rows) { rows[2].liveness = RecorderLiveness::capturing; },
         "A"},
        {"both in use", [](BackgroundJobHolds& holds, std::vector<SessionSummary>&) { holds.inUse = {"A", "B"}; },
         std::nullopt},
    };
    for (const auto& c : cases) {
        Jobs jobs;
        // The cases change rows by position, so the order A, B, U at 0, 1 and 2 has to stay.
        std::vector<SessionSummary> rows{row("A", 20), row("B", 10), deletedRow("U", 1)};
        BackgroundJobHolds holds = holdsAt(start);
        c.change(holds, rows);
        // U's deletion finished unless the case makes it live.
        jobs.scan(rows, c.name == "a live deletion to finish" ? std::set<std::string>{"U"} : std::set<std::string>{});
        EXPECT_EQ(jobs.pickAt(holds), c.expected) << c.name;
    }
    // The same holds keep a deletion to finish back.
    Jobs jobs;
    jobs.scan({row("A", 20), deletedRow("U", 1)}, {"U"});
    BackgroundJobHolds holds = holdsAt(start);
    // Delayed for ten minutes, U loses its precedence and the pick falls to A rather than to
    // nothing.
    holds.delayedUntil["U"] = after(600);
    EXPECT_EQ(jobs.pickAt(holds), "A");
}

TEST(AudioCleanupJobs, TheExitCodeAloneDecidesHowARunEnds) {
    struct EndCase {
        std::string name;
        CommandResult<Outcome> result;
        std::vector<LogLine> logged;
        std::vector<std::string> deleted;
    };
    // Blanks the fields that vary between runs, so that whole lines can be compared.
    const auto line = [](LogLevel level, std::string message) {
        return LogLine{"", "meeting", level, "", std::move(message)};
    };
    // Code 0 means deleted and code 3 kept, each logged as a notice; any other code here is an
    // error. The outcome only adds the reason for keeping, so a missing one leaves the text after
    // the colon empty. Just the deleted cases call onDeleted.
    const std::vector<EndCase> cases{
        {"deleted", exited(0, Outcome{"A", Outcome::Result::deleted, std::nullopt}),
         {line(LogLevel::notice, "Audio cleanup deleted the audio of A")}, {"A"}},
        {"an earlier deletion finished", exited(0, Outcome{"A", Outcome::Result::finished, std::nullopt}),
         {line(LogLevel::notice, "Audio cleanup deleted the audio of A")}, {"A"}},
        {"done without a readable outcome", exited(0), {line(LogLevel::notice, "Audio cleanup deleted the audio of A")},
         {"A"}},
        {"kept", exited(3, Outcome{"A", Outcome::Result::kept, "speakers not labelled"}),
         {line(LogLevel::notice, "Audio cleanup kept the audio of A: speakers not labelled")}, {}},
        {"kept without a readable outcome", exited(3), {line(LogLevel::notice, "Audio cleanup kept the audio of A: ")},
         {}},
        {"failed", exited(1), {line(LogLevel::error, "Audio cleanup of A ended with code 1; next launch")}, {}},
        {"refused", exited(64), {line(LogLevel::error, "Audio cleanup of A ended with code 64; next launch")}, {}},
        {"killed", exited(137), {line(LogLevel::error, "Audio cleanup of A ended with code 137; next launch")}, {}},
    };
    for (const auto& c : cases) {
        Jobs jobs;
        jobs.scan({row("A", 20), row("B", 10)});
        // Picking first records the days for A, which gives the later check for empty pickedDays
        // something to prove.
        jobs.pickOf("A");
        // Started after the scan and the pick, so it captures just what ending the run logs.
        LogCapture capture;
        EXPECT_EQ(jobs.kind->ended("A", c.result, false), BackgroundJobEnd::finished()) << c.name;
        std::vector<LogLine> logged;
        for (LogLine logLine : capture.lines()) {
            if (logLine.category != "meeting") continue;
            logged.push_back(LogLine{"", logLine.category, logLine.level, "", logLine.message});
        }
        EXPECT_EQ(logged, c.logged) << c.name;
        EXPECT_EQ(jobs.deleted, c.deleted) << c.name;
        EXPECT_EQ(jobs.kind->endedSessions(), std::set<std::string>{"A"}) << c.name;
        EXPECT_TRUE(jobs.kind->pickedDays().empty()) << c.name;
        EXPECT_EQ(jobs.pick(), "B") << c.name;  // A is not tried again
    }
}

TEST(AudioCleanupJobs, TheCheckReadsAFreshRowWithTheDaysAndWaitingSetOfItsMaking) {
    // Scripts what the check finds when it looks again, which may differ from the row the pick was
    // based on.
    struct CheckCase {
        std::string name;
        SessionSummary fresh;
        bool unfinished = false;
        std::optional<std::string> audioNeeded = std::nullopt;
        std::set<std::string> pending = {};
        bool expected = false;
    };
    // With the clock at start and a limit of 7 days, a row of 8 days passes and one of 6.9 does
    // not. An unfinished deletion passes in spite of its age of zero, the queue and the reason to
    // keep the audio; once it has finished, there is nothing left to do.
    const std::vector<CheckCase> cases{
        {"still qualifies", row("A", 8), false, std::nullopt, {}, true},
        {"younger than the days by the check's clock", row("A", 6.9), false, std::nullopt, {}, false},
        {"the folder still needs the audio", row("A", 8), false, "part of its audio was never transcribed", {}, false},
        {"queued when the check was made", row("A", 8), false, std::nullopt, {"A"}, false},
        {"a deletion to finish", deletedRow("A", 0), true, "ignored", {"A"}, true},
        {"a deletion that finished meanwhile", deletedRow("A", 8), false, std::nullopt, {}, false},
    };
    for (const auto& c : cases) {
        // Supplies just the executor here; the kind under test is built below with its own
        // dependencies.
        Jobs jobs;
        std::vector<std::pair<fs::path, Date>> reads;
        std::vector<std::optional<std::string>> askedFor;
        AudioCleanupJobs::Dependencies dependencies{.env = testsupport::testEnv()};
        dependencies.clock = [] { return start; };
        dependencies.read = [&](const fs::path& session, Date now) {
            reads.emplace_back(session, now);
            return c.fresh;
        };
        dependencies.deletionUnfinished = [&](const fs::path&) { return c.unfinished; };
        dependencies.audioNeeded = [&](const fs::path&, const std::optional<std::string>& transcriptID,
                                       const SystemEnv&) {
            askedFor.push_back(transcriptID);
            return c.audioNeeded;
        };
        auto kind = AudioCleanupJobs::make(jobs.main, std::move(dependencies));
        // A local copy the hook refers to, so that it can be emptied after the check was made.
        std::set<std::string> pending = c.pending;
        kind->olderThanDays = [] { return std::optional<std::int64_t>(7); };
        kind->pending = [&] { return pending; };
        // A pick that next() never made is enough, because the check judges the fresh row and not
        // the recorded days.
        auto check = kind->preparation(unpicked("A"));
        ASSERT_TRUE(check) << c.name;
        pending = {};  // later changes are the stillWanted question
        kind.reset();  // the worker may answer after the kind is gone
        EXPECT_EQ(check(), c.expected) << c.name;
        // The row is read exactly once, from the pick's folder and at the scripted time.
        EXPECT_EQ(reads, (std::vector<std::pair<fs::path, Date>>{{folderOf("A"), start}})) << c.name;
        // The question about needed audio must carry the transcript id of the fresh row. For rows
        // already marked deleted the test leaves open whether it is asked.
        if (!c.fresh.audioDeleted) EXPECT_EQ(askedFor, std::vector<std::optional<std::string>>{"TR1"}) << c.name;
    }
}

// No clock is set among the dependencies, so the time must come from the environment's wallNow.
TEST(AudioCleanupJobs, WithoutItsOwnClockTheCheckReadsTheRowAtTheTimeOfItsEnvironment) {
    Jobs jobs;
    SystemEnv env;
    env.wallNow = [] { return start; };
    std::vector<Date> readAt;
    AudioCleanupJobs::Dependencies dependencies{.env = testsupport::testEnv()};
    dependencies.env = env;
    dependencies.read = [&](const fs::path&, Date now) {
        readAt.push_back(now);
        return row("A", 8);
    };
    dependencies.deletionUnfinished = [](const fs::path&) { return false; };
    dependencies.audioNeeded = [](const fs::path&, const std::optional<std::string>&, const SystemEnv&) {
        return std::optional<std::string>();
    };
    auto kind = AudioCleanupJobs::make(jobs.main, std::move(dependencies));
    kind->olderThanDays = [] { return std::optional<std::int64_t>(7); };
    kind->pending = [] { return std::set<std::string>{}; };
    auto check = kind->preparation(unpicked("A"));
    ASSERT_TRUE(check);
    kind.reset();
    // The row of 8 days passes against start, and the kind is already gone, so the check carries
    // its own copy of what it needs.
    EXPECT_TRUE(check());
    EXPECT_EQ(readAt, std::vector<Date>{start});
}

#ifdef AUREN_MURMEL_PATH  // the thread-sanitizer suite runs the tests above only

// The real tool through the coordinator and the real command runner, the
// kind with its default dependencies on the test's sessions folder.
struct RealTool {
    // Declared before the environment scopes, so the folders they point to still exist while the
    // scopes are undone.
    SessionFolders folders;
    std::vector<std::unique_ptr<EnvironmentScope>> scopes;
    RecordingEnvironment environment;
    WorkerPool workers{2, "auren-cleanuptest"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    std::shared_ptr<AudioCleanupJobs> kind = AudioCleanupJobs::make(main, {.env = testsupport::testEnv()});
    std::shared_ptr<BackgroundJobCoordinator> coordinator;
    std::vector<std::string> deleted;
    int scans = 0;

    RealTool() {
        for (const auto& [name, value] : folders.environment()) {
            // The scopes have to live as long as the tool may be started, since a child process
            // takes its environment from this one.
            scopes.push_back(std::make_unique<EnvironmentScope>(name, value));
        }
        // Starts at the real time because the child process cannot see this scripted clock.
        // meeting() dates its folder back from the same moment, so both sides find the same age.
        environment.clock = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
        const auto launcher = MaintenanceLauncher::make(fs::path(AUREN_MURMEL_PATH), main,
                                                        WorkerPool::current().timer());
        const auto runner = std::make_shared<CommandRunner>(launcher, folders.path(), testsupport::testEnv());
        auto functions = environment.functions();
        // Looks at the lock in the test's own support folder, so a transcription running elsewhere
        // on the machine cannot hold the job back.
        functions.lockState = [this] {
            return DeepTranscriptionLock::state(folders.support() / "deep-transcription.lock", testsupport::testEnv());
        };
        coordinator = BackgroundJobCoordinator::make(main, runner, {kind}, functions);
        kind->root = folders.sessions();
        kind->olderThanDays = [] { return std::optional<std::int64_t>(7); };
        kind->onScanned = [this] {
            ++scans;
            // A pass starts the scan but has no rows yet. Scheduling another once the rows are in
            // is what lets the job begin.
            coordinator->schedule();
        };
        kind->onDeleted = [this](const std::string& sessionID) { deleted.push_back(sessionID); };
    }
    // A meeting labelled as LabelledSession labels one, eight days old;
    // `current`: a later transcript saved as the current one, which the
    // labels are not for.
    BuiltSession meeting(std::optional<Transcript> current = std::nullopt) const {
        MeetingRequest request;
        request.seconds = 2;
        request.transcript = threeSegmentTranscript(labelledSessionMade);
        const auto archive = folders.recording(request);
        // Saved after the first transcript, this becomes the current one, while the run written
        // below still labels the first.
        if (current) archive->saveTranscript(*current, false);
        archive->finish("complete", false);
        const BuiltSession built{archive->directory(), archive->id()};
        writeHeadRun(threeTurnRun(built.id, labelledSessionMade, {"S1", "S2", "S1"}), built.folder,
                     labelledSessionMade);
        SessionFolders::nameMeeting(built.folder, "Standup");
        // Eight days against a limit of seven. Done last, when everything else in the folder has
        // been written.
        SessionFolders::backDate(built.folder, environment.clock - std::chrono::seconds(8 * day));
        return built;
    }
    // A full pass, the scan it starts and the job that scan's pass starts, to
    // the job's end.
    bool run() {
        // Counted before scheduling, so the wait is for a new release. The coordinator also
        // releases when the check says there is nothing to do, so true does not mean that the tool
        // ran.
        const std::size_t ends = environment.releases.size();
        coordinator->schedule();
        return pumpUntil(*main, [&] { return environment.releases.size() > ends; }, std::chrono::seconds(120));
    }
    // A full pass and the scan it starts, with the pass that scan asks for.
    void scanAgain() {
        // Compares with the count so far, so an earlier scan cannot satisfy the wait.
        const int before = scans;
        coordinator->schedule();
        ASSERT_TRUE(pumpUntil(*main, [&] { return scans > before; }));
        main->runUntilIdle();
    }
    // Tasks still queued may call hooks that use this object, so they run before its members go.
    ~RealTool() { main->runUntilIdle(); }
};

TEST(AudioCleanupJobs, TheRealToolDeletesTheAudioOfALabelledMeetingEightDaysOld) {
    RealTool tool;
    const BuiltSession meeting = tool.meeting();
    // Makes sure the audio was there to begin with, so its absence at the end shows a deletion.
    ASSERT_TRUE(fs::is_directory(meeting.folder / "audio"));
    LogCapture capture;
    ASSERT_TRUE(tool.run());
    EXPECT_EQ(tool.scans, 1);
    EXPECT_EQ(tool.environment.begun.at(0), std::make_pair(meeting.id, std::string("Deleting old audio\u2026")));
    ASSERT_EQ(tool.environment.releases.size(), 1u);
    // The hold is dereferenced on the next line, so it has to be there.
    ASSERT_TRUE(tool.environment.releases[0].hold);
    EXPECT_EQ(tool.environment.releases[0].hold->command(), ReviewMaintenance::Command::deleteAudio);
    EXPECT_EQ(tool.deleted, std::vector<std::string>{meeting.id});
    EXPECT_FALSE(fs::exists(meeting.folder / "audio"));
    // The marker file stays behind in the folder and records that the audio was deleted rather
    // than lost.
    EXPECT_TRUE(fs::is_regular_file(SessionPaths::audioDeleted(meeting.folder)));
    EXPECT_TRUE(capture.contains("Audio cleanup deleted the audio of " + meeting.id))
        << ::testing::PrintToString(capture.messages("meeting"));
    EXPECT_EQ(tool.kind->endedSessions(), std::set<std::string>{meeting.id});
}

TEST(AudioCleanupJobs, TheRealCheckStartsNoProcessForLabelsOfAnotherTranscript) {
    RealTool tool;
    Transcript later = threeSegmentTranscript(labelledSessionMade);
    // Needs an id other than the labelled transcript's, since that difference is what makes the
    // check refuse.
    later.id = "TR9";
    const BuiltSession meeting = tool.meeting(later);
    // Taking a lock can create or touch its file, so the lock files are left out; everything else
    // in the folder must stay the same.
    const auto before = folderSnapshot(meeting.folder, {".processing.lock", ".writer.lock", ".speakers.lock"});
    LogCapture capture;
    ASSERT_TRUE(tool.run());
    // The job did begin, because the check runs as part of it; it ended when the check answered
    // no.
    EXPECT_EQ(tool.environment.begun.size(), 1u);
    EXPECT_EQ(tool.kind->endedSessions(), std::set<std::string>{meeting.id});
    EXPECT_TRUE(tool.deleted.empty());
    EXPECT_TRUE(fs::is_directory(meeting.folder / "audio"));
    EXPECT_EQ(folderSnapshot(meeting.folder, {".processing.lock", ".writer.lock", ".speakers.lock"}), before);
    // No run ended: the command never started.
    const auto messages = capture.messages("meeting");
    // Each way a run can end logs a line with this beginning, so its absence shows that no run was
    // reported.
    EXPECT_FALSE(std::any_of(messages.begin(), messages.end(), [](const std::string& message) {
        return message.starts_with("Audio cleanup");
    })) << ::testing::PrintToString(messages);

    // Not tried again in this run, even after a rescan.
    tool.kind->rescan();
    tool.environment.advance(3600);
    tool.scanAgain();
    EXPECT_EQ(tool.scans, 2);
    EXPECT_FALSE(tool.coordinator->isRunning());
    // The second scan found the meeting again, but the count of begun jobs has not moved.
    EXPECT_EQ(tool.environment.begun.size(), 1u);
}

#endif  // AUREN_MURMEL_PATH

}  // namespace AudioCleanupJobsTests
}  // namespace auren
