/*
 * Runs the echo label statistics of saved calls through each outcome a call can have, then through
 * the combined report over several calls. Each case builds its own labelled call on disk, removes
 * or damages one of its files, and compares what measure() returns. The report test goes further:
 * it checks the order of results, the total, the printed lines, the JSON and the exit code against
 * each other. Log lines are read through a LogCapture that must exist before the call whose lines
 * it is to hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/SessionEchoLabelStats.hpp"
#include "Finishing/SpeakerEdits/SpeakerEditorFixtures.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionEchoLabelStatsTests {

namespace fs = std::filesystem;
using Status = SessionEchoLabelStats::Status;
using testsupport::EditorSession;

// A finished call labelled by run-1, with or without a saved echo mask.
std::unique_ptr<EditorSession> labelledCall(bool withMask = true) {
    auto call = std::make_unique<EditorSession>();
    // Without this step the call is finished and labelled all the same but has no mask, which
    // measure() is expected to answer with noMask.
    if (withMask) call->saveEcho(std::vector<std::uint8_t>{0, 1, 2});
    call->close();
    return call;
}

// The report's own log lines (the readers it calls log on their own).
std::vector<std::string> speakerLog(const LogCapture& capture) {
    std::vector<std::string> lines;
    for (const std::string& line : capture.messages("speakers")) {
        // Only lines with the report's own prefix are kept, so a count taken from the result does
        // not shift when another reader logs under "speakers" too.
        if (line.starts_with("Echo label stats: ")) lines.push_back(line);
    }
    return lines;
}

TEST(SessionEchoLabelStats, EachSessionIsMeasuredOrSaysWhyNot) {
    {
        SCOPED_TRACE("a labelled call with a mask: measured, with its rows");
        const auto call = labelledCall();
        const auto result = SessionEchoLabelStats::measure(call->session(), testsupport::testEnv());
        EXPECT_EQ(result.sessionID, call->id());
        EXPECT_EQ(result.status, Status::measured);
        // ASSERT rather than EXPECT, because the next check dereferences the optional.
        ASSERT_TRUE(result.stats);
        EXPECT_TRUE(result.stats->microphoneRowsBefore) << "a head run gives the row counters";
    }
    {
        SCOPED_TRACE("a mask but no head run: measured, without rows");
        const auto call = labelledCall();
        // The mask and the transcript stay in place, so the status is still measured; what goes
        // missing is the optional row counter.
        fs::remove(SessionPaths::head(call->session()));
        const auto result = SessionEchoLabelStats::measure(call->session(), testsupport::testEnv());
        EXPECT_EQ(result.status, Status::measured);
        ASSERT_TRUE(result.stats);
        EXPECT_FALSE(result.stats->microphoneRowsBefore);
    }
    {
        SCOPED_TRACE("no usable mask");
        const auto call = labelledCall(false);
        // Comparing the whole result also proves that the session id is still filled in and that
        // no statistics come with a status other than measured.
        EXPECT_EQ(SessionEchoLabelStats::measure(call->session(), testsupport::testEnv()),
                  (SessionEchoLabelStats::SessionResult{call->id(), Status::noMask, std::nullopt}));
    }
    {
        SCOPED_TRACE("no current transcript");
        const auto call = labelledCall();
        // A transcript that is absent gives noTranscript, while one that is present but cannot be
        // parsed gives unreadable, as the next test shows.
        fs::remove_all(SessionPaths::transcripts(call->session()));
        EXPECT_EQ(SessionEchoLabelStats::measure(call->session(), testsupport::testEnv()),
                  (SessionEchoLabelStats::SessionResult{call->id(), Status::noTranscript, std::nullopt}));
    }
}

TEST(SessionEchoLabelStats, AFileThatCannotBeReadIsLoggedOnceAndReportedUnreadable) {
    const auto call = labelledCall();
    // The text opens a JSON object and never closes it, so the file exists but parsing it fails.
    testsupport::writeFile(SessionPaths::transcript("R1", call->session()), "{ damaged");
    // Made after the damage and before measure(), so it holds the lines of this one call.
    LogCapture capture;
    EXPECT_EQ(SessionEchoLabelStats::measure(call->session(), testsupport::testEnv()),
              (SessionEchoLabelStats::SessionResult{call->id(), Status::unreadable, std::nullopt}));
    const auto lines = speakerLog(capture);
    // The count must be exactly one: a failure that is both logged deep down and logged again by
    // its caller would give two. The id survives in the result because the manifest is still
    // intact.
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("Echo label stats: a session could not be read: ");
                            }),
              1);

    // The session id comes from the manifest, so damaging it loses the id as well. The result then
    // equals a default SessionResult, whose status is unreadable.
    testsupport::writeFile(SessionPaths::manifest(call->session()), "{ damaged");
    EXPECT_EQ(SessionEchoLabelStats::measure(call->session(), testsupport::testEnv()), SessionEchoLabelStats::SessionResult{})
        << "without a manifest there is no session id";
}

TEST(SessionEchoLabelStats, ARecordingSessionIsNotReadPastItsManifest) {
    const auto call = labelledCall();
    // Damaged files would be reported if they were read.
    testsupport::writeFile(SessionPaths::echoMask(call->session()), "{ damaged");
    // With the mask, the transcript and the run all damaged, reading any one of them would show up
    // as unreadable or as a log line. The manifest is left whole, as the result must still carry
    // the id.
    testsupport::writeFile(SessionPaths::transcript("R1", call->session()), "{ damaged");
    testsupport::writeFile(SessionPaths::run("run-1", call->session()), "{ damaged");
    // The lock must be held before measure() is called and until it returns; the object lives to
    // the end of the test, so the session counts as recording throughout.
    testsupport::LockHolderProcess writer(call->session() / ".writer.lock");
    LogCapture capture;
    EXPECT_EQ(SessionEchoLabelStats::measure(call->session(), testsupport::testEnv()),
              (SessionEchoLabelStats::SessionResult{call->id(), Status::recording, std::nullopt}));
    EXPECT_TRUE(speakerLog(capture).empty());
}

TEST(SessionEchoLabelStats, TheReportKeepsTheArgumentsInOrderAndTotalsTheMeasured) {
    const auto measured = labelledCall();
    const auto unmasked = labelledCall(false);
    // The folder holding the sessions; the report needs it to find a session given by its bare id
    // instead of a path.
    const fs::path root = measured->session().parent_path();
    LogCapture capture;
    // The five arguments are a path, the id of the same call, a name that matches nothing, a call
    // without a mask, and the first path again. Repeats are kept and measured again, so the same
    // call counts three times.
    const auto report = SessionEchoLabelStats::report(
        {measured->session().string(), measured->id(), "not a session", unmasked->session().string(),
         measured->session().string()},
        root, testsupport::testEnv());
    ASSERT_EQ(report.sessions.size(), 5U);
    EXPECT_EQ(report.measured, 3);
    // Two arguments were not measured, yet the exit code is 0: one measured session is enough to
    // avoid the failing code tested below.
    EXPECT_EQ(report.exitCode(), 0);
    EXPECT_EQ(report.sessions[2], SessionEchoLabelStats::SessionResult{});
    EXPECT_EQ(report.sessions[3].status, Status::noMask);
    // Indexes 0, 1 and 4 are the measured ones; the total adds the repeated call each time it was
    // named.
    EXPECT_EQ(report.total, EchoLabelStats::total({*report.sessions[0].stats, *report.sessions[1].stats,
                                                   *report.sessions[4].stats}));
    const auto lines = report.lines();
    // One line for each of the five arguments and a last one for the total.
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[0], measured->id() + ": " + report.sessions[0].stats->line());
    // This argument has no session id to print, so its line falls back on its position counted
    // from one: index 2 becomes "#3".
    EXPECT_EQ(lines[2], "#3: not measured (unreadable)");
    EXPECT_EQ(lines[3], unmasked->id() + ": not measured (noMask)");
    EXPECT_EQ(lines[5], "total (3 of 5 measured): " + report.total.line());
    // A call without a mask is an ordinary outcome and logs nothing; the argument that resolves to
    // no session is the one that does.
    EXPECT_EQ(speakerLog(capture).size(), 1U) << "the argument that names no session";
    EXPECT_TRUE(speakerLog(capture)[0].starts_with("Echo label stats: a session argument names no session: "));

    // Parsing the encoded report back shows which keys are really written: an empty optional
    // leaves its key out instead of writing null.
    const nlohmann::json json = nlohmann::json::parse(AurenJSON::encode(report, true));
    EXPECT_EQ(json["measured"], 3);
    EXPECT_TRUE(json.contains("total"));
    EXPECT_FALSE(json["sessions"][2].contains("sessionID"));
    EXPECT_FALSE(json["sessions"][2].contains("stats"));
    EXPECT_EQ(json["sessions"][2]["status"], "unreadable");
    EXPECT_FALSE(json["sessions"][3].contains("stats"));
    EXPECT_EQ(json["sessions"][0]["sessionID"], measured->id());
    EXPECT_TRUE(json["sessions"][0].contains("stats"));
}

TEST(SessionEchoLabelStats, NothingMeasuredEndsInTheZeroTotalAndExitCodeOne) {
    const auto unmasked = labelledCall(false);
    const auto report = SessionEchoLabelStats::report({unmasked->session().string()}, unmasked->session().parent_path(), testsupport::testEnv());
    EXPECT_EQ(report.measured, 0);
    EXPECT_EQ(report.total, EchoLabelStats{});
    // The total line is printed even when nothing was added to it, so the last line keeps its
    // meaning for whoever reads the output.
    EXPECT_EQ(report.lines().back(), "total (0 of 1 measured): " + EchoLabelStats{}.line());
    EXPECT_EQ(report.exitCode(), 1);
    // An empty argument list also measures nothing and so ends with 1, not with success.
    EXPECT_EQ(SessionEchoLabelStats::report({}, unmasked->session().parent_path(), testsupport::testEnv()).exitCode(), 1);
}

TEST(SessionEchoLabelStats, StatusNamesReadBackAndNothingElseDoes) {
    for (const Status each : {Status::measured, Status::recording, Status::noMask, Status::noTranscript,
                              Status::unreadable}) {
        // Each status goes to its name and back, so two statuses sharing a name, or a name the
        // reader does not know, would fail here.
        EXPECT_EQ(SessionEchoLabelStats::status(SessionEchoLabelStats::rawValue(each)), each);
    }
    // Names are matched with their case: "measured" is a status, "Measured" is none.
    EXPECT_FALSE(SessionEchoLabelStats::status("Measured"));
}

}  // namespace SessionEchoLabelStatsTests
}  // namespace auren
