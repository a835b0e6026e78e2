/*
 * Runs the echo analysis command as a real process on sessions built by `CLICall`, and checks its
 * exit status, its two output streams, the saved analysis and the locks. Status 0 covers a meeting
 * with nothing to analyse, 1 a refusal or busy lock, 3 a partial result and 130 a run stopped by
 * Ctrl-C. Several tests first save an analysis lasting 1.5 seconds, a value that is recognised
 * later as proof that it was reused or kept. The results are also fed to the catch-up schedule,
 * which turns a finished run into done, partial, failed or try again later.
 */
#include "AurenCLI/Commands/Session/SessionEchoAnalyze.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Workspace/Jobs/EchoCatchUpSchedule.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionEchoAnalyzeCommand.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionEchoAnalyzeTests {

namespace fs = std::filesystem;
using nlohmann::json;
using Outcome = SessionEchoAnalyzeCommand::Outcome;
using testsupport::runMurmel;
using testsupport::ToolProcess;
using testsupport::ToolRun;

// Shared by the text and JSON checks, so it has no line end; the text check adds one.
const std::string notACall =
    "This meeting was not recorded as a call with microphone audio, so there is no echo of the call to find. "
    "Nothing changed.";

// A finished call of `seconds` on both tracks in a sessions folder of its
// own, with a support folder beside it; the tool runs on them.
class CLICall {
    // Owns the folders behind `session`, `sessions()` and `support()`, so those paths are good
    // only while the call object lives.
    testsupport::SessionFolders folders_;

public:
    // Forwards to the constructor below with nothing but the length set. A test that needs more,
    // such as an audible echo, passes its own request.
    explicit CLICall(double seconds = 2, bool inPerson = false, bool transcribed = false)
        : CLICall(testsupport::MeetingRequest{.seconds = seconds}, inPerson, transcribed) {}
    CLICall(testsupport::MeetingRequest request, bool inPerson, bool transcribed) {
        if (transcribed) request.transcript = testsupport::helloTranscript(1.2, 1.8);
        const testsupport::BuiltSession built = folders_.finished(request);
        session = built.folder;
        id = built.id;
        // Read once, when the session is built. `saveAnalysis` derives its audio key from this
        // copy, and the Ctrl-C test looks up the saved analysis with it.
        manifest = SessionArchive::readManifest(session, testsupport::testEnv());
        // The recording still has both tracks; only the stored mode says that it is no call. That
        // way the refusal is shown to follow the meeting's mode and not a missing track.
        if (inPerson) {
            MeetingInfo meeting = MeetingInfo::inferred(id, AudioSource::microphoneAndSystem, manifest.createdAt);
            meeting.mode = MeetingMode::inPerson;
            AtomicFile::writeJSON(json(meeting), SessionPaths::meetingInfo(session), 0600, testsupport::testEnv());
        }
    }

    fs::path sessions() const { return folders_.sessions(); }
    fs::path support() const { return folders_.support(); }
    fs::path jobLock() const { return support() / "deep-transcription.lock"; }
    std::map<std::string, std::string> environment() const { return folders_.environment(); }
    ToolRun run(std::vector<std::string> options = {}) const {
        std::vector<std::string> arguments{"session", "echo-analyze", session.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, environment());
    }

    // An analysis saved earlier: echo over the first second, 1.5 s long.
    void saveAnalysis() const {
        // 125 frames: the first 60 are marked 1, the other 65 marked 2. The frame record below
        // repeats 125, 60 and 65, so these numbers have to be changed together.
        std::vector<std::uint8_t> classes(125, 2);
        std::fill(classes.begin(), classes.begin() + 60, 1);
        const AcousticEchoMask mask = *AcousticEchoMask::make(classes, std::vector<std::int8_t>(125, 0));
        const auto bytes = mask.bytes();
        EchoMaskRecord record;
        record.sessionID = id;
        record.analysisVersion = EchoAnalysis::version;
        // Ties the analysis to this session's audio, so that it is found as the current one for
        // the manifest.
        record.audio = EchoMaskStore::audioKey(manifest);
        record.createdAt = dateFromUnixSeconds(1'700'000'000);
        record.verdict = EchoAnalysis::Verdict::echo;
        record.delay = EchoAnalysis::DelayFit{10, 9, 8, 100.0, 0.0};
        // The hash is taken over the same mask bytes that are written with the record. If the mask
        // is changed, the hash has to be computed again, as it is here.
        record.frames = EchoMaskRecord::Frames{
            125, AcousticEchoMask::hopSeconds, AcousticEchoMask::firstCentreSeconds,
            SHA256::hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())), 60, 65};
        record.seconds = 1.5;
        EchoMaskStore::write(record, mask, session, testsupport::testEnv());
    }

    // True only if both locks are free: the job lock in the support folder, shared by sessions,
    // and the processing lease of this session. Checking one of them would miss a run that left
    // the other behind.
    bool locksFree() const {
        return DeepTranscriptionLock::state(jobLock(), testsupport::testEnv()) == DeepTranscriptionLock::State::free() &&
               !SessionArchive::isProcessing(session, testsupport::testEnv());
    }

    fs::path session;
    std::string id;
    SessionManifest manifest;
};

TEST(SessionEchoAnalyze, TheSessionGroupListsItAndShowsItsHelpAlone) {
    const ToolRun group = runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_NE(group.out.find("Inspect and reprocess a portable .auren audio archive."), std::string::npos) << group.out;
    EXPECT_NE(group.out.find("echo-analyze"), std::string::npos) << group.out;
    EXPECT_NE(group.out.find("Find the call's echo"), std::string::npos) << group.out;

    const ToolRun root = runMurmel({"--help"});
    EXPECT_NE(root.out.find("session"), std::string::npos) << root.out;
}

TEST(SessionEchoAnalyze, PrintsTheSummaryOrTheOutcomeAsJSON) {
    // A session ID, in lower case, is looked up in the sessions folder.
    CLICall inPerson(2, true);
    std::string lowerID = inPerson.id;
    std::transform(lowerID.begin(), lowerID.end(), lowerID.begin(), [](unsigned char c) { return std::tolower(c); });
    const ToolRun text = runMurmel({"session", "echo-analyze", lowerID}, inPerson.environment());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, notACall + "\n");
    EXPECT_EQ(text.err, "");

    const ToolRun bare = inPerson.run({"--json"});
    EXPECT_EQ(bare.status, 0) << bare.err;
    // Both sides are parsed, so spacing and key order don't matter, but the set of keys does: with
    // nothing analysed there must be no `analysisSeconds`.
    EXPECT_EQ(json::parse(bare.out), json::parse(R"({"analysed":false,"exitCode":0,"sessionID":")" + inPerson.id +
                                                 R"(","summary":")" + notACall + R"("})"));

    // A partial result still prints its JSON, then ends with 3.
    CLICall call(2, false, true);
    // With an analysis already saved and no `--force`, the command reuses it: `analysed` is false
    // while `analysisSeconds` is the saved 1.5. Only the exports remain to be written, and the
    // file put in place of their folder makes that fail.
    call.saveAnalysis();
    fs::remove_all(call.session / "exports");
    testsupport::writeFile(call.session / "exports", "not a folder");
    const ToolRun partial = call.run({"--json"});
    EXPECT_EQ(partial.status, 3) << partial.err;
    // The whole of standard error is this one progress line; the failure itself is told in the
    // JSON summary.
    EXPECT_EQ(partial.err, "Writing transcript files\u2026\n");
    const Outcome outcome = AurenJSON::decode<Outcome>(partial.out);
    EXPECT_FALSE(outcome.analysed);
    EXPECT_EQ(outcome.analysisSeconds, 1.5);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_NE(outcome.summary.find(" The transcript files could not be rewritten ("), std::string::npos);
    EXPECT_TRUE(call.locksFree());
}

TEST(SessionEchoAnalyze, AnotherJobOnThisComputerMakesItFail) {
    CLICall call;
    fs::create_directories(call.support());
    // Another process holds the lock for the whole test, as a second job on the computer would.
    const testsupport::LockHolderProcess child(call.jobLock());
    const ToolRun busy = call.run();
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.out, "");
    EXPECT_EQ(busy.err,
              "Error: Another final transcript, meeting summary or echo analysis is running on this computer; try "
              "again when it ends.\n");
    // The folder for echo results was never created, so the refusal came before anything was
    // stored in the session.
    EXPECT_FALSE(fs::exists(EchoMaskStore::directory(call.session)));
}

// What the app's echo catch-up makes of the command's exit: a busy job
// lock, a meeting still recording or a held session is tried again later,
// whoever stopped the run; a refusal fails with the command's own sentence.
TEST(SessionEchoAnalyze, TheCatchUpScheduleJudgesARealRunsEnd) {
    using EchoCatchUpSchedule::RunEnd;
    // Only status 3 has its output decoded: a busy or refused run prints no JSON to decode, and a
    // completed one needs no summary to be judged.
    const auto ended = [](const ToolRun& run, bool preempted) {
        std::optional<std::string> summary;
        if (run.status == 3) summary = AurenJSON::decode<Outcome>(run.out).summary;
        return EchoCatchUpSchedule::runEnded(run.status, preempted, summary, run.err);
    };
    CLICall call;
    fs::create_directories(call.support());
    struct Holder {
        std::string name;
        fs::path lock;
    };
    for (const Holder& holder : std::vector<Holder>{{"job lock", call.jobLock()},
                                                    {"recorder", call.session / ".writer.lock"},
                                                    {"session lease", call.session / ".processing.lock"}}) {
        // Lives for one round of the loop, so the lock of one case is let go before the next takes
        // its own and each failure has a single cause.
        const testsupport::LockHolderProcess child(holder.lock);
        const ToolRun busy = call.run({"--json"});
        ASSERT_EQ(busy.status, 1) << holder.name << ": " << busy.err;
        EXPECT_EQ(ended(busy, false), RunEnd::retryLater()) << holder.name << ": " << busy.err;
        // The same run is judged a second time as if it had been preempted; a busy lock must lead
        // to the same answer either way.
        EXPECT_EQ(ended(busy, true), RunEnd::retryLater()) << holder.name << ": " << busy.err;
    }
    EXPECT_FALSE(fs::exists(EchoMaskStore::directory(call.session)));

    const CLICall inPerson(2, true);
    EXPECT_EQ(ended(inPerson.run({"--json"}), false), RunEnd::done());

    CLICall unwritable(2, false, true);
    unwritable.saveAnalysis();
    fs::remove_all(unwritable.session / "exports");
    testsupport::writeFile(unwritable.session / "exports", "not a folder");
    const RunEnd partial = ended(unwritable.run({"--json"}), false);
    ASSERT_EQ(partial.kind, RunEnd::Kind::partial);
    EXPECT_NE(partial.text.find(" The transcript files could not be rewritten ("), std::string::npos) << partial.text;

    const CLICall deleted;
    deleted.saveAnalysis();
    // The saved analysis remains although the audio is gone. `--force` asks for a new one, which
    // needs the audio, so the run is refused and not answered from what was saved.
    testsupport::SessionFolders::deleteAudio(deleted.session);
    const ToolRun refused = deleted.run({"--json", "--force"});
    ASSERT_EQ(refused.status, 1) << refused.err;
    const RunEnd failed = ended(refused, false);
    EXPECT_EQ(failed, RunEnd::failed("The recording's audio was deleted, so its echo can't be analysed."));
    // The schedule's text sets the command's sentence between two of its own, which is why the
    // failure must carry that sentence alone.
    EXPECT_EQ(EchoCatchUpSchedule::problemText(failed),
              "The call's echo was not removed from this meeting. The recording's audio was deleted, so its echo "
              "can't be analysed. Murmel tries again the next time it starts.");
}

TEST(SessionEchoAnalyze, CtrlCStopsTheAnalysisAndFreesTheLocks) {
    // A call the microphone heard: the search's windows agree on its delay,
    // so the tracks are prepared and analysed whole, which the signal stops.
    CLICall call({.seconds = 120, .echoMilliseconds = 100}, false, false);
    // Without `--force` this saved analysis could be used in place of a new one, and there would
    // be nothing to interrupt.
    call.saveAnalysis();
    ToolProcess tool(testsupport::murmelPath(), {"session", "echo-analyze", call.session.string(), "--force"},
                     call.environment());
    // Waits for this progress line before sending the signal, so that it arrives during the work
    // and not before the tool can handle it.
    tool.errorUntil("Preparing the microphone audio\u2026");
    ASSERT_EQ(::kill(tool.pid(), SIGINT), 0);
    const int status = tool.finish();
    // The tool must end by itself and not be killed by the signal, or it could not report the
    // stop. 130 is the shell's convention of 128 plus 2, the number of SIGINT.
    ASSERT_TRUE(WIFEXITED(status)) << tool.error();
    EXPECT_EQ(WEXITSTATUS(status), 130) << tool.error();
    EXPECT_EQ(tool.output(), "");
    const std::string err = tool.error();
    const auto notice = err.find("Stopping\u2026 (press Ctrl-C again to quit at once)\n");
    const auto stopped = err.find(std::string(SessionEchoAnalyzeCommand::cancellationMessage) + "\n");
    ASSERT_NE(notice, std::string::npos) << err;
    ASSERT_NE(stopped, std::string::npos) << err;
    // The notice answers the key press at once; the final message comes when the work has really
    // ended, so it has to be the later of the two.
    EXPECT_LT(notice, stopped);
    EXPECT_TRUE(call.locksFree());
    // The analysis saved before is kept.
    const auto saved = EchoMaskStore::current(call.session, call.manifest, testsupport::testEnv());
    ASSERT_TRUE(saved);
    // 1.5 is what `saveAnalysis` wrote, so the stopped run did not replace it.
    EXPECT_EQ(saved->record.seconds, 1.5);
}

TEST(SessionEchoAnalyze, ARepeatedProgressTextIsPrintedOnce) {
    std::vector<std::string> printed;
    SessionEchoAnalyze::ProgressPrinter printer([&](const std::string& line) { printed.push_back(line); });
    // Only a text equal to the one just before it is dropped: a, a, b, a, a prints a, b, a. The
    // later a appears again because b came between.
    for (const std::string text : {"a", "a", "b", "a", "a"}) printer.report(text);
    EXPECT_EQ(printed, (std::vector<std::string>{"a", "b", "a"}));
}

}  // namespace SessionEchoAnalyzeTests
}  // namespace auren
