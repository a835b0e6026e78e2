/*
 * Runs the whole post-processor in the test's own process on small prepared sessions and checks
 * what it leaves on disk. A test builds a session, damages or locks something in it, gets a
 * processor from `runProcessor` and calls `run` with a lease or with null. It then reads
 * postprocess.json, the derived folder and the lock file back, so that the files are judged as
 * well as the returned record. Locks are held and probed by child processes, since the rule under
 * test is what a second process may do while a run is going on.
 */
#include <gtest/gtest.h>
#include <unistd.h>


#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/MeetingPostProcessor.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Finishing/MeetingPostProcessor/SpeakerLabellingFixtures.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingPostProcessorRunTests {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::LabelSession;
using testsupport::LockHolderProcess;
using testsupport::ScriptedDiarizer;

// Compared whole with the thrown message, so the wording here and in the processor has to change
// together.
const std::string stillRecording = "This meeting is still recording. Stop it before labelling speakers.";

// The free space is fixed at the largest 64-bit value, so no run made here is turned away for a
// full disk. A test that wants to see what the diarizer was given passes its own pointer and keeps
// a copy; the others get a fresh one for each call.
MeetingPostProcessor runProcessor(PostProcessingOptions options,
                                  std::shared_ptr<ScriptedDiarizer> diarizer = std::make_shared<ScriptedDiarizer>()) {
    return MeetingPostProcessor(
        {.diarizer = std::move(diarizer),
         .freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        std::move(options));
}

void ignoreProgress(const PostProcessingProgress&) {}

fs::path recordFile(const LabelSession& session) { return session.session() / "postprocess.json"; }

// Nothing means that the file is absent, which keeps a missing record apart from an empty one in a
// comparison.
std::optional<std::string> fileText(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    return testsupport::readFile(file);
}

// Decodes the file anew, so that a test judges what was written and not the record that `run`
// handed back.
PostProcessingRecord recordOnDisk(const LabelSession& session) {
    return AurenJSON::decode<PostProcessingRecord>(testsupport::readFile(recordFile(session)));
}

// Whether another process can take the lock on `file` at once (`flock -n`).
bool anotherProcessCanLock(const fs::path& file) {
    // With -n, flock gives up with a non-zero status when the lock is held, and otherwise runs
    // `true` and passes on its 0. The lock goes when the child ends, so the probe does not keep
    // it. It also creates a missing file, so a check that the lock file is absent must not come
    // after this call.
    return ChildProcess::run("/usr/bin/flock", {"-n", file.string(), "true"}) == 0;
}

fs::path leaseFile(const LabelSession& session) { return session.session() / SessionLockFile::processingLock; }

// A derived/ folder left behind by an earlier run.
void leaveOldRender(const LabelSession& session) {
    // The content is no audio, as the tests look at nothing but whether the file is still there.
    fs::create_directories(session.session() / "derived");
    AtomicFile::write("old render", session.session() / "derived" / "old-16k.caf", 0600, testsupport::testEnv());
}

// The tick of system_clock differs between standard libraries, so the cast brings it to the
// nanoseconds that Date is built from here.
Date wallNow() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

// ---- refusals before anything is written ---------------------------------------

TEST(MeetingPostProcessorRun, ASessionStillRecordingIsRefusedWithoutTouchingItOrTakingTheLease) {
    LabelSession session;
    leaveOldRender(session);
    // This text is no complete record. Finding it unchanged later shows that the run neither
    // replaced nor repaired it.
    AtomicFile::write("{\"earlier\": true}", recordFile(session), 0600, testsupport::testEnv());
    // Another process holds the writer lock, as a recorder at work would. The holder has to
    // outlive the call to `run`, so it is a named local.
    const LockHolderProcess recorder(session.session() / SessionLockFile::writerLock);
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    try {
        runProcessor({}, diarizer).run(session.session(), nullptr, ignoreProgress);
        FAIL() << "the run went on";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), stillRecording);
    }
    EXPECT_EQ(fileText(recordFile(session)), "{\"earlier\": true}");
    EXPECT_TRUE(fs::exists(session.session() / "derived" / "old-16k.caf"));
    // The absence of the lock file shows that the check for a live recording comes before the
    // lease is asked for.
    EXPECT_FALSE(fs::exists(leaseFile(session)));
    EXPECT_TRUE(diarizer->tracks.empty());
}

TEST(MeetingPostProcessorRun, AnOldRecordOfAnotherSessionOrDamagedIsReplacedButANewerOneStopsTheRun) {
    struct Case {
        const char* name;
        std::string text;
        bool replaced;
    };
    PostProcessingRecord another;
    another.sessionID = "ANOTHER";
    another.state = PostProcessingState::succeeded;
    // Encoding and parsing again gives a JSON value whose fields can be changed singly, so the
    // newer record can differ from a valid one in its version alone.
    auto other = nlohmann::json::parse(AurenJSON::encode(another, false));
    // The copy keeps the session ID "ANOTHER". This case therefore also settles which rule wins: a
    // foreign session alone would have the record replaced, but the newer version stops the run.
    auto newer = other;
    newer["schemaVersion"] = 2;
    const std::vector<Case> cases{
        {"another session", other.dump(), true},
        {"damaged", "{ not json", true},
        {"newer", newer.dump(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelSession session;
        AtomicFile::write(c.text, recordFile(session), 0600, testsupport::testEnv());
        leaveOldRender(session);
        // The capture has to exist before the run starts, or the line about the replaced record
        // would be missed.
        LogCapture log;
        if (c.replaced) {
            const PostProcessingRecord record = runProcessor({}).run(session.session(), nullptr, ignoreProgress);
            EXPECT_EQ(record.sessionID, session.manifest.id);
            EXPECT_EQ(recordOnDisk(session).sessionID, session.manifest.id);
            std::vector<std::string> replacing;
            for (const LogLine& line : log.lines()) {
                // Lines are picked by a part of the format and then compared with all of it. A
                // changed placeholder thus fails with both texts shown, and not merely as a count
                // of zero. The format keeps the session public and the reason private.
                if (line.format.find("replacing an unusable postprocess.json") != std::string::npos) {
                    replacing.push_back(line.message);
                    EXPECT_EQ(line.level, LogLevel::error);
                    EXPECT_EQ(line.format, "Session %{public}s: replacing an unusable postprocess.json: %{private}s");
                }
            }
            EXPECT_EQ(replacing.size(), 1U);
        } else {
            try {
                runProcessor({}).run(session.session(), nullptr, ignoreProgress);
                FAIL() << "the run went on";
            } catch (const AurenError& error) {
                EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
                EXPECT_EQ(error.message(),
                          "postprocess.json was written by a newer version of Murmel; update Murmel to read it.");
            }
            EXPECT_EQ(fileText(recordFile(session)), c.text);
            EXPECT_TRUE(fs::exists(session.session() / "derived" / "old-16k.caf"));
            // Unlike the refusal of a live recording, this one may leave a lock file behind; what
            // matters is that another process can lock it.
            EXPECT_TRUE(anotherProcessCanLock(leaseFile(session))) << "the run's lease was not released";
        }
    }
}

TEST(MeetingPostProcessorRun, ARecorderStatusThatCannotBeCheckedIsLoggedAndTheRunGoesOn) {
    LabelSession session;
    // A status that cannot be parsed does not prove that a recorder is at work, so the run must
    // treat the session as finished and go on to succeed.
    AtomicFile::write("{ damaged", SessionPaths::status(session.session()), 0600, testsupport::testEnv());
    LogCapture log;
    const PostProcessingRecord record = runProcessor({}).run(session.session(), nullptr, ignoreProgress);
    EXPECT_EQ(record.state, PostProcessingState::succeeded);
    std::size_t lines = 0;
    for (const LogLine& line : log.lines()) {
        // Other log lines of the run are passed over, and the count at the end demands that this
        // one appears exactly once.
        if (line.format != "Session %{public}s: cannot check the recorder status: %{public}s") continue;
        ++lines;
        EXPECT_EQ(line.level, LogLevel::error);
        EXPECT_EQ(line.category, "postprocess");
    }
    EXPECT_EQ(lines, 1U);
}

// ---- the lease ------------------------------------------------------------------

TEST(MeetingPostProcessorRun, AGivenLeaseStaysWithItsOwnerAndATakenOneIsReleasedAlsoWhenAStageFails) {
    // The two loops make four cases: a lease given or taken, each with a stage that succeeds or
    // throws. The rule on who releases the lease must not depend on how the run ends.
    for (const bool given : {true, false}) {
        for (const bool stageFails : {false, true}) {
            SCOPED_TRACE(std::string(given ? "given" : "taken") + (stageFails ? ", stage fails" : ", succeeds"));
            LabelSession session;
            // Left null, the pointer tells `run` to take a lease of its own, which it then has to
            // release.
            std::shared_ptr<ProcessingLease> lease;
            // A wait of zero is enough because nothing else holds the lock of this new session.
            if (given) lease = SessionArchive::acquireProcessingLease(session.session(), std::chrono::nanoseconds{0},
                                                                      testsupport::testEnv());
            MeetingPostProcessor processor = runProcessor({});
            if (stageFails) {
                // Replacing one stage function makes the error come from inside the run, after a
                // record has been written. An error thrown before that would leave no record to
                // look at below.
                processor.stageFunctions.languages = [](const LanguageStage::Request&,
                                                        const LanguageDetectionDependencies&, StageRecorder&,
                                                        std::stop_token) -> LanguageStage::Outcome {
                    throw AurenError::io("The language models cannot be read.");
                };
                try {
                    processor.run(session.session(), lease, ignoreProgress);
                    FAIL() << "the stage's error was lost";
                } catch (const AurenError& error) {
                    EXPECT_EQ(error, AurenError::io("The language models cannot be read."));
                }
                // The last record the run wrote stays, still running.
                const PostProcessingRecord onDisk = recordOnDisk(session);
                // A stage's error passes through without a closing record, so the state stays
                // running and there is no message. A cancelled run differs: it is written as
                // failed, with a message.
                EXPECT_EQ(onDisk.state, PostProcessingState::running);
                EXPECT_EQ(onDisk.message, std::nullopt);
            } else {
                EXPECT_EQ(processor.run(session.session(), lease, ignoreProgress).state,
                          PostProcessingState::succeeded);
            }
            // With a given lease the test still holds the lock, so the probe must fail; with a
            // taken one the run has ended and the probe must succeed.
            EXPECT_EQ(anotherProcessCanLock(leaseFile(session)), !given);
            if (given) {
                EXPECT_FALSE(lease->isReleased());
                // Besides not being released, the lease must still be valid for this very session,
                // so that its owner can go on working under it.
                EXPECT_NO_THROW(lease->verify(session.session()));
            }
        }
    }
}

TEST(MeetingPostProcessorRun, AReleasedOrForeignLeaseIsRefused) {
    LabelSession session;
    LabelSession other;
    auto released = SessionArchive::acquireProcessingLease(session.session(), std::chrono::nanoseconds{0},
                                                           testsupport::testEnv());
    // The object stays usable as a pointer after the release, which is how a caller could pass on
    // a lease that no longer protects anything.
    released->release();
    auto foreign = SessionArchive::acquireProcessingLease(other.session(), std::chrono::nanoseconds{0},
                                                          testsupport::testEnv());
    // Both are tried on `session`: the first lease names the right folder but is released, the
    // second is still held but belongs to the other folder.
    for (const auto& lease : {released, foreign}) {
        try {
            runProcessor({}).run(session.session(), lease, ignoreProgress);
            FAIL() << "the run went on";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << error.message();
        }
        EXPECT_FALSE(fs::exists(recordFile(session)));
    }
}

TEST(MeetingPostProcessorRun, StartedAtIsWhenTheRunWasEnteredBeforeWaitingForTheLease) {
    LabelSession session;
    // The optional lets the other thread end the holder, and with it the lock, at a moment of its
    // choosing.
    std::optional<LockHolderProcess> holder(std::in_place, leaseFile(session));
    const Date entered = wallNow();
    std::optional<Date> freed;
    std::jthread freeing([&] {
        // Half a second is long enough to tell entering from getting the lease, and stays below
        // the second after which a waiting run gives up.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The time is taken before the lock is let go. The run can get its lease only afterwards,
        // so its later writes must carry a later time.
        freed = wallNow();
        holder.reset();
    });
    const PostProcessingRecord record = runProcessor({}).run(session.session(), nullptr, ignoreProgress);
    // The thread writes `freed`, so it must have ended before the comparisons read it. The join in
    // the destructor would come too late.
    freeing.join();
    // Together the three checks demand the order entered, startedAt, freed, updatedAt.
    EXPECT_GE(record.startedAt, entered);
    EXPECT_LT(record.startedAt, *freed);
    EXPECT_GT(record.updatedAt, *freed);
}

TEST(MeetingPostProcessorRun, ALeaseHeldElsewhereForMoreThanASecondEndsTheRunWithoutWriting) {
    LabelSession session;
    // The holder lives to the end of the test, so the lease never becomes free while the run
    // waits.
    const LockHolderProcess holder(leaseFile(session));
    try {
        runProcessor({}).run(session.session(), nullptr, ignoreProgress);
        FAIL() << "the run went on";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, AurenError::unavailable("Another Murmel process is processing this session."));
    }
    EXPECT_FALSE(fs::exists(recordFile(session)));
}

// ---- the final record -------------------------------------------------------------

TEST(MeetingPostProcessorRun, TheReturnedRecordIsTheOneWrittenLastWithoutProgress) {
    LabelSession session;
    std::vector<PostProcessingProgress> reports;
    const Date entered = wallNow();
    const PostProcessingRecord record = runProcessor({}).run(
        session.session(), nullptr, [&](const PostProcessingProgress& report) { reports.push_back(report); });
    EXPECT_EQ(record.state, PostProcessingState::succeeded);
    EXPECT_EQ(record.progress, std::nullopt);
    EXPECT_EQ(record.sessionID, session.manifest.id);
    // The run happens inside the test process, so the recorded process is this one.
    EXPECT_EQ(record.pid, static_cast<std::int32_t>(::getpid()));
    EXPECT_TRUE(record.runID);
    // The record must point at the labels that the session now uses, not merely carry some ID.
    EXPECT_EQ(record.runID, session.headRunID());
    EXPECT_GE(record.updatedAt, entered);
    EXPECT_FALSE(reports.empty());
    // Field by field as the file holds them (dates to the second).
    EXPECT_EQ(nlohmann::json::parse(testsupport::readFile(recordFile(session))), nlohmann::json(record));
    EXPECT_FALSE(fs::exists(session.session() / "derived"));
}

// The run reads the wall clock of its services' environment, never the
// host's: the record's dates, on disk too, are the bound clock's.
TEST(MeetingPostProcessorRun, TheRecordsDatesAreTheServicesWallClock) {
    LabelSession session;
    const Date origin = dateFromUnixSeconds(1'900'000'000);
    // The clock moves on by a second at each reading, so the first reading is the origin itself
    // and no two are equal. After three readings the times given out are origin, origin + 1 s and
    // origin + 2 s, all below origin + `reads`.
    int reads = 0;
    SystemEnv env;
    env.wallNow = [&] { return origin + std::chrono::seconds(reads++); };
    // Built by hand because `runProcessor` binds the usual test environment, and this test needs
    // its own clock.
    const MeetingPostProcessor processor(
        {.diarizer = std::make_shared<ScriptedDiarizer>(),
         .freeSpace = std::make_shared<FixedFreeSpace>(std::numeric_limits<std::int64_t>::max()),
         .workers = WorkerPool::current(),
         .env = env},
        {});
    const PostProcessingRecord record = processor.run(session.session(), nullptr, ignoreProgress);
    EXPECT_EQ(record.state, PostProcessingState::succeeded);
    EXPECT_EQ(record.startedAt, origin);
    EXPECT_GT(reads, 2);
    EXPECT_GT(record.updatedAt, origin);
    EXPECT_LT(record.updatedAt, origin + std::chrono::seconds(reads));
    const PostProcessingRecord written = recordOnDisk(session);
    EXPECT_EQ(written.startedAt, origin);
    // The clock gives whole seconds, so the file's dates, which are kept to the second, lose
    // nothing and can be compared exactly.
    EXPECT_EQ(written.updatedAt, record.updatedAt);
}

TEST(MeetingPostProcessorRun, KeepDerivedStillEmptiesAnOldDerivedFolderAndKeepsThisRunsRenders) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keepDerived" : "default");
        LabelSession session;
        leaveOldRender(session);
        PostProcessingOptions options;
        options.keepDerived = keep;
        auto diarizer = std::make_shared<ScriptedDiarizer>();
        const PostProcessingRecord record =
            runProcessor(options, diarizer).run(session.session(), nullptr, ignoreProgress);
        EXPECT_EQ(record.state, PostProcessingState::succeeded);
        EXPECT_FALSE(fs::exists(session.session() / "derived" / "old-16k.caf"));
        // Without any render the loop below would pass having checked nothing.
        ASSERT_FALSE(diarizer->audio.empty());
        // The paths are those the diarizer was given, so the check covers this run's own renders:
        // kept with `keepDerived`, gone without it.
        for (const fs::path& render : diarizer->audio) EXPECT_EQ(fs::exists(render), keep) << render;
    }
}

TEST(MeetingPostProcessorRun, AStopDuringLabellingRecordsTheCancelledRunAndThrows) {
    LabelSession session;
    std::stop_source stopper;
    auto diarizer = std::make_shared<ScriptedDiarizer>();
    // The stop arrives while the diarizer is at work, when earlier stages already have outcomes.
    // That is why the record must hold some stages.
    diarizer->during = [&](const DiarizationRequest&, const SpeakerDiarizer::Progress&) { stopper.request_stop(); };
    EXPECT_THROW(runProcessor({}, diarizer).run(session.session(), nullptr, ignoreProgress, stopper.get_token()),
                 CancellationError);
    const PostProcessingRecord onDisk = recordOnDisk(session);
    // A cancelled run has no state of its own on disk; the message is what tells it from other
    // failures.
    EXPECT_EQ(onDisk.state, PostProcessingState::failed);
    EXPECT_EQ(onDisk.message, "Post-processing was cancelled.");
    EXPECT_EQ(onDisk.progress, std::nullopt);
    // A decoded record may show a null and a missing key alike, so the raw JSON is asked whether
    // the key is there at all.
    EXPECT_FALSE(nlohmann::json::parse(testsupport::readFile(recordFile(session))).contains("progress"));
    EXPECT_FALSE(onDisk.stages.empty());
    EXPECT_FALSE(fs::exists(session.session() / "derived"));
    EXPECT_TRUE(anotherProcessCanLock(leaseFile(session)));
}

}  // namespace MeetingPostProcessorRunTests
}  // namespace auren
