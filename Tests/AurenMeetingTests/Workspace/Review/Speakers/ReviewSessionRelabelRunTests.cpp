/*
 * Checks what becomes of a queued relabel once its command has ended: which message is taken from
 * the command's files, how the exit status turns into success, incomplete or unavailable, and when
 * the saved labels are read again. The run tests queue a Relabel on a RunningReview and settle it;
 * where a launcher works, a probe program acts out the steps named in LAUNCH_PROBE_STEPS, which
 * must be set before the operation is queued. Afterwards they compare the failure, the relabel
 * notices, the queue's versions and the command files left over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenMeetingTests/Workspace/Review/RunningReview.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionRelabelRunTests {

using Operation = ReviewSession::Operation;
using testsupport::EnvironmentScope;
using testsupport::RunningReview;
using Failure = RunningReview::Failure;
using Kind = AurenError::Kind;

std::vector<testsupport::SpokenTurn> twoSpeakers() {
    return {{.id = "T1", .start = 0, .end = 3, .speakerID = "S1", .words = "one two three"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "four five six"}};
}

// The arguments a review passes the tool; the probe takes its steps from
// LAUNCH_PROBE_STEPS instead.
std::vector<std::string> diarize(RunningReview& fixture) {
    return {"session", "diarize", fixture.review.meeting().session().string(), "--keep-transcript", "--json"};
}

TEST(ReviewSessionRelabelRun, TheToolsMessageIsItsJSONMessageThenItsSummaryThenItsLastErrorLine) {
    // Valid JSON with a usable message, one byte over the limit, so that size alone can be the
    // reason it is not read. The padding fills what head and tail leave of commandMessageLimit +
    // 1.
    const std::string bigJSON = [] {
        const std::string head = R"({"message":"Too big to read","pad":")";
        const std::string tail = R"("})";
        return head + std::string(ReviewRelabelling::commandMessageLimit + 1 - head.size() - tail.size(), 'x') + tail;
    }();
    // Guards the arithmetic above, on which the case at the limit depends as well, since it is cut
    // from this string.
    ASSERT_EQ(bigJSON.size(), static_cast<std::size_t>(ReviewRelabelling::commandMessageLimit + 1));
    struct Case {
        const char* what;
        std::optional<std::string> output;  // none: no file
        std::optional<std::string> errors;
        std::optional<std::string> expected;
    };
    // For the case at the limit, three characters come off the end of bigJSON, one x and the
    // closing quote and brace, and the quote and brace go back on: limit + 1 - 3 + 2 gives exactly
    // the limit. In the error text "first\nError: the last one\n\n" the blank end is skipped, the
    // last line with words is taken and its "Error: " prefix is dropped.
    const std::vector<Case> cases{
        {"a JSON message beats standard error", R"({"message":"Labelled 3 speakers.","summary":"s"})",
         "warning: slow\n", "Labelled 3 speakers."},
        {"an empty message gives the summary", R"({"message":"","summary":"Nothing to label."})", "e\n",
         "Nothing to label."},
        {"a message that is no string gives the summary", R"({"message":7,"summary":"Done."})", std::nullopt,
         "Done."},
        {"output that is not JSON gives the last error line", "Labelling…\n", "first\nError: the last one\n\n",
         "the last one"},
        {"a JSON array is no object", R"(["message"])", "from errors\n", "from errors"},
        {"neither key usable", R"({"message":"","summary":""})", "from errors\n", "from errors"},
        {"output over the limit is not read", bigJSON, "from errors\n", "from errors"},
        {"output at the limit is read", bigJSON.substr(0, bigJSON.size() - 3) + "\"}", "from errors\n",
         "Too big to read"},
        {"no output file", std::nullopt, "from errors\n", "from errors"},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
        {"an empty error file", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that a case without a file cannot pick up one written for
        // the case before it.
        const testsupport::TemporaryFolder folder;
        const std::filesystem::path output = folder.path() / "auren-command-1.out";
        const std::filesystem::path errors = folder.path() / "auren-command-2.err";
        // Written only if the case has a value, which keeps a missing file apart from an empty
        // one. Mode 0600 lets only the owner read and write it.
        if (c.output) AtomicFile::write(*c.output, output, 0600, testsupport::testEnv());
        if (c.errors) AtomicFile::write(*c.errors, errors, 0600, testsupport::testEnv());
        // When neither file has usable text the result is std::nullopt, not an empty string.
        EXPECT_EQ(ReviewCommandMessage::read(output, errors, testsupport::testEnv()), c.expected) << c.what;
    }
}

TEST(ReviewSessionRelabelRun, TheExitStatusDecidesTheOutcomeAndTheNewLabelsAreTakenInEitherWay) {
    struct Case {
        const char* what;
        std::string steps;
        std::optional<Failure> expected;
        bool exportsOwed;  // a pending rewrite is still owed afterwards
    };
    // Exit 0 is success, 3 is incomplete, and the 1 and 2 used here are unavailable. The command's
    // own message becomes the sentence; without one a fixed sentence stands in, which for a
    // failure names the code, as in "(code 2)". In the third case "Traceback" on standard error
    // loses to the JSON message.
    const std::vector<Case> cases{
        {"success", "out:{\"summary\":\"Labelled.\"}|exit:0", std::nullopt, false},
        {"a silent failure", "exit:2",
         Failure{Kind::unavailable, "Murmel could not label the speakers again (code 2)."}, true},
        {"a failure with a JSON message and other errors",
         "err:Traceback|out:{\"message\":\"The audio is missing.\"}|exit:1",
         Failure{Kind::unavailable, "The audio is missing."}, true},
        {"a failure that says so on standard error", "err:Error: no speakers found|err:|exit:1",
         Failure{Kind::unavailable, "no speakers found"}, true},
        {"a silent partial success", "exit:3", Failure{Kind::incomplete, "The speakers were not labelled again."},
         false},
        {"a partial success with a message", "out:{\"message\":\"Only the microphone was labelled.\"}|exit:3",
         Failure{Kind::incomplete, "Only the microphone was labelled."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the fixture and therefore destroyed after it, so the steps stay set for
        // as long as the fixture can start the probe.
        const EnvironmentScope steps("LAUNCH_PROBE_STEPS", c.steps);
        RunningReview fixture(twoSpeakers());
        fixture.open(true);
        // Set by hand so that the outcome can be seen: exit 0 and 3 clear it, 1 and 2 leave it
        // owed.
        fixture.state().exports->pending = true;
        const auto version = fixture.editQueue().savedVersion();

        const auto relabel = fixture.queue(Operation::Relabel{diarize(fixture)});
        ASSERT_TRUE(fixture.settle(relabel));

        EXPECT_EQ(RunningReview::failureOf(*relabel), c.expected);
        // One notice at the start and one at the end, after a failure too, so the window is told
        // that the relabel is over.
        EXPECT_EQ(fixture.relabelChanges, (std::vector<bool>{true, false}));
        EXPECT_EQ(fixture.editQueue().savedVersion(), version + 1) << "reread whatever the status";
        EXPECT_EQ(fixture.editQueue().externalVersion(), fixture.editQueue().savedVersion()) << "taken in as changed outside";
        EXPECT_FALSE(fixture.state().reloadProblem);
        EXPECT_EQ(fixture.state().exports->pending, c.exportsOwed);
        // A rewrite still owed needs a timer, and a settled one must leave none behind.
        EXPECT_EQ(fixture.state().exports->timer.has_value(), c.exportsOwed) << "a pending rewrite restarted";
        EXPECT_TRUE(fixture.commandFilesLeft().empty());
    }
}

TEST(ReviewSessionRelabelRun, LabelsThatDoNotRereadAfterASuccessLeaveTheReviewReadOnlyWithoutAnError) {
    const EnvironmentScope steps("LAUNCH_PROBE_STEPS", "exit:0");
    RunningReview fixture(twoSpeakers());
    fixture.open(true);
    const std::filesystem::path session = fixture.review.meeting().session();
    const std::filesystem::path moved = session.string() + "-moved";
    // With the folder moved away the reread finds nothing at the session's path, while the probe,
    // which only exits with 0, still succeeds.
    std::filesystem::rename(session, moved);

    const auto relabel = fixture.queue(Operation::Relabel{diarize(fixture)});
    ASSERT_TRUE(fixture.settle(relabel));
    // Put back only after the operation has settled; any earlier, the reread could have found the
    // folder.
    std::filesystem::rename(moved, session);

    // The command succeeded, so the operation reports no failure; the trouble with the reread goes
    // to reloadProblem instead.
    EXPECT_EQ(RunningReview::failureOf(*relabel), std::nullopt);
    ASSERT_TRUE(fixture.state().reloadProblem);
    // Only the fixed opening is compared; the detail after the colon is left open and printed if
    // the check fails.
    EXPECT_TRUE(fixture.state().reloadProblem->starts_with(
        "The window could not reread the speaker labels after labelling them again: "))
        << *fixture.state().reloadProblem;
    EXPECT_EQ(fixture.relabelChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(fixture.commandFilesLeft().empty());
}

TEST(ReviewSessionRelabelRun, WithoutALauncherOrWithAToolThatCannotStartNothingIsLeftBehind) {
    {
        RunningReview fixture(twoSpeakers());
        // Opened without a launcher, the relabel is refused before it announces itself or creates
        // its temporary folder.
        fixture.open(false);
        const auto relabel = fixture.queue(Operation::Relabel{diarize(fixture)});
        ASSERT_TRUE(fixture.settle(relabel));
        EXPECT_EQ(RunningReview::failureOf(*relabel),
                  (Failure{Kind::unavailable, "Speakers cannot be labelled from here."}));
        EXPECT_TRUE(fixture.relabelChanges.empty()) << "the window is not told";
        EXPECT_FALSE(std::filesystem::exists(fixture.temporaryFolder())) << "no file made";
    }
    {
        RunningReview fixture(twoSpeakers());
        fixture.open(false);
        // Put in after opening, this launcher points to a program that does not exist, so the
        // relabel gets past the check for a launcher and fails on starting.
        fixture.state().maintenance = MaintenanceLauncher::make(
            fixture.temporaryFolder() / "missing" / "murmel", fixture.review.main, WorkerPool::current().timer());
        const auto version = fixture.editQueue().savedVersion();
        const auto relabel = fixture.queue(Operation::Relabel{diarize(fixture)});
        ASSERT_TRUE(fixture.settle(relabel));
        const auto failure = RunningReview::failureOf(*relabel);
        ASSERT_TRUE(failure);
        // The wording is left open; what counts is that the user gets a sentence.
        EXPECT_FALSE(failure->sentence.empty());
        // Unlike the case without a launcher, the start was announced, so the end must be too.
        EXPECT_EQ(fixture.relabelChanges, (std::vector<bool>{true, false}));
        // No tool ran, so the labels cannot have changed and the saved version stays put.
        EXPECT_EQ(fixture.editQueue().savedVersion(), version) << "no reread";
        EXPECT_TRUE(fixture.commandFilesLeft().empty());
    }
}

}  // namespace ReviewSessionRelabelRunTests
}  // namespace auren
