/*
 * Runs the meeting summary command on a finished meeting and counts the calls to a real language
 * model, to show that a stored summary is used again instead of being written anew. Both tests
 * wrap the bound model's summary function in a lambda that raises a shared counter, and pass the
 * model to the command through a choice function. The first test calls the command twice in a row.
 * The second drives the background job kind by hand: scan, pick, run the command, report its end,
 * scan again. The second scan means something only after the summary is stored and the end is
 * reported.
 */
#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobEnd.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobHolds.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/MeetingSummaryJobs.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WallClockEnv.hpp"

// `session summarize`'s run on a finished meeting with SmolLM2-360M bound as
// the local model: it writes a title and summary of the meeting, which are
// current for a second run, which asks the model nothing.

namespace auren {
namespace SessionSummarizeRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;
namespace Command = SessionSummarizeCommand;

// One fixed moment serves as the first test's wall clock, as the time given to the store's read
// and as the `now` of the job holds, so these agree whenever the tests run.
const Date runTime = dateFromUnixSeconds(1'750'000'000);

// The environment every run here works on: its wall clock answers `runTime`.
const SystemEnv& runEnv() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for every caller.
    static const SystemEnv env = testsupport::wallClockAt(runTime);
    return env;
}

// Both tests summarise this short talk. Within a segment the words start 0.4 apart, so the nine
// words of the first run from 0 to 3.2, well before the next segment starts at 10.
Transcript spokenMeeting() {
    Transcript t;
    t.id = "TR1";
    t.createdAt = testsupport::labelledSessionMade;
    t.locale = "en-US";
    t.segments = {
        testsupport::spokenSegment("seg-1", "mic", {{"The", 0}, {"launch", 0.4}, {"moves", 0.8}, {"to", 1.2},
                                                    {"April", 1.6}, {"because", 2}, {"testing", 2.4}, {"is", 2.8},
                                                    {"late.", 3.2}}),
        testsupport::spokenSegment("seg-2", "system", {{"I", 10}, {"will", 10.4}, {"send", 10.8}, {"the", 11.2},
                                                       {"test", 11.6}, {"plan", 12}, {"by", 12.4}, {"Friday.", 12.8}}),
        testsupport::spokenSegment("seg-3", "mic", {{"Finance", 20}, {"must", 20.4}, {"approve", 20.8}, {"two", 21.2},
                                                    {"more", 21.6}, {"weeks", 22}, {"of", 22.4}, {"design.", 22.8}}),
    };
    return t;
}

TEST(SessionSummarizeRealModel, AFinishedMeetingIsSummarisedOnceAndASecondRunAsksTheModelNothing) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_360M()));
    // The backend has to be started before the LlamaModel below is made.
    LlamaModel::startBackend();
    testsupport::LabelledSession meeting(spokenMeeting());
    meeting.close();

    // The lambdas below may be copied along with the model, so they share one counter through the
    // pointer; it is atomic so that the count holds on whatever thread the command calls the
    // model.
    auto calls = std::make_shared<std::atomic<int>>(0);
    MeetingSummaryModel model = OnDeviceSummary::bound(
        std::make_shared<LlamaModel>(converted.path, 2048, LlamaModel::Settings{1, {}}));
    // The bound function is copied out before it is replaced, so the wrapper calls the original
    // and not itself.
    auto summary = model.summary;
    model.summary = [summary, calls](const std::string& instructions, const std::string& prompt, std::stop_token stop) {
        // Counted before the call, so that a request which throws or is stopped counts too.
        ++*calls;
        const MeetingSummaryDraft answer = summary(instructions, prompt, std::move(stop));
        std::printf("  proposed: title: %s / summary: %s\n", answer.title.c_str(), answer.summary.c_str());
        return answer;
    };
    // Notes requests go into the same counter, so a run that took notes before its summary would
    // show more than one call.
    auto notes = model.notes;
    model.notes = [notes, calls](const std::string& instructions, const std::string& prompt, std::stop_token stop) {
        ++*calls;
        return notes(instructions, prompt, std::move(stop));
    };
    // Refers to the local model and gives it for any argument, so `model` must outlive both runs.
    const Command::ModelFunction choice = [&model](const std::string&) { return Command::ModelChoice::available(model); };
    Command::Request request{.env = testsupport::testEnv()};
    request.session = meeting.session();
    request.selfName = "Ann";
    // Replaces the environment given above with the one whose clock is fixed; this must happen
    // before the first run.
    request.env = runEnv();

    const Command::Outcome first = Command::run(request, std::chrono::minutes(5), choice);
    // Kept as a plain number, because the counter itself goes on counting during the second run.
    const int firstCalls = calls->load();
    std::printf("[360M] session summarize: %s (%s), %d call(s)%s%s\n", first.status.rawValue.c_str(),
                first.message.c_str(), firstCalls, first.summary ? ", title: " : "",
                first.summary ? first.summary->title.c_str() : "");
    // Exactly one request: the short transcript goes straight to the summary, with no notes call.
    EXPECT_EQ(firstCalls, 1);
    // A title and summary of the meeting, not the answer's own wording
    // copied back (which the binding drops, leaving "The model gave no
    // usable title.").
    ASSERT_EQ(first.status, Command::Status::written) << first.message;
    // An ASSERT, since the lines below read through the optional.
    ASSERT_TRUE(first.summary.has_value());
    EXPECT_FALSE(first.summary->title.empty());
    EXPECT_FALSE(first.summary->summary.empty());
    // What the command returned must equal what it stored, read back from the session folder.
    EXPECT_EQ(MeetingSummaryStore::read(meeting.session(), meeting.id(), runTime, testsupport::testEnv()), first.summary);
    // The wording the model was given, instructions and schema together, against which title and
    // summary are tested for copied text.
    const std::string told = MeetingSummarizer::summaryInstructions("en-US", false) + "\n" +
                             OnDeviceSummarySchema::summarySchemaText();
    EXPECT_FALSE(OnDeviceSummarySchema::echoes(first.summary->title, told)) << first.summary->title;
    EXPECT_FALSE(OnDeviceSummarySchema::echoes(first.summary->summary, told)) << first.summary->summary;
    // The stored summary is current: no model work at all.
    const Command::Outcome second = Command::run(request, std::chrono::minutes(5), choice);
    EXPECT_EQ(second.status, Command::Status::current) << second.message;
    EXPECT_EQ(calls->load(), firstCalls);
}

// The summary job kind over real session folders, with the summarize body on
// SmolLM2-135M in place of the tool it starts (`murmel` loads only the
// installed Tidy Up model, not the converted test file): the kind picks the
// finished meeting once; after that job's end its next scan finds the
// summary current and picks nothing, so no model work is done again.
TEST(SessionSummarizeRealModel, TheSummaryJobRunsOnceAndTheNextScanAsksTheModelNothing) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2("q8_0")));
    LlamaModel::startBackend();
    // After the model's path was read from the test model cache: the
    // folders' environment moves XDG_CACHE_HOME.
    testsupport::SessionFolders folders;
    // The scopes last until the end of the test and, being declared after the folders, are
    // destroyed before them.
    std::vector<std::unique_ptr<testsupport::EnvironmentScope>> scopes;
    for (const auto& [name, value] : folders.environment())
        scopes.push_back(std::make_unique<testsupport::EnvironmentScope>(name, value));
    std::filesystem::create_directories(folders.support());
    testsupport::MeetingRequest made;
    made.transcript = spokenMeeting();
    const testsupport::BuiltSession meeting = folders.finished(made);

    auto calls = std::make_shared<std::atomic<int>>(0);
    MeetingSummaryModel model =
        OnDeviceSummary::bound(std::make_shared<LlamaModel>(converted.path, 2048, LlamaModel::Settings{1, {}}));
    auto summary = model.summary;
    // As in the first test, but here the counter covers the summary requests alone.
    model.summary = [summary, calls](const std::string& instructions, const std::string& prompt, std::stop_token stop) {
        ++*calls;
        const MeetingSummaryDraft answer = summary(instructions, prompt, std::move(stop));
        std::printf("  proposed: title: %s / summary: %s\n", answer.title.c_str(), answer.summary.c_str());
        return answer;
    };
    const Command::ModelFunction choice = [&model](const std::string&) { return Command::ModelChoice::available(model); };

    WorkerPool workers{2, "auren-summaryjob"};
    // Work queued on this executor runs only when the test asks for it, so the test's own thread
    // plays the main thread. The pool is declared first because the executor is built on it.
    const auto main = std::make_shared<ManualExecutor>(workers);
    MeetingSummaryJobs::Setup setup{.env = testsupport::testEnv()};
    setup.main = main;
    const auto kind = std::make_shared<MeetingSummaryJobs>(std::move(setup));
    kind->root = folders.sessions();
    kind->setLaunchReady(true);
    // The same answer at both scans, so an empty second pick cannot come from changed conditions.
    kind->conditions = [] { return MeetingSummaryJobs::Conditions{true, true, false, {}}; };
    BackgroundJobHolds holds;
    holds.now = runTime;
    std::vector<std::optional<BackgroundJobPick>> picks;
    // Adds one entry per finished scan, even when there is nothing to pick. A nullopt entry
    // therefore means that a scan ended without work, which differs from a scan that did not end.
    kind->onScanned = [&] { picks.push_back(kind->next(holds)); };
    const auto scan = [&] {
        kind->lookForWork(holds);
        // Waiting alone would not do, as queued main-thread work runs only through runOne(). When
        // nothing is queued yet, the loop sleeps 5 ms to give the workers time.
        while (kind->scanning()) {
            if (!main->runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Runs what is still queued once scanning() turns false, so that the picks are complete
        // before they are checked.
        main->runUntilIdle();
    };

    scan();
    ASSERT_EQ(picks.size(), 1u);
    ASSERT_TRUE(picks[0]);
    EXPECT_EQ(picks[0]->sessionID, meeting.id);
    // The job names the session by its folder; the request below is given the same folder and runs
    // in this process instead of a started tool.
    EXPECT_EQ(picks[0]->command.arguments,
              (std::vector<std::string>{"session", "summarize", meeting.folder.string(), "--json"}));

    // The tool's run of that command, as `session summarize` makes it.
    const SpeakerProfileStore store(folders.support() / "Speakers", testsupport::testEnv());
    // The user's name, the profile names and the recognition setting come from the speaker store
    // under the temporary support folder, not from fixed values as in the first test.
    const Command::VoiceInputs voices = Command::VoiceInputs::read(store);
    Command::Request request{.env = testsupport::testEnv()};
    request.session = meeting.folder;
    request.selfName = voices.selfName;
    request.profileNames = voices.names;
    request.applyRecognition = voices.recognition;
    request.profileStore = std::make_shared<const SpeakerProfileStore>(store);
    const Command::Outcome outcome = Command::run(request, std::chrono::minutes(5), choice);
    std::printf("[135M] summary job: %s (%s), %d call(s)%s%s\n", outcome.status.rawValue.c_str(),
                outcome.message.c_str(), calls->load(), outcome.summary ? ", title: " : "",
                outcome.summary ? outcome.summary->title.c_str() : "");
    EXPECT_EQ(calls->load(), 1);
    ASSERT_EQ(outcome.status, Command::Status::written) << outcome.message;
    // No process was started, so the kind learns the result only from this call, which must come
    // before the next scan.
    const BackgroundJobEnd end = kind->ended(
        meeting.id, CommandResult<Command::Outcome>{outcome.exitCode, outcome, "", std::nullopt}, false);
    EXPECT_EQ(end, BackgroundJobEnd::finished());

    scan();
    // The size is checked first: 2 entries prove that the second scan ended, and only then does
    // the empty pick show that no work was found.
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[1], std::nullopt) << "the summary is current";
    EXPECT_EQ(calls->load(), 1);
}

}  // namespace SessionSummarizeRealModelTests
}  // namespace auren

#endif
