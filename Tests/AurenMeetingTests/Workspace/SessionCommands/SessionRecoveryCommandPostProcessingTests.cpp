// A meeting whose post-processing was cut short after its audio and
// transcript were saved (the recorder killed, a second Ctrl-C, SIGTERM) is
// finished by session recover: no record is left "running" and the export
// files are there, exactly as their record names them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRecoveryCommandRun.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "ControlTestSupport.hpp"
#include "Finishing/MeetingPostProcessor/SpeakerLabellingFixtures.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionRecoveryCommandPostProcessingTests {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::LabelSession;
using testsupport::TemporaryFolder;

// The whole set of files a finished meeting's export record must name. exportProblem compares both
// the count and each name with it, so a new export format needs its name here before these tests
// pass.
const std::vector<std::string> exportNames{"transcript.md", "transcript.json", "transcript.txt"};

// The child takes three arguments in this order: the session folder, the people folder and the
// file change to die at.
std::string probe() { return std::string(AUREN_TEST_HELPERS_DIR) + "/postprocess_kill_probe"; }

// Both tracks get the same fixed turns, so every recovery labels the same voices. The "3 speakers"
// that the running-record test expects rests on them.
std::shared_ptr<SpeakerDiarizer> alternatingDiarizer() {
    const DiarizerOutput turns = FakeDiarizer::alternating({"A", "B"}, 1.0, 2.0, 8);
    return std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{{"mic", turns}, {"system", turns}},
                                          FakeDiarizer::fakeInfo(), std::nullopt);
}

// A meeting, its people and a support folder of their own; the support
// folder is the one this process and its children read the user's name from.
class InterruptedMeeting {
public:
    // Works on a copy of the suite's recording, so what one test kills, removes or rewrites does
    // not reach the next.
    explicit InterruptedMeeting(const LabelSession& original) : session(original) {}

    // Beside the session folder, not inside it. The child and recover() are both given this path,
    // so they share one set of speaker profiles.
    fs::path people() const { return session.session().parent_path() / "people-Speakers"; }

    // Post-processes the meeting in a child process that dies by SIGKILL at
    // file change `dieAt` (-1: never); the child's output when it lived.
    std::string postProcessInChild(std::int64_t dieAt, bool& killed) const {
        ChildProcess child(probe(), {session.session().string(), people().string(), std::to_string(dieAt)});
        // Nothing is sent to the child; closing its input lets a read there end at once.
        child.closeInput();
        // Reads to the end of the output before waiting for the exit. The other way round, a child
        // that filled the pipe would block while this process waited for it.
        const std::string said = child.readAll();
        const int status = child.waitStatus();
        // WTERMSIG means something only when WIFSIGNALED holds. A child that exits by itself, or
        // dies of another signal, counts as not killed, so a crash of its own cannot pass for the
        // planned kill.
        killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        return said;
    }

    // Runs the command in this process with its real steps: no fakes are handed in for the work,
    // only for the diarizer and the free space. The largest possible free space keeps a full disk
    // from changing the result, and the progress lines are dropped.
    SessionRecoveryCommand::Outcome recover() const {
        SessionRecoveryCommand::Request request;
        request.session = session.session();
        return SessionRecoveryCommand::run(
            request,
            {.diarizer = alternatingDiarizer(),
             .freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
             .profiles = std::make_shared<SpeakerProfileStore>(people(), testsupport::testEnv()),
             .workers = WorkerPool::current(),
             .env = testsupport::testEnv()},
            [](const std::string&) {});
    }

    // Nothing when the child died before it wrote its first record. A record that is there but
    // cannot be decoded throws, which fails the test.
    std::optional<PostProcessingRecord> record() const {
        const auto file = SessionPaths::postprocess(session.session());
        if (!fs::exists(file)) return std::nullopt;
        return AurenJSON::decode<PostProcessingRecord>(testsupport::readFile(file));
    }

    // Why the export files are not the three files their record names, or
    // nothing when they are.
    std::optional<std::string> exportProblem() const {
        // Returns the first problem found, from the record as a whole down to single files. A
        // missing, damaged or pending record ends the check early, since its digests could not be
        // relied on.
        const SessionExports::RecordRead read = SessionExports::readRecordChecked(session.session(), testsupport::testEnv());
        if (!read.record || read.damaged) return "no usable .generated.json";
        if (read.record->pending) return "a write is still pending";
        // With equal counts and each expected name found below, the two sets are the same. A
        // record naming a fourth file fails here even if the three expected files match.
        if (read.record->files.size() != exportNames.size()) return "the record names another set of files";
        for (const auto& name : exportNames) {
            const fs::path file = SessionPaths::exports(session.session()) / name;
            if (!fs::exists(file)) return name + " is missing";
            const auto digest = read.record->files.find(name);
            if (digest == read.record->files.end()) return name + " is not in the record";
            // Compares the bytes on disk with the recorded digest, so a file cut off half-way is
            // found although its name is right.
            if (digest->second != SHA256::hex(testsupport::readFile(file))) return name + " differs from its record";
        }
        return std::nullopt;
    }

    LabelSession session;

private:
    // Must stay above supportDir_, whose initializer reads its path. Members are destroyed in
    // reverse order, so the variable's scope ends before the folder it names goes away.
    TemporaryFolder support_;
    testsupport::EnvironmentScope supportDir_{"AUREN_SUPPORT_DIR", support_.path().string()};
};

// Makes one recording for the whole suite. Tests see it as const and copy it into an
// InterruptedMeeting before changing anything.
class SessionRecoveryCommandPostProcessing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { recorded_ = new LabelSession(); }
    static void TearDownTestSuite() {
        delete recorded_;
        recorded_ = nullptr;
    }

    static const LabelSession& recorded() { return *recorded_; }

private:
    // Set between SetUpTestSuite and TearDownTestSuite, and null outside them; recorded()
    // dereferences it without a check.
    static inline LabelSession* recorded_ = nullptr;
};

// One full run counts the file changes, then ten meetings are killed at seeded points within that
// count and recovered. What each kill leaves behind differs, so the checks after recovery hold for
// any of these states.
TEST_F(SessionRecoveryCommandPostProcessing, AKillAtAnyMomentOfPostProcessingIsFinishedByRecovery) {
    // An uninterrupted run, to count the file changes a run makes.
    std::int64_t changes = 0;
    {
        const InterruptedMeeting whole(recorded());
        // Starts as the wrong answer, so the assertion below passes only if the call has set it.
        bool killed = true;
        const std::string said = whole.postProcessInChild(-1, killed);
        ASSERT_FALSE(killed);
        ASSERT_EQ(said.rfind("changes ", 0), 0u) << said;
        // Skips the 8 characters of "changes "; stoll then stops at the first character that is
        // not a digit.
        changes = std::stoll(said.substr(8));
        ASSERT_NE(said.find("state succeeded"), std::string::npos) << said;
        ASSERT_EQ(whole.exportProblem(), std::nullopt);
    }
    // Keeps the range of kill points from shrinking to almost nothing: with 11 changes the upper
    // bound is 11 * 9 / 10 = 9, so ten points remain.
    ASSERT_GT(changes, 10);

    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 random(seed);
        // Not the very last changes, which a run that took another path may not reach.
        const std::int64_t dieAt = std::uniform_int_distribution<std::int64_t>(0, changes * 9 / 10)(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed at change " + std::to_string(dieAt));
        const InterruptedMeeting meeting(recorded());
        bool killed = false;
        const std::string said = meeting.postProcessInChild(dieAt, killed);
        // Had the child lived, recovery would be tried on a finished meeting and would prove
        // nothing.
        ASSERT_TRUE(killed) << said;
        // The meeting list tells a run left "running" as interrupted.
        const auto left = meeting.record();
        // An early kill may leave no record, and a late one a record that already ended; the
        // list's wording is checked for a record still marked running.
        if (left && left->state == PostProcessingState::running) {
            const auto row = SessionCatalog::summary(meeting.session.session(), testsupport::currentDate(), testsupport::testEnv());
            EXPECT_EQ(row.speakerState, SpeakerLabelState::interrupted);
        }

        const SessionRecoveryCommand::Outcome outcome = meeting.recover();
        const auto record = meeting.record();
        if (record) {
            EXPECT_NE(record->state.rawValue, PostProcessingState::running.rawValue) << outcome.summary;
        }
        EXPECT_EQ(meeting.exportProblem(), std::nullopt) << outcome.summary;
        EXPECT_EQ(outcome.exitCode, 0) << outcome.summary;
        // The processing lease must be given back, or later work on the meeting would be refused.
        EXPECT_FALSE(SessionArchive::isProcessing(meeting.session.session(), testsupport::testEnv()));
    }
}

// Builds the interrupted state by hand instead of killing a child, so the exact summary, the run's
// id and its process id can be checked.
TEST_F(SessionRecoveryCommandPostProcessing, ARunningRecordLeftByADeadRunIsRunAgain) {
    const InterruptedMeeting meeting(recorded());
    // Killed after its first record, before any stage finished.
    PostProcessingRecord left;
    left.sessionID = meeting.session.manifest.id;
    left.state = PostProcessingState::running;
    // No process of ours has id 0, so the getpid() check below shows that recovery wrote a record
    // of its own.
    left.pid = 0;
    testsupport::writeFile(SessionPaths::postprocess(meeting.session.session()), AurenJSON::encode(left, true));

    const SessionRecoveryCommand::Outcome outcome = meeting.recover();
    ASSERT_TRUE(outcome.postProcessing);
    EXPECT_EQ(outcome.postProcessing->state.rawValue, PostProcessingState::succeeded.rawValue);
    const auto written = meeting.record();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->state.rawValue, PostProcessingState::succeeded.rawValue);
    EXPECT_EQ(written->pid, static_cast<std::int32_t>(::getpid()));
    ASSERT_TRUE(written->runID);
    // The labels now in force come from the very run the record names, not from an earlier one.
    EXPECT_EQ(meeting.session.headRunID(), written->runID);
    EXPECT_EQ(meeting.exportProblem(), std::nullopt);
    // The sentences come in a fixed order: the archive, the transcript, the interrupted run, then
    // the labels.
    EXPECT_EQ(outcome.summary,
              "Recovered 2 chunks (0:00:02). Nothing to rebuild: the meeting is complete. Use --force to rebuild its "
              "transcript anyway. Its post-processing had been interrupted and was run again. Speaker labels: 3 "
              "speakers.");
    EXPECT_EQ(outcome.warnings, std::vector<std::string>{});
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(SessionRecoveryCommandPostProcessing, MissingExportFilesOfACompleteMeetingAreWrittenAgain) {
    struct Case {
        std::string name;
        std::vector<std::string> removed;  // from exports/
    };
    // The first case also removes .generated.json, so recovery has no record to go by. The second
    // keeps a record that names a file no longer there.
    const std::vector<Case> cases{
        {"exports/ left empty", {"transcript.md", "transcript.json", "transcript.txt", ".generated.json"}},
        {"one file lost, its record kept", {"transcript.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InterruptedMeeting meeting(recorded());
        bool killed = true;
        meeting.postProcessInChild(-1, killed);
        ASSERT_FALSE(killed);
        // Kept to be compared as a whole after recovery: an equal record shows that the labelling
        // did not run a second time.
        const auto finished = meeting.record();
        ASSERT_TRUE(finished);
        for (const auto& name : c.removed) fs::remove(SessionPaths::exports(meeting.session.session()) / name);

        const SessionRecoveryCommand::Outcome outcome = meeting.recover();
        EXPECT_EQ(meeting.exportProblem(), std::nullopt) << outcome.summary;
        EXPECT_EQ(outcome.postProcessing, std::nullopt);  // the labels were finished: only the files are made
        EXPECT_EQ(meeting.record(), finished);
        EXPECT_NE(outcome.summary.find("The transcript files were missing and were written again."),
                  std::string::npos)
            << outcome.summary;
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

}  // namespace SessionRecoveryCommandPostProcessingTests
}  // namespace auren
