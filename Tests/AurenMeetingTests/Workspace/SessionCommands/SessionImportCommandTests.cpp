/*
 * Imports a generated WAV file through the session import command and checks what comes out: the
 * published session, the exit code, the summary and the processing lease. The fixture's own run
 * method swaps the request's pipeline for a scripted one that notes in PipelineCalls what it was
 * handed, so labelling can be made to succeed, fail or throw at will. The last two tests call the
 * command directly with the request's pipeline left as it is, and script only the speech
 * recognizer. In all of them a session whose import has finished must have a lease that can be
 * taken again.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionImportCommand.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSpeechFakes.hpp"
#include "Workspace/Sessions/ImportTestFiles.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SessionImportCommandTests {

using namespace testsupport;
namespace fs = std::filesystem;

// Starts with a space because it is appended straight to a finished sentence. The command adds it
// when labelling threw, whether it was refused or cancelled.
const std::string labelLater = " The imported session is saved; label its speakers with murmel session diarize.";

// Finds out by taking the lease and giving it straight back, so a true answer leaves it free.
// Every std::exception reads as not free, whatever its cause.
bool sessionLeaseIsFree(const fs::path& session) {
    try {
        SessionArchive::acquireProcessingLease(session, std::chrono::nanoseconds(0), testsupport::testEnv())->release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The text given here comes back out as state.rawValue in the scripted summary, so "partial" ends
// up as "Summary of partial." in the outcome.
PostProcessingRecord recordOf(const std::string& state) {
    PostProcessingRecord record;
    record.state = PostProcessingState{state};
    record.message = "Labelled: " + state;
    return record;
}

// What the scripted pipeline saw.
struct PipelineCalls {
    int runs = 0;
    // True only if the pipeline was handed a lease and a second attempt to take that session's
    // lease failed while it ran.
    bool leaseHeldDuringRun = false;
    bool optionsAllOff = false;
    // Raw states in the order the summary function got them. A run that throws adds nothing, as it
    // gives no record to summarise.
    std::vector<std::string> summarised;
};

class SessionImportCommandTest : public ::testing::Test {
protected:
    // 2 * 16000 frames at 16000 Hz make a call of two seconds, long enough for a segment that ends
    // at 1.4 s.
    void SetUp() override {
        testsupport::writeWAV(folder_ / "call.wav", 16000, 2 * 16000, {500});
    }

    // Leaves the pipeline at its default. A test that passes the request directly to the command
    // therefore gets the real stages, while the fixture's run replaces them.
    SessionImportCommand::Request request(bool transcribe, bool postprocess) const {
        SessionImportCommand::Request made;
        made.file = folder_ / "call.wav";
        made.name = "Call";
        made.root = root();
        made.locale = "en-US";
        made.transcribe = transcribe;
        made.postprocess = postprocess;
        return made;
    }
    fs::path root() const { return folder_ / "Sessions"; }

    // Runs the command with a pipeline whose run gives `record` or throws `error`.
    SessionImportCommand::Outcome run(const SessionImportCommand::Request& made,
                                      std::function<PostProcessingRecord()> pipeline, PipelineCalls& calls,
                                      std::function<void(double)> importProgress = {}, std::stop_token stop = {}) {
        // The pipeline is replaced on a copy, so the caller's request keeps its own.
        SessionImportCommand::Request scripted = made;
        // Holds calls by reference, so the caller's PipelineCalls must outlive the command; the
        // scripted pipeline is captured by value.
        scripted.pipeline.run = [&calls, pipeline](const MeetingPostProcessor& processor, const fs::path& session,
                                                   std::shared_ptr<ProcessingLease> lease,
                                                   MeetingPostProcessor::Progress, std::stop_token) {
            // Everything is noted before pipeline() is called, because that call may throw. A
            // refused or cancelled labelling thus still counts as one run.
            ++calls.runs;
            calls.leaseHeldDuringRun = lease != nullptr && !sessionLeaseIsFree(session);
            calls.optionsAllOff = processor.options == PostProcessingOptions{} &&
                                  processor.deepTranscription.engine == DeepTranscriptionDependencies::none().engine;
            return pipeline();
        };
        // Gives a text that is derived from the state alone, so finding it in the outcome shows
        // that the command took its summary from here.
        scripted.pipeline.summary = [&calls](const PostProcessingRecord& record, const fs::path&, const SystemEnv&) {
            calls.summarised.push_back(record.state.rawValue);
            return "Summary of " + record.state.rawValue + ".";
        };
        // freeSpace is not named among the services and keeps its default; the tests on the real
        // pipeline set it.
        return SessionImportCommand::run(scripted,
                                         {.makeSpeech = speech_.function(),
                                          .workers = WorkerPool::current(),
                                          .env = env_},
                                         {.importing = std::move(importProgress),
                                          .labelling = [](const PostProcessingProgress&) {}},
                                         stop);
    }

    TemporaryFolder folder_;
    // A test that needs recognized speech sets its configure function before the run, which passes
    // on the factory's function.
    FakeSpeechFactory speech_;
    // The services' environment: the host's unless a test changes it.
    SystemEnv env_;
};

// Covers the ways an import can end once the session is saved. Exit code 0 means that labelling
// succeeded or was not due, and 3 that the import is there but labelling was partial, failed or
// threw. Labelling asked for without a transcript is skipped quietly, not treated as an error.
TEST_F(SessionImportCommandTest, LabelsOnlyATranscribedImportAndAlwaysReleasesTheLease) {
    struct Case {
        std::string label;
        bool transcribe;
        bool postprocess;
        std::function<PostProcessingRecord()> pipeline;
        std::int32_t exitCode;
        // Empty when labelling did not run. After a throw it holds the command's own sentence,
        // since the summary function is not reached.
        std::optional<std::string> summary;
        // Empty both when labelling did not run and when it threw; only a returned record fills
        // it.
        std::optional<std::string> recordState;
    };
    // The inner lambda copies state because it runs long after this call has returned.
    const auto gives = [](const std::string& state) { return [state] { return recordOf(state); }; };
    const std::vector<Case> cases{
        {"transcribed, not labelled", true, false, gives("succeeded"), 0, std::nullopt, std::nullopt},
        {"labelling asked without a transcript", false, true, gives("succeeded"), 0, std::nullopt, std::nullopt},
        {"labelled", true, true, gives("succeeded"), 0, "Summary of succeeded.", "succeeded"},
        {"labelled in part", true, true, gives("partial"), 3, "Summary of partial.", "partial"},
        {"labelling failed", true, true, gives("failed"), 3, "Summary of failed.", "failed"},
        {"labelling refused", true, true,
         []() -> PostProcessingRecord {
             throw AurenError::unavailable("This meeting is still recording. Stop it before labelling speakers.");
         },
         3,
         "Speakers were not labelled: This meeting is still recording. Stop it before labelling speakers." + labelLater,
         std::nullopt},
        {"labelling cancelled", true, true, []() -> PostProcessingRecord { throw CancellationError(); }, 3,
         "Speaker labelling was cancelled." + labelLater, std::nullopt},
    };
    // All cases import the same file under the same name and root, so later ones also show that
    // earlier sessions there do not get in the way. The counters start afresh each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PipelineCalls calls;
        const auto outcome = run(request(c.transcribe, c.postprocess), c.pipeline, calls);
        EXPECT_EQ(outcome.session.parent_path(), root());
        EXPECT_TRUE(entryExists(outcome.session / "manifest.json"));
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.summary, c.summary);
        EXPECT_EQ(outcome.postProcessing ? std::optional(outcome.postProcessing->state.rawValue) : std::nullopt,
                  c.recordState);
        const bool labelled = c.transcribe && c.postprocess;
        EXPECT_EQ(calls.runs, labelled ? 1 : 0);
        if (labelled) {
            EXPECT_TRUE(calls.leaseHeldDuringRun);
            EXPECT_TRUE(calls.optionsAllOff);
        }
        // Tied to the record and not to the run: the two throwing cases have one run but no
        // summary call.
        EXPECT_EQ(calls.summarised.size(), c.recordState ? 1U : 0U);
        // Checked after the throwing cases too, where the lease must come back although the
        // pipeline did not return.
        EXPECT_TRUE(sessionLeaseIsFree(outcome.session));
    }
}

// Unlike a labelling problem, which becomes exit code 3, an import that does not complete reaches
// the caller as an exception and gives no outcome.
TEST_F(SessionImportCommandTest, AnImportThatFailsOrIsCancelledIsThrownAndLeavesNoSession) {
    PipelineCalls calls;
    auto blank = request(true, true);
    // A single space counts as no name.
    blank.name = " ";
    EXPECT_EQ(thrownMessage([&] { run(blank, [] { return recordOf("succeeded"); }, calls); }),
              "The imported meeting needs a name.");

    std::stop_source stop;
    const auto error = errorOf([&] {
        // The stop is requested from inside the progress callback, so the cancellation arrives
        // while the import is under way and not before it starts.
        run(request(false, false), [] { return recordOf("succeeded"); }, calls,
            [&stop](double) { stop.request_stop(); }, stop.get_token());
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::incomplete);
    EXPECT_EQ(error->message(), "The import was cancelled; nothing was imported.");
    // Covers both attempts, as they share the root: neither may leave an entry behind, not even a
    // partial one.
    EXPECT_TRUE(namesIn(root()).empty());
    // The counter is shared as well, so 0 shows that the blank name stopped the first attempt
    // before labelling, although it had asked for it.
    EXPECT_EQ(calls.runs, 0);
}

TEST_F(SessionImportCommandTest, TheServicesEnvironmentDatesTheImportedSession) {
    // A fixed clock far from the host's. If the import read the host clock instead, createdAt
    // would not match. It has to be set before run hands env_ to the command.
    env_.wallNow = [] { return dateFromUnixSeconds(1'600'000'000); };
    PipelineCalls calls;
    const auto outcome = run(request(false, false), [] { return recordOf("succeeded"); }, calls);
    const auto info = AurenJSON::decode<MeetingInfo>(readFile(outcome.session / "meeting.json"));
    EXPECT_EQ(info.createdAt, dateFromUnixSeconds(1'600'000'000));
}

TEST_F(SessionImportCommandTest, TheRealPipelineLabelsThePublishedSessionUnderTheImportsLease) {
    // One scripted segment is the whole transcript, which is why one speaker in one turn is
    // expected below.
    speech_.configure = [](FakeSpeechSession& session) {
        TranscriptSegment said;
        said.id = "s1";
        said.start = 0.2;
        said.end = 1.4;
        said.text = "hello there";
        session.finishResult = {said};
    };
    // The free space is fixed at 2^40 so the result does not depend on the host's disk. The 1 is
    // widened to 64 bits first, since shifting a 32-bit int by 40 is undefined. The empty
    // importing callback must be accepted.
    const auto outcome = SessionImportCommand::run(
        request(true, true),
        {.freeSpace = std::make_shared<FixedFreeSpace>(std::int64_t{1} << 40),
         .makeSpeech = speech_.function(),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        {.importing = {},
         .labelling = [](const PostProcessingProgress&) {}});
    // Stops here when labelling threw, printing the summary that says why, as the next check
    // dereferences the record.
    ASSERT_TRUE(outcome.postProcessing) << outcome.summary.value_or("no summary");
    // Without a diarizer the run succeeds, the file's track one speaker.
    EXPECT_EQ(outcome.postProcessing->state, PostProcessingState::succeeded);
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_TRUE(outcome.summary);
    EXPECT_TRUE(outcome.summary->starts_with("Labelled 1 speaker in 1 turn")) << *outcome.summary;
    EXPECT_TRUE(entryExists(outcome.session / "postprocess.json"));
    EXPECT_TRUE(sessionLeaseIsFree(outcome.session));
}

// A segment of `text` from `start`, its words spread over `end - start`.
TranscriptSegment importedSegment(const std::string& id, double start, double end, const std::string& text) {
    TranscriptSegment said;
    said.id = id;
    said.start = start;
    said.end = end;
    said.text = text;
    return said;
}

// Counts matches that do not overlap, as the search resumes after the end of each one: "aa" is
// found once in "aaa". The part must not be empty, or the search would not move on.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The pause of 0.4 s is bridged and those of 2.0 s and 2.5 s are not, so four segments give three
// turns. The longer file replaces the two-second one from SetUp, because the last segment ends at
// 9.6 s.
TEST_F(SessionImportCommandTest, WithoutSpeakerModelsAnImportIsOneSpeakerWhosePausesStartNewTurns) {
    // Ten seconds of audio, two voices the recognizer heard as four
    // segments: 0.4 s between the first two, 2.0 s and 2.5 s before the others.
    testsupport::writeWAV(folder_ / "call.wav", 16000, 10 * 16000, {500});
    speech_.configure = [](FakeSpeechSession& session) {
        session.finishResult = {importedSegment("s1", 0.2, 1.4, "good morning everyone"),
                                importedSegment("s2", 1.8, 3.0, "thank you for joining"),
                                importedSegment("s3", 5.0, 6.2, "today we review the schedule"),
                                importedSegment("s4", 8.7, 9.6, "sounds good")};
    };
    const auto outcome = SessionImportCommand::run(
        request(true, true),
        {.freeSpace = std::make_shared<FixedFreeSpace>(std::int64_t{1} << 40),
         .makeSpeech = speech_.function(),
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv()},
        {.importing = {}, .labelling = [](const PostProcessingProgress&) {}});
    // The run ID is needed as well as the record, because the saved run is read back from the
    // session by it.
    ASSERT_TRUE(outcome.postProcessing && outcome.postProcessing->runID) << outcome.summary.value_or("no summary");
    const DiarizationRun run = SessionSpeakerStore::readRun(*outcome.postProcessing->runID, outcome.session,
                                                            testsupport::testEnv());
    ASSERT_EQ(run.speakers.size(), 1u);
    EXPECT_EQ(run.speakers[0].displayName, "Microphone");
    // The name rests on the track alone, and the provenance has to say so: no model told the two
    // voices apart.
    EXPECT_EQ(run.speakers[0].provenance, LabelProvenance::channelAssumption());
    std::vector<std::pair<double, double>> turns;
    for (const SpeakerTurn& turn : run.turns) turns.emplace_back(turn.start, turn.end);
    // The first turn takes its start from s1 and its end from s2. The comparison is exact, so the
    // bounds must be the segments' own times, not recomputed ones.
    EXPECT_EQ(turns, (std::vector<std::pair<double, double>>{{0.2, 3.0}, {5.0, 6.2}, {8.7, 9.6}}));
    // The transcript reads as one paragraph for each turn.
    EXPECT_EQ(countOf(readFile(outcome.session / "exports" / "transcript.md"), "**Microphone**"), 3u);
}

}  // namespace SessionImportCommandTests
}  // namespace auren
