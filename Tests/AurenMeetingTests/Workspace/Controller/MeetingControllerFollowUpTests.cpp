/*
 * Drives the work the meeting controller does after a meeting: relabelling speakers automatically,
 * answering whether saved labels are ready, and offering a labelled meeting for naming. The tests
 * set the listed meetings and the remembered attempts or dismissals in a `FollowUpFixture`,
 * trigger a check or refresh, and pump its main executor until the answer has come back from the
 * listing. The fixture's recorded effects and saves then show what the controller did. Where a
 * command has to run, `StandIn` scripts a probe program that waits for the test, so the state
 * during the run can be looked at. Cases about failing starts point the launcher at a path that
 * does not exist.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "Workspace/Controller/FollowUpTestSupport.hpp"
#include "LaunchTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingControllerFollowUpTests {

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

// The stand-in tool's steps for `session diarize`: it writes its arguments,
// waits until the test lets it go, then exits with `status`.
struct StandIn {
    TemporaryFolder folder;
    fs::path arguments = folder.path() / "arguments";
    fs::path go = folder.path() / "go";
    // Declared last because the constructor builds its value from `arguments` and `go`, which must
    // be initialized by then.
    EnvironmentScope steps;

    explicit StandIn(int status)
        : steps("LAUNCH_PROBE_STEPS",
                "args-to:" + arguments.string() + "|await:" + go.string() + "|exit:" + std::to_string(status)) {}

    // The file's existence is the signal, so it is written empty.
    void letGo() const { writeFile(go, ""); }
    // Splits the recorded arguments at line ends. A last piece without its line end is left out:
    // "a\nb" gives just "a".
    std::vector<std::string> argumentLines() const {
        std::vector<std::string> lines;
        std::string line;
        for (const char c : readFile(arguments)) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
};

// Runs one check to its end: the listing and, when a command started, its exit.
void checkToTheEnd(FollowUpFixture& f, const StandIn& tool) {
    f.controller->autoRelabel().run();
    // A failed ASSERT leaves this helper but not the test that called it. It waits for the
    // fixture's first listing, so it suits a fixture that has listed nothing yet.
    ASSERT_TRUE(f.listed(1));
    // An id is set once a command has started for a meeting. Without a candidate there is none,
    // and waiting for the tool would be pointless.
    if (f.controller->autoRelabel().relabellingSessionID()) {
        tool.letGo();
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return !f.controller->autoRelabel().relabelling(); }));
        f.flush();
    }
    EXPECT_FALSE(f.controller->autoRelabel().relabelling());
}

TEST(MeetingControllerAutoRelabel, WithoutALauncherOrModelsACheckOnlyNotesItsTime) {
    const struct {
        const char* what;
        bool launcher;
        bool models;
    } cases[] = {{"no maintenance launcher", false, true}, {"no speaker models", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FollowUpFixture f;
        // In the other case the fixture's launcher stays unset, which is how the controller learns
        // that it has none.
        if (c.launcher) f.maintenance = MaintenanceLauncher::make(launchProbe(), f.main, WorkerPool::current().timer());
        f.modelsInstalled = c.models;
        f.rows.set({finishedMeeting("A", f.root, f.now, 3600s)});
        MeetingController& controller = f.make();
        // Moves the clock away from the time the controller was made, so the time noted below can
        // only come from the check.
        f.timer->advance(5s);

        controller.autoRelabel().run();
        // The time is noted even though nothing could run, so the polling turn waits a full
        // interval before it tries again.
        EXPECT_EQ(controller.autoRelabel().lastRelabel(), f.timer->now());
        EXPECT_FALSE(controller.autoRelabel().relabelling());
        f.flush();
        EXPECT_EQ(f.rows.count(), 0u) << "nothing is listed";
        EXPECT_TRUE(f.savedAttempts.empty());
        EXPECT_TRUE(f.autoRelabels.empty());
        EXPECT_EQ(f.inUseChanges, 0u);
    }
}

TEST(MeetingControllerAutoRelabel, RunsTheToolOnTheMeetingAndShowsItsUseUntilItEnds) {
    for (const int status : {0, 1}) {
        SCOPED_TRACE(status);
        // Made before the fixture, and so destroyed after it: the steps and the folder stay in
        // place for as long as the fixture's launcher and controller exist.
        const StandIn tool(status);
        FollowUpFixture f;
        f.maintenance = MaintenanceLauncher::make(launchProbe(), f.main, WorkerPool::current().timer());
        const SessionSummary meeting = finishedMeeting("A", f.root, f.now, 3600s);
        f.rows.set({meeting});
        MeetingController& controller = f.make();

        controller.autoRelabel().run();
        // The relabel counts as running from the moment of the check, while the listing is still
        // out. The session id follows when a meeting has been picked and its command started,
        // hence the wait on the next line.
        EXPECT_TRUE(controller.autoRelabel().relabelling());
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return controller.autoRelabel().relabellingSessionID().has_value(); }));
        EXPECT_EQ(controller.autoRelabel().relabellingSessionID(), "A");
        EXPECT_EQ(controller.uses().use("A"), "Labelling speakers automatically…");
        EXPECT_EQ(f.autoRelabels, (std::vector<std::pair<std::string, bool>>{{"A", true}}));
        // Counting at the start means that a command which fails or never ends still uses up one
        // of the meeting's attempts.
        EXPECT_EQ(f.attempts, (RelabelAttempts{{"A", 1}})) << "counted when it starts";

        // One relabel at a time: a check meanwhile lists nothing.
        controller.autoRelabel().run();
        // Gives a wrongly started second listing the chance to run, so that the count of 1 below
        // proves something.
        f.flush();
        EXPECT_EQ(f.rows.count(), 1u);

        // The tool writes its arguments before it waits, so once the file exists the command is
        // running and held, and its arguments can be read later.
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return fs::exists(tool.arguments); }));
        tool.letGo();
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return !controller.autoRelabel().relabelling(); }));
        EXPECT_EQ(tool.argumentLines(),
                  (std::vector<std::string>{"session", "diarize", meeting.directory.string(), "--json"}));
        EXPECT_EQ(controller.autoRelabel().relabellingSessionID(), std::nullopt);
        EXPECT_EQ(controller.uses().use("A"), std::nullopt) << "whatever its exit status";
        // One change when the meeting was marked as in use and one when the mark was taken away.
        EXPECT_EQ(f.inUseChanges, 2u);
        EXPECT_EQ(f.autoRelabels, (std::vector<std::pair<std::string, bool>>{{"A", true}, {"A", false}}));
        EXPECT_EQ(f.attempts, (RelabelAttempts{{"A", 1}})) << "the end counts nothing";
        // The first listing chose the meeting; this second one is asked for by the end of the
        // command.
        ASSERT_TRUE(f.listed(2)) << "the naming offer is refreshed after it";
    }
}

TEST(MeetingControllerAutoRelabel, PicksByTheAttemptsMadeAndPassesOverMeetingsInUseOrUnderReview) {
    // A count of 1 still allows another try and a count of 2 does not. In the third case both
    // meetings stand at 2, so nothing is picked and the counts stay as they were. In the last two
    // cases B would be preferred but is passed over, and A gets the attempt.
    const struct {
        const char* what;
        RelabelAttempts attempts;
        std::set<std::string> underReview;
        std::optional<std::string> inUse;
        std::optional<std::string> picked;
        RelabelAttempts after;
    } cases[] = {
        {"never tried", {}, {}, std::nullopt, "B", {{"B", 1}}},
        {"tried once", {{"B", 1}}, {}, std::nullopt, "B", {{"B", 2}}},
        {"tried twice: never again", {{"B", 2}, {"A", 2}}, {}, std::nullopt, std::nullopt, {{"B", 2}, {"A", 2}}},
        {"under review", {}, {"B"}, std::nullopt, "A", {{"A", 1}}},
        {"in use", {}, {}, "B", "A", {{"A", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StandIn tool(0);
        FollowUpFixture f;
        f.maintenance = MaintenanceLauncher::make(launchProbe(), f.main, WorkerPool::current().timer());
        // B is the newer meeting, which the policy prefers.
        f.rows.set({finishedMeeting("A", f.root, f.now, 7200s), finishedMeeting("B", f.root, f.now, 3600s)});
        f.attempts = c.attempts;
        f.underReview = c.underReview;
        MeetingController& controller = f.make();
        if (c.inUse) {
            // The use begins before the check, so the pick has to respect it; the end of the test
            // makes sure that the relabel of A did not end it.
            ASSERT_TRUE(controller.uses().beginUsing(*c.inUse, "Exporting…"));
        }

        checkToTheEnd(f, tool);
        if (c.picked) {
            // One announcement for the start and one for the end, both for the picked meeting.
            ASSERT_EQ(f.autoRelabels.size(), 2u);
            EXPECT_EQ(f.autoRelabels.front().first, *c.picked);
        } else {
            EXPECT_TRUE(f.autoRelabels.empty());
            EXPECT_TRUE(f.savedAttempts.empty()) << "a check without a candidate saves nothing";
        }
        EXPECT_EQ(f.attempts, c.after);
        if (c.inUse) {
            EXPECT_EQ(controller.uses().use(*c.inUse), "Exporting…") << "the other use stays";
        }
    }
}

TEST(MeetingControllerAutoRelabel, AttemptsOfOldOrUnlistedMeetingsGoOnlyWhenACandidateIsFound) {
    const StandIn tool(0);
    FollowUpFixture f;
    f.maintenance = MaintenanceLauncher::make(launchProbe(), f.main, WorkerPool::current().timer());
    // 604'800 s are seven days. `old` lies one second beyond them and may lose its count, while
    // `edge` lies exactly on the limit and keeps it.
    SessionSummary old = finishedMeeting("old", f.root, f.now, 604'801s);
    SessionSummary edge = finishedMeeting("edge", f.root, f.now, 604'800s);
    edge.hasSpeakerEdits = true;  // never a candidate, but young enough to keep its count
    // "gone" has a count but is in neither listing below, so it stands for a meeting that was
    // deleted.
    f.attempts = {{"old", 1}, {"edge", 1}, {"gone", 1}};
    f.rows.set({old, edge});
    MeetingController& controller = f.make();

    checkToTheEnd(f, tool);
    EXPECT_TRUE(f.savedAttempts.empty()) << "no candidate: the old counts stay";
    // All three counts survive, even those of "old" and "gone": pruning is part of starting an
    // attempt, not of checking.
    EXPECT_EQ(f.attempts.size(), 3u);

    f.rows.set({old, edge, finishedMeeting("new", f.root, f.now, 60s)});
    f.timer->advance(31s);
    controller.autoRelabel().run();
    ASSERT_TRUE(f.listed(2));
    ASSERT_FALSE(f.savedAttempts.empty());
    // With "new" as a candidate, the counts are cleaned in the same step: "old" goes for its age,
    // "gone" because it is not listed, "edge" stays at 1, and "new" gets its first attempt.
    EXPECT_EQ(f.attempts, (RelabelAttempts{{"edge", 1}, {"new", 1}}));
    tool.letGo();
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return !controller.autoRelabel().relabelling(); }));
}

TEST(MeetingControllerAutoRelabel, ACommandThatCannotStartLeavesNoTraceButThePrunedAttempts) {
    FollowUpFixture f;
    // The path names no existing program, so the launch fails after the meeting has been chosen
    // and marked as in use.
    f.maintenance =
        MaintenanceLauncher::make(f.folder.path() / "missing" / "murmel", f.main, WorkerPool::current().timer());
    f.attempts = {{"gone", 1}};
    f.rows.set({finishedMeeting("A", f.root, f.now, 3600s)});
    MeetingController& controller = f.make();

    controller.autoRelabel().run();
    ASSERT_TRUE(f.listed(1));
    EXPECT_FALSE(controller.autoRelabel().relabelling());
    EXPECT_EQ(controller.autoRelabel().relabellingSessionID(), std::nullopt);
    EXPECT_EQ(controller.uses().use("A"), std::nullopt);
    // The mark is set before the launch is tried, so a failed launch has to take it away again;
    // otherwise the meeting would stay blocked.
    EXPECT_EQ(f.inUseChanges, 2u) << "marked, then unmarked";
    EXPECT_TRUE(f.autoRelabels.empty()) << "nothing is announced";
    ASSERT_EQ(f.savedAttempts.size(), 1u);
    // The pruned counts are saved even though the launch failed. A gets no count, as an attempt
    // that never ran must not bring it closer to its limit of two.
    EXPECT_EQ(f.attempts, RelabelAttempts{}) << "pruned, and this attempt not counted";

    // The meeting may be chosen again at the next check.
    controller.autoRelabel().run();
    EXPECT_TRUE(controller.autoRelabel().relabelling());
    // This second check fails to start as well. Waiting for it keeps its listing from still being
    // out when the fixture is torn down.
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return !controller.autoRelabel().relabelling(); }));
}

TEST(MeetingControllerAutoRelabel, ThePollingTurnChecksAtMostEveryIntervalWhileIdle) {
    FollowUpFixture f;
    // No meetings are listed and the tool does not exist, so the turns below can note their time
    // and list, but never run a command.
    f.maintenance =
        MaintenanceLauncher::make(f.folder.path() / "missing" / "murmel", f.main, WorkerPool::current().timer());
    MeetingController& controller = f.make();

    // Takes one polling turn to its end. The check's listing is work of its own that may outlast
    // the turn, so it is flushed before the counts are read.
    auto turn = [&] {
        const auto running = controller.step();
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return running.isFinished(); }));
        f.flush();
    };
    turn();
    EXPECT_EQ(controller.autoRelabel().lastRelabel(), f.timer->now()) << "the first turn checks";
    EXPECT_EQ(f.rows.count(), 1u);
    const auto first = controller.autoRelabel().lastRelabel();
    // 29 s after the first check is too soon; the further second makes it 30 s, and an interval
    // that is exactly over counts as due.
    f.timer->advance(29s);
    turn();
    EXPECT_EQ(controller.autoRelabel().lastRelabel(), first) << "too soon";
    f.timer->advance(1s);
    turn();
    EXPECT_EQ(controller.autoRelabel().lastRelabel(), f.timer->now());
    EXPECT_EQ(f.rows.count(), 2u);
}

TEST(MeetingControllerAutoRelabel, StartUpRefreshesTheOfferAndChecksOnce) {
    FollowUpFixture f;
    f.maintenance =
        MaintenanceLauncher::make(f.folder.path() / "missing" / "murmel", f.main, WorkerPool::current().timer());
    f.rows.set({labelledMeeting("A", f.root, f.now, 3600s, "run-1")});
    MeetingController& controller = f.make();

    controller.attachOnLaunch();
    EXPECT_EQ(controller.autoRelabel().lastRelabel(), f.timer->now());
    // Start-up lists twice, once for the naming offer and once for the relabel check. Waiting for
    // both makes the later look at the caches meaningful.
    ASSERT_TRUE(f.listed(2));
    EXPECT_EQ(f.offerEffects(), (std::vector<std::string>{"offer A Meeting A"}));
    EXPECT_EQ(f.rows.caches().size(), 1u) << "every listing shares the one catalogue cache";
}

// MARK: - Saved labels

TEST(MeetingControllerLabels, ALabellingCommandLeavesReadyLabelsOnlyWhenItDidItsWork) {
    // Codes 1 and 2 answer false without looking at the folder, even when labels would be ready,
    // so their reads stay at 0. Codes 0 and 3 read once and pass on what they find: code 3 gives
    // true or false depending on the labels.
    const struct {
        std::int32_t code;
        bool labelsReady;
        bool expected;
        std::size_t reads;
    } cases[] = {{1, true, false, 0}, {2, true, false, 0}, {0, true, true, 1}, {3, true, true, 1}, {3, false, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::atomic<std::size_t> reads = 0;  // outlives the fixture's pool
        FollowUpFixture f;
        // Called away from the test's own thread, which is why the counter is atomic.
        f.labelsReady = [&](const fs::path&) {
            reads += 1;
            return c.labelsReady;
        };
        MeetingController& controller = f.make();
        const auto answer = controller.labels().labellingCommandEnded(f.root / "A.auren", c.code);
        ASSERT_TRUE(pumpUntil(*f.main, [&] { return answer.isFinished(); }));
        EXPECT_EQ(answer.get(), c.expected);
        EXPECT_EQ(reads.load(), c.reads);
    }
}

TEST(MeetingControllerLabels, AFolderWithoutSavedLabelsHasNoneReady) {
    // `labelsReady` is left unset, so the real check of the folder answers here.
    FollowUpFixture f;
    MeetingController& controller = f.make();
    fs::create_directories(f.root / "A.auren");
    const auto answer = controller.labels().labellingCommandEnded(f.root / "A.auren", 0);
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return answer.isFinished(); }));
    EXPECT_FALSE(answer.get());
    // Asks the same check directly. The answer above was therefore false because of the folder,
    // not because of the exit code, which was 0.
    EXPECT_FALSE(LabelsReadyCheck::speakerLabelsReady(f.root / "A.auren", testsupport::testEnv()));
}

// MARK: - Naming offer

TEST(MeetingControllerNamingOffer, TheNewestRefreshAloneSetsTheOffer) {
    FollowUpFixture f(2);
    f.rows.set({labelledMeeting("A", f.root, f.now, 3600s, "run-1")});
    MeetingController& controller = f.make();

    f.rows.holdNext();
    controller.namingOffers().refresh();
    // The first listing must be held before the rows change. If it had not begun yet, it could see
    // B as well, and there would be no stale answer to drop.
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.rows.waiting() == 1; }));
    f.rows.set({labelledMeeting("B", f.root, f.now, 60s, "run-2")});
    controller.namingOffers().refresh();
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return controller.namingOffers().offer().has_value(); }));
    EXPECT_EQ(controller.namingOffers().offer(), (MeetingController::NamingOffer{"B", "Meeting B", "run-2"}));

    // The first listing comes back late, with A: it is dropped.
    f.rows.release();
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.rows.waiting() == 0; }));
    // The released listing still has to hand its answer to the main executor; without this the
    // test could end before the stale answer arrived.
    f.flush();
    // The stale listing held A. Had it been applied, the offer would have gone back to A and a
    // third effect would have been recorded.
    EXPECT_EQ(controller.namingOffers().offer()->sessionID, "B");
    EXPECT_EQ(f.offerEffects(), (std::vector<std::string>{"offer B Meeting B"}));
}

TEST(MeetingControllerNamingOffer, OpeningTheReviewOfTheOfferedMeetingWithdrawsItUntilANewLabelling) {
    FollowUpFixture f;
    f.rows.set({labelledMeeting("A", f.root, f.now, 3600s, "run-1")});
    MeetingController& controller = f.make();
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(1));
    ASSERT_EQ(f.offerEffects(), (std::vector<std::string>{"offer A Meeting A"}));

    controller.reviewOpened("B");
    EXPECT_EQ(controller.namingOffers().offer()->sessionID, "A") << "another meeting's review changes nothing";
    EXPECT_TRUE(f.savedDismissed.empty());

    // Opening the review dismisses the pair of meeting and run, not the meeting as such. That is
    // why "run-1" stays hidden at the next refresh while "run-2" of the same meeting is offered
    // again.
    controller.reviewOpened("A");
    EXPECT_EQ(controller.namingOffers().offer(), std::nullopt);
    EXPECT_EQ(f.dismissed, (DismissedOffers{{"A", "run-1"}}));
    EXPECT_EQ(f.offerEffects(), (std::vector<std::string>{"offer A Meeting A", "clear A"}));

    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(2));
    EXPECT_EQ(controller.namingOffers().offer(), std::nullopt) << "the same run is not offered again";

    f.rows.set({labelledMeeting("A", f.root, f.now, 60s, "run-2")});
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(3));
    EXPECT_EQ(controller.namingOffers().offer(), (MeetingController::NamingOffer{"A", "Meeting A", "run-2"}));
}

TEST(MeetingControllerNamingOffer, AWithdrawalDropsTheRefreshInFlight) {
    FollowUpFixture f(2);
    f.rows.set({labelledMeeting("A", f.root, f.now, 3600s, "run-1")});
    MeetingController& controller = f.make();
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(1));

    // "run-2" has not been dismissed, so the held refresh would offer it if it were applied. The
    // empty offer at the end can therefore only come from the withdrawal dropping that refresh.
    f.rows.set({labelledMeeting("A", f.root, f.now, 60s, "run-2")});
    f.rows.holdNext();
    controller.namingOffers().refresh();
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.rows.waiting() == 1; }));
    controller.reviewOpened("A");
    f.rows.release();
    ASSERT_TRUE(pumpUntil(*f.main, [&] { return f.rows.waiting() == 0; }));
    f.flush();
    EXPECT_EQ(controller.namingOffers().offer(), std::nullopt);
    EXPECT_EQ(f.offerEffects(), (std::vector<std::string>{"offer A Meeting A", "clear A"}));
}

TEST(MeetingControllerNamingOffer, TheOfferFollowsTheListingAndKeepsOnlyListedDismissals) {
    FollowUpFixture f;
    // A dismissal left from an earlier time, for a meeting that no listing below contains.
    f.dismissed = {{"gone", "run-9"}};
    MeetingController& controller = f.make();

    // An empty listing forgets nothing and offers nothing.
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(1));
    // An empty listing may also mean that the meetings could not be seen, so dismissals are pruned
    // only against a listing that holds something.
    EXPECT_TRUE(f.savedDismissed.empty());
    EXPECT_TRUE(f.offerEffects().empty());

    SessionSummary noRun = labelledMeeting("A", f.root, f.now, 3600s, "run-1");
    // Without a run id a dismissal would have nothing to refer to, so such a meeting is left out
    // of the offers.
    noRun.runID.reset();
    f.rows.set({noRun});
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(2));
    EXPECT_EQ(f.dismissed, DismissedOffers{}) << "the dismissal of a meeting no longer listed goes";
    EXPECT_EQ(controller.namingOffers().offer(), std::nullopt) << "a meeting without a run id is not offered";

    f.rows.set({labelledMeeting("A", f.root, f.now, 3600s, "run-1")});
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(3));
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(4));
    EXPECT_EQ(f.offerEffects(), (std::vector<std::string>{"offer A Meeting A"})) << "an equal offer is not sent again";

    // B ended 60 s ago and A an hour ago, so the newer B takes the place of A. The effect for B
    // alone is sent, without a "clear A" before it.
    f.rows.set({labelledMeeting("A", f.root, f.now, 3600s, "run-1"), labelledMeeting("B", f.root, f.now, 60s, "run-2")});
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(5));
    EXPECT_EQ(f.offerEffects(), (std::vector<std::string>{"offer A Meeting A", "offer B Meeting B"}))
        << "a replaced offer is not withdrawn first";

    // B stays the newest meeting but its speakers have been edited, so it no longer needs naming.
    // A is still listed with its run, yet the offer is cleared and does not fall back to it.
    SessionSummary edited = labelledMeeting("B", f.root, f.now, 60s, "run-2");
    edited.hasSpeakerEdits = true;
    f.rows.set({labelledMeeting("A", f.root, f.now, 3600s, "run-1"), edited});
    controller.namingOffers().refresh();
    ASSERT_TRUE(f.listed(6));
    EXPECT_EQ(controller.namingOffers().offer(), std::nullopt);
    EXPECT_EQ(f.offerEffects().back(), "clear B");
}

}  // namespace MeetingControllerFollowUpTests
}  // namespace auren
