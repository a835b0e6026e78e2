/*
 * Runs the tool's record subcommands against a FakeRecorder in a temporary folder and compares
 * exit status, output and error text word for word. A test scripts the fake with tell, then sends
 * a request through the fixture's record helper, which points the tool at the same folder.
 * Requests are files in the recorder's control folder, so a test can also count those still
 * waiting. The last test needs no recorder and checks the wording and time helpers directly.
 */
#include "AurenCLI/Commands/Record/RecorderControl.hpp"

#include "AurenMeeting/Live/Control/ControlInbox.hpp"

#include <gtest/gtest.h>

#include "AurenMeetingTests/ControlTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace RecorderControlTests {

using namespace testsupport;

class RecorderControlTest : public ::testing::Test {
protected:
    ToolRun record(const std::string& command, const std::string& id, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"record", command, id, "--directory", root.path().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runMurmel(arguments);
    }

    // Directory order is unspecified, so callers may use the count, or the first name once they
    // have asserted that it is the only one.
    std::vector<std::string> inbox(const FakeRecorder& recorder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(recorder.folder() / "control")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TemporaryFolder root;
};

TEST_F(RecorderControlTest, AppliedRequestsSayWhatHappened) {
    FakeRecorder recorder(root.path(), "Design review");
    // 3725.4 seconds are 1 hour, 2 minutes and 5.4 seconds; the marker line drops the fraction and
    // gives 01:02:05.
    recorder.tell("elapsed 3725.4");
    const std::pair<std::string, std::string> cases[] = {
        {"pause", "Paused Design review.\n"},
        {"resume", "Resumed Design review.\n"},
        {"marker", "Marker added at 01:02:05.\n"},
        {"stop", "Stopping Design review. The recorder is saving audio and text.\n"},
    };
    // One recorder takes all four requests in this order, so resume follows a pause and stop comes
    // last.
    for (const auto& [command, line] : cases) {
        const ToolRun run = record(command, recorder.id());
        EXPECT_EQ(run.status, 0) << command << ": " << run.err;
        EXPECT_EQ(run.out, line);
        EXPECT_EQ(run.err, "");
    }
    // A lower-case ID names the same session.
    std::string lower = recorder.id();
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(record("marker", lower, {"--label", std::string(200, 'x')}).out, "Marker added at 01:02:05.\n");
}

TEST_F(RecorderControlTest, IgnoredAndRejectedAnswers) {
    FakeRecorder recorder(root.path());
    // The doubled space and the capital are deliberate: the printed line has one space and a
    // lower-case first letter.
    recorder.tell("answer ignore  The recorder is already stopping.");
    EXPECT_EQ(record("pause", recorder.id()).out, "Ignored: the recorder is already stopping.\n");
    // An answer without a message gets a default text, and a rejection below has a different one.
    recorder.tell("answer ignore");
    EXPECT_EQ(record("pause", recorder.id()).out, "Ignored: nothing to do.\n");
    recorder.tell("answer reject Still starting");
    ToolRun run = record("resume", recorder.id());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Rejected: still starting.\n");
    recorder.tell("answer reject");
    EXPECT_EQ(record("resume", recorder.id()).err, "Error: Rejected: the recorder refused the request.\n");
}

TEST_F(RecorderControlTest, ASilentRecorderKeepsTheRequestQueued) {
    FakeRecorder recorder(root.path());
    recorder.tell("answer silent");
    const ToolRun run = record("stop", recorder.id());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Recorder did not respond within 3 s; the request stays queued.\n");
    const auto names = inbox(recorder);
    // Stops the test here if the count is wrong, since the next line reads names[0].
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(ControlInbox::isRequestFileName(names[0]));

    // With --no-wait an unanswered request is a success. The fake is still silent, so this request
    // joins the queued stop and the inbox holds two.
    const ToolRun sent = record("pause", recorder.id(), {"--no-wait"});
    EXPECT_EQ(sent.status, 0);
    EXPECT_EQ(sent.out, "Sent pause to " + recorder.id() + ".\n");
    EXPECT_EQ(inbox(recorder).size(), 2u);
}

TEST_F(RecorderControlTest, AnExitedRecorderStopsQuietlyAndRefusesTheRest) {
    FakeRecorder recorder(root.path());
    // Stop succeeds because its goal is already reached; the other requests need a live recorder
    // and fail with status 1.
    recorder.tell("exit requested");
    const ToolRun stop = record("stop", recorder.id());
    EXPECT_EQ(stop.status, 0);
    EXPECT_EQ(stop.out, "Audio capture is already stopped: complete.\n");
    for (const auto& command : {"pause", "resume", "marker"}) {
        const ToolRun run = record(command, recorder.id());
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.err, "Error: The recorder has already exited.\n");
    }
}

TEST_F(RecorderControlTest, NoRecorderBehindTheSession) {
    FakeRecorder recorder(root.path());
    // Unlike the exit above, a recorder that died makes even stop fail, and the message points to
    // recovery.
    recorder.die();
    ToolRun run = record("stop", recorder.id());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Error: Recorder is no longer running. Recover the saved archive with murmel session recover.\n");

    const std::string other = newUUIDString();
    run = record("stop", other);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: No session " + other + " in " + root.path().string() +
                           ". List sessions with murmel record status.\n");
}

TEST(RecorderControl, SentencesAndTimestamps) {
    // Surrounding white space goes, the first letter is lowered and a full stop is added only
    // where none stands. The third case shows that lowering works on a whole UTF-8 character: C3
    // 89 becomes C3 A9. Empty text yields a bare full stop.
    const std::pair<std::string, std::string> sentences[] = {
        {"  Still starting \n", "still starting."},
        {"Already paused.", "already paused."},
        {"\xC3\x89t\xC3\xA9 fini", "\xC3\xA9t\xC3\xA9 fini."},
        {"", "."},
    };
    for (const auto& [message, text] : sentences) EXPECT_EQ(RecorderControl::sentence(message), text);
    EXPECT_EQ(RecorderControl::timestamp(3725.4), "01:02:05");
    // A negative time is shown as zero, and hours are not wrapped at a day or cut to two digits:
    // 360000 / 3600 is 100.
    EXPECT_EQ(RecorderControl::timestamp(-1), "00:00:00");
    EXPECT_EQ(RecorderControl::timestamp(360000), "100:00:00");
}

}  // namespace RecorderControlTests
}  // namespace auren
