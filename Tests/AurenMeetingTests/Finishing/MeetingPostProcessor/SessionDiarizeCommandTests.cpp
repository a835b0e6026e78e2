/*
 * Runs the speaker labelling command on real session folders and checks its exit code, its
 * summary, the postprocess.json it writes and what becomes of the session's locks. Two lock files
 * matter: the writer lock, which a separate process holds in the role of the recorder, and the
 * processing lease, which a test may lock first and hand to the run as an open descriptor. A flock
 * belongs to the open file and not to the process, so the outcome depends on who closes or unlocks
 * which descriptor. Most runs happen in this process; the last test starts a child program that
 * inherits the lease.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/SessionDiarizeCommand.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Finishing/MeetingPostProcessor/SpeakerLabellingFixtures.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionDiarizeCommandTests {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::LabelSession;
using testsupport::LockHolderProcess;
using testsupport::ScriptedDiarizer;

// Both messages are compared in full, so rewording them in the command means changing them here
// too.
const std::string stillSaving = "The recording is still being saved; label speakers once it has finished.";
const std::string notThisLease = "The inherited lock is not this session's processing lease.";

fs::path diarizeLeaseFile(const LabelSession& session) { return session.session() / SessionLockFile::processingLock; }

// True means the lock was free: flock -n gives up at once with a non-zero status if somebody holds
// it, and otherwise runs "true" and lets go again. The tool creates a missing file, so a test that
// cares whether the lease file exists must ask that first.
bool anotherProcessLocks(const fs::path& file) {
    return ChildProcess::run("/usr/bin/flock", {"-n", file.string(), "true"}) == 0;
}

// The session's processing lease taken the way a parent takes it before
// handing it over: its own open file, locked.
class ParentLease {
public:
    // O_CREAT lets a test take the lease before any run has made the file. O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile; a child gets it only when it is passed on
    // explicitly.
    explicit ParentLease(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        // LOCK_NB makes a lease that is already held an error instead of a test that hangs.
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot lock " + file.string());
    }
    ~ParentLease() {
        // Closing the last descriptor of the open file also drops the lock. After giveAway the
        // value is -1 and there is nothing left to close.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor number a second time.
    ParentLease(const ParentLease&) = delete;
    ParentLease& operator=(const ParentLease&) = delete;
    // Lends the descriptor: this object still owns and closes it, which suits a child that works
    // on its own duplicate.
    int fd() const { return fd_; }
    // For a run in this process that adopts the descriptor and closes it.
    int giveAway() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Reports the largest possible free space, so that a full disk cannot be what stops a run. A null
// diarizer stands for a machine without speaker models.
SessionDiarizeCommand::Outcome diarize(const SessionDiarizeCommand::Request& request,
                                       std::shared_ptr<SpeakerDiarizer> diarizer) {
    return SessionDiarizeCommand::run(
        request,
        {.diarizer = std::move(diarizer),
         .freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        [](const PostProcessingProgress&) {});
}

// Gives nullopt when the run ends normally, so comparing the result with an expected error also
// fails if nothing was thrown. Exceptions of other types pass through and fail the test.
std::optional<AurenError> diarizeError(const SessionDiarizeCommand::Request& request,
                                       std::shared_ptr<SpeakerDiarizer> diarizer) {
    try {
        diarize(request, std::move(diarizer));
    } catch (const AurenError& error) {
        return error;
    }
    return std::nullopt;
}

SessionDiarizeCommand::Request requestFor(const LabelSession& session) {
    SessionDiarizeCommand::Request request;
    request.session = session.session();
    return request;
}

StageOutcome outcome(const PostProcessingStage& stage, const StageResult& result,
                     std::optional<std::string> message = std::nullopt) {
    return StageOutcome{stage, result, std::move(message), 0.0};
}

// ---- exit codes and summaries -------------------------------------------------------

TEST(SessionDiarizeCommand, OnlySucceededAndPartialHaveExitCodesOfTheirOwn) {
    // States that are not an end, such as running and queued, share code 1 with failed, so a
    // caller cannot tell them apart by the code; only partial gets a separate non-zero value, 3.
    const std::vector<std::pair<std::string, std::int32_t>> cases{
        {"succeeded", 0}, {"partial", 3}, {"failed", 1}, {"skipped", 1}, {"running", 1}, {"queued", 1}};
    for (const auto& [state, code] : cases) {
        EXPECT_EQ(SessionDiarizeCommand::exitCode(PostProcessingState{state}), code) << state;
    }
}

TEST(SessionDiarizeCommand, TheSummaryTellsTheLabellingTheExportsAndWhereTheyAre) {
    LabelSession session;
    const std::string runID = session.labelOnce();
    const std::string exports = "Exports: " + SessionPaths::exports(session.session()).string();
    // The expected sentence is built from the run file with the function that words it, so the
    // table does not repeat that wording. The check below makes sure it carries the first eight
    // characters of the run ID, which sets it apart from the plain message in the record.
    const std::string labelled =
        SpeakerAnalysis::labelledMessage(SessionSpeakerStore::readRun(runID, session.session(), testsupport::testEnv()),
                                         true);
    ASSERT_NE(labelled.find(runID.substr(0, 8)), std::string::npos) << labelled;
    struct Case {
        const char* name;
        std::string state;
        std::optional<std::string> message;
        std::vector<StageOutcome> stages;
        std::optional<std::string> runID;
        std::string summary;
    };
    const auto align = [](std::optional<std::string> message = std::nullopt) {
        return outcome(PostProcessingStage::align, StageResult::succeeded, std::move(message));
    };
    // For failed and skipped the summary is the record's message alone, or "Post-processing ended:
    // " with the state, and no exports path. Otherwise the path comes last. The run's own sentence
    // replaces the record's message only with a run ID and a last align stage that succeeded:
    // "labelled" has both, so "Labelled 2 speakers." gives way to it, while "no run id" keeps
    // "Done." and "the last align counts" keeps "Labelled before." because the second align
    // failed.
    const std::vector<Case> cases{
        {"failed with a message", "failed", "Cannot read the transcript: damaged.", {align()}, runID,
         "Cannot read the transcript: damaged."},
        {"failed without one", "failed", std::nullopt, {}, std::nullopt, "Post-processing ended: failed."},
        {"skipped without one", "skipped", std::nullopt, {}, std::nullopt, "Post-processing ended: skipped."},
        {"no align, no message", "succeeded", std::nullopt, {}, std::nullopt, exports},
        {"labelled", "succeeded", "Labelled 2 speakers.",
         {align("Carried 1 edit."), outcome(PostProcessingStage::exportFiles, StageResult::succeeded, "Moved 1 file.")},
         runID, labelled + " Carried 1 edit. Moved 1 file. " + exports},
        {"align skipped", "partial", "Kept the labels.",
         {outcome(PostProcessingStage::align, StageResult::skipped, "Kept."),
          outcome(PostProcessingStage::exportFiles, StageResult::succeeded)},
         runID, "Kept the labels. " + exports},
        {"no run id", "succeeded", "Done.", {align()}, std::nullopt, "Done. " + exports},
        {"a skipped last export", "partial", std::nullopt,
         {outcome(PostProcessingStage::exportFiles, StageResult::succeeded, "Moved 2 files."),
          outcome(PostProcessingStage::exportFiles, StageResult::skipped, "Nothing to write.")},
         std::nullopt, "Moved 2 files. " + exports},
        {"the last align counts", "succeeded", "Labelled before.",
         {align(), outcome(PostProcessingStage::align, StageResult::failed, "Broken.")}, runID,
         "Labelled before. " + exports},
    };
    // Stage messages are added only from stages that succeeded. In "a skipped last export" the
    // text "Moved 2 files." stays and "Nothing to write." is dropped; in "align skipped" the word
    // "Kept." is dropped as well.
    for (const Case& c : cases) {
        PostProcessingRecord record;
        record.sessionID = session.manifest.id;
        record.state = PostProcessingState{c.state};
        record.message = c.message;
        record.stages = c.stages;
        record.runID = c.runID;
        EXPECT_EQ(SessionDiarizeCommand::summary(record, session.session(), testsupport::testEnv()),
                  c.summary) << c.name;
    }
}

TEST(SessionDiarizeCommand, ARunFileThatIsGoneLeavesTheRecordsMessage) {
    LabelSession session;
    const std::string runID = session.labelOnce();
    // The record still names the run and its align stage succeeded, so the run's sentence would be
    // used if the file could be read.
    fs::remove(SessionPaths::run(runID, session.session()));
    PostProcessingRecord record;
    record.state = PostProcessingState::succeeded;
    record.message = "Labelled 2 speakers.";
    record.runID = runID;
    record.stages = {outcome(PostProcessingStage::align, StageResult::succeeded, "Carried.")};
    // The align message "Carried." is missing here, although "Carried 1 edit." was added in the
    // table above: it goes with the run's sentence, and falling back to the record's message drops
    // both.
    EXPECT_EQ(SessionDiarizeCommand::summary(record, session.session(), testsupport::testEnv()),
              "Labelled 2 speakers. Exports: " + SessionPaths::exports(session.session()).string());
}

// ---- running the pipeline --------------------------------------------------------------

TEST(SessionDiarizeCommand, ARunReturnsTheWrittenRecordItsExitCodeAndSummary) {
    LabelSession session;
    const SessionDiarizeCommand::Outcome result = diarize(requestFor(session), std::make_shared<ScriptedDiarizer>());
    EXPECT_EQ(result.record.state, PostProcessingState::succeeded);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.summary, SessionDiarizeCommand::summary(result.record, session.session(), testsupport::testEnv()));
    EXPECT_NE(result.summary.find("Labelled"), std::string::npos) << result.summary;
    // Compared as parsed JSON, so the layout and key order of the file do not matter, only that it
    // says the same as the returned record.
    EXPECT_EQ(nlohmann::json::parse(testsupport::readFile(session.session() / "postprocess.json")),
              nlohmann::json(result.record));
    // No descriptor was handed in, so a lease that is still locked here could only have been left
    // behind by the command.
    EXPECT_TRUE(anotherProcessLocks(diarizeLeaseFile(session)));
}

TEST(SessionDiarizeCommand, WithoutSpeakerModelsTheRunLabelsByTrackAndTheAdoptedLeaseIsGivenBack) {
    LabelSession session;
    // An earlier record is put in place so that the comparison further down also shows that the
    // run replaces it.
    AtomicFile::write("{\"earlier\": true}", session.session() / "postprocess.json", 0600, testsupport::testEnv());
    ParentLease parent(diarizeLeaseFile(session));
    // The run closes the descriptor it adopts. If parent kept the number too, its destructor would
    // close it again and might hit an unrelated file that had been given the same number since.
    const int descriptor = parent.giveAway();
    SessionDiarizeCommand::Request request = requestFor(session);
    request.leaseDescriptor = descriptor;
    const SessionDiarizeCommand::Outcome result = diarize(request, nullptr);
    EXPECT_EQ(result.record.state, PostProcessingState::succeeded);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.summary.starts_with("Labelled 2 speakers in 2 turns (run ")) << result.summary;
    // The ID is dereferenced next, so the test has to end here without one.
    ASSERT_TRUE(result.record.runID);
    const DiarizationRun run = SessionSpeakerStore::readRun(*result.record.runID, session.session(),
                                                            testsupport::testEnv());
    EXPECT_FALSE(run.engine) << "no diarizer ran";
    EXPECT_EQ(nlohmann::json::parse(testsupport::readFile(session.session() / "postprocess.json")),
              nlohmann::json(result.record));
    // F_GETFD fails on a number that is not open. Descriptor numbers are reused, so nothing opened
    // since the run may still be open at this point, or it could stand in for the lease.
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the adopted descriptor is still open";
    EXPECT_TRUE(anotherProcessLocks(diarizeLeaseFile(session)));
}

TEST(SessionDiarizeCommand, AfterARecordingTheCommandWaitsForTheWriterButNotForEver) {
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "the recorder lets go" : "the recorder keeps the session");
        LabelSession session;
        // Held in an optional so that the thread below can end the holder early with reset().
        std::optional<LockHolderProcess> recorder(std::in_place, session.session() / SessionLockFile::writerLock);
        // Declared after recorder on purpose: a jthread joins when it is destroyed, and locals go
        // in reverse order, so the thread has finished with recorder before recorder itself goes
        // away.
        std::jthread finishing;
        if (letGo) {
            finishing = std::jthread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                recorder.reset();
            });
        }
        SessionDiarizeCommand::Request request = requestFor(session);
        request.afterRecording = true;
        // In the first round the lock is never released and the wait runs out after 300 ms. In the
        // second it is freed after about 200 ms, far inside the 10 s allowed, so a slow machine
        // does not turn the wait into an error.
        request.writerWait = letGo ? std::chrono::seconds(10) : std::chrono::milliseconds(300);
        if (letGo) {
            // Without speaker models too: a recording is always finished.
            const SessionDiarizeCommand::Outcome result = diarize(request, nullptr);
            // Asks only that the run came to an end; which end state it reached is not pinned down
            // here.
            EXPECT_NE(result.record.state, PostProcessingState::running);
            EXPECT_TRUE(fs::exists(session.session() / "postprocess.json"));
            EXPECT_TRUE(anotherProcessLocks(diarizeLeaseFile(session)));
        } else {
            EXPECT_EQ(diarizeError(request, std::make_shared<ScriptedDiarizer>()),
                      AurenError::unavailable(stillSaving));
            // A missing lease file shows that the wait for the writer comes before the lease is
            // taken. Asking through anotherProcessLocks would not do, since that creates the file.
            EXPECT_FALSE(fs::exists(diarizeLeaseFile(session))) << "a lease was taken";
            EXPECT_FALSE(fs::exists(session.session() / "postprocess.json"));
        }
    }
}

TEST(SessionDiarizeCommand, WithoutSpeakerModelsTheRunGoesOnToThePipelineWithOrWithoutLanguageWork) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        bool keepTranscript;
        std::string error;
    };
    // The three cases expect the same answer: neither the installed language models nor a kept
    // transcript may end the run before the pipeline looks at the writer lock.
    const std::string stillRecording = "This meeting is still recording. Stop it before labelling speakers.";
    const std::vector<Case> cases{
        {"language work pending", {"en-US", "de-DE"}, false, stillRecording},
        {"no language models", {}, false, stillRecording},
        {"the transcript is kept", {"en-US", "de-DE"}, true, stillRecording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelSession session;
        MeetingInfo info =
            MeetingInfo::inferred(session.manifest.id, session.manifest.source, LabelSession::labelledMade());
        // Two languages in the meeting info give the run something to detect, which the cases then
        // combine with different sets of installed models.
        info.languages = std::vector<std::string>{"en-US", "de-DE"};
        session.writeMeetingInfo(info);
        LanguageDetectionDependencies models;
        // The list is copied into the callback, so it does not depend on the lifetime of the table
        // row.
        models.modelStatus = [installed = c.installed](const std::string& locale, SpeechBackend, std::stop_token) {
            const bool found = std::find(installed.begin(), installed.end(), locale) != installed.end();
            return found ? std::string("installed") : std::string("unsupported");
        };
        // The recorder still holds the session: a run that gets as far as the
        // pipeline stops there, before any stage.
        const LockHolderProcess recorder(session.session() / SessionLockFile::writerLock);
        SessionDiarizeCommand::Request request = requestFor(session);
        request.options.keepTranscript = c.keepTranscript;
        std::optional<AurenError> error;
        try {
            // Called directly because diarize() has no way to pass the language models; leaving
            // out .diarizer means there are no speaker models either.
            SessionDiarizeCommand::run(
                request,
                {.freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
                 .languages = models,
                 .workers = WorkerPool::current(),
                 .env = testsupport::testEnv()},
                [](const PostProcessingProgress&) {});
        } catch (const AurenError& failure) {
            error = failure;
        }
        // error stays empty if the run returns normally, and an empty optional never equals an
        // error, so that fails here too.
        EXPECT_EQ(error, AurenError::unavailable(c.error));
        EXPECT_FALSE(fs::exists(session.session() / "postprocess.json"));
    }
}

TEST(SessionDiarizeCommand, AHandedOverLeaseSkipsTheWaitForTheWriterAndIsGivenBackAfterTheRun) {
    LabelSession session;
    // The recorder keeps the writer lock for the whole test, so a run that waited for it would
    // have to use up the full minute.
    const LockHolderProcess recorder(session.session() / SessionLockFile::writerLock);
    ParentLease parent(diarizeLeaseFile(session));
    SessionDiarizeCommand::Request request = requestFor(session);
    // Alone this would make the run wait for the writer, as in the test with the recorder above;
    // the descriptor set next is what takes the wait away.
    request.afterRecording = true;
    request.leaseDescriptor = parent.giveAway();
    request.writerWait = std::chrono::seconds(60);
    // Waiting would have ended in "still being saved" after a minute; the
    // pipeline's own check answers at once.
    EXPECT_EQ(diarizeError(request, std::make_shared<ScriptedDiarizer>()),
              AurenError::unavailable("This meeting is still recording. Stop it before labelling speakers."));
    // The run got the request by const reference, so the number is still in it although the
    // descriptor behind it has been closed.
    EXPECT_EQ(::fcntl(*request.leaseDescriptor, F_GETFD), -1) << "the adopted descriptor is still open";
    // The lease has to be free after a run that threw as well as after one that succeeded.
    EXPECT_TRUE(anotherProcessLocks(diarizeLeaseFile(session)));
}

// ---- the lease handed over to a child process -------------------------------------------

TEST(SessionDiarizeCommand, AChildRunsWithTheInheritedLeaseAndLeavesItWithTheParent) {
    // The helper prints "exit " with the code and then the summary, or "error " with the message.
    // It ends with status 0 in both cases below, so the printed lines carry the result.
    const std::string probe = std::string(AUREN_TEST_HELPERS_DIR) + "/session_diarize_probe";
    {
        LabelSession session;
        const ParentLease parent(diarizeLeaseFile(session));
        // Passes fd() and not giveAway(): parent stays the owner, and the child's descriptor
        // refers to the same open file and therefore to the same lock.
        ChildProcess child(probe, {session.session().string()}, parent.fd());
        child.closeInput();
        EXPECT_EQ(child.readLine(), "exit 0");
        EXPECT_NE(child.readLine().find("Exports: "), std::string::npos);
        EXPECT_EQ(child.wait(), 0);
        EXPECT_EQ(AurenJSON::decode<PostProcessingRecord>(testsupport::readFile(session.session() / "postprocess.json"))
                      .state,
                  PostProcessingState::succeeded);
        // Closing the child's duplicate leaves the lock alone, but an explicit LOCK_UN through it
        // would release it for the parent too. The lease must still be held after the child has
        // ended.
        EXPECT_FALSE(anotherProcessLocks(diarizeLeaseFile(session))) << "the child unlocked the parent's lease";
    }
    {
        LabelSession session;
        LabelSession other;
        // This descriptor is open and locked, but on the lease file of another session. Being
        // locked is not enough: the child has to match it to its own session and refuse before it
        // writes a record.
        const ParentLease foreign(diarizeLeaseFile(other));
        ChildProcess child(probe, {session.session().string()}, foreign.fd());
        child.closeInput();
        EXPECT_EQ(child.readLine(), "error " + notThisLease);
        EXPECT_EQ(child.wait(), 0);
        EXPECT_FALSE(fs::exists(session.session() / "postprocess.json"));
    }
}

}  // namespace SessionDiarizeCommandTests
}  // namespace auren
