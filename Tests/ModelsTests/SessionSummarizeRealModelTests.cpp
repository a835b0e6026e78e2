#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenMeeting/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "AurenMeeting/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Summary/MeetingSummaryDraft.hpp"
#include "AurenMeeting/Summary/MeetingSummarizer.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// `session summarize`'s run on a finished meeting with SmolLM2-360M bound as
// the local model: it writes a title and summary of the meeting, which are
// current for a second run, which asks the model nothing.

namespace auren {
namespace SessionSummarizeRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;
namespace Command = SessionSummarizeCommand;

const Date runTime = dateFromUnixSeconds(1'750'000'000);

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
    LlamaModel::startBackend();
    testsupport::LabelledSession meeting(spokenMeeting());
    meeting.close();

    auto calls = std::make_shared<std::atomic<int>>(0);
    MeetingSummaryModel model = OnDeviceSummary::bound(
        std::make_shared<LlamaModel>(converted.path, 2048, LlamaModel::Settings{1, {}}));
    auto summary = model.summary;
    model.summary = [summary, calls](const std::string& instructions, const std::string& prompt, std::stop_token stop) {
        ++*calls;
        const MeetingSummaryDraft answer = summary(instructions, prompt, std::move(stop));
        std::printf("  proposed: title: %s / summary: %s\n", answer.title.c_str(), answer.summary.c_str());
        return answer;
    };
    auto notes = model.notes;
    model.notes = [notes, calls](const std::string& instructions, const std::string& prompt, std::stop_token stop) {
        ++*calls;
        return notes(instructions, prompt, std::move(stop));
    };
    const Command::ModelFunction choice = [&model](const std::string&) { return Command::ModelChoice::available(model); };
    Command::Request request;
    request.session = meeting.session();
    request.selfName = "Ann";
    request.now = [] { return runTime; };

    const Command::Outcome first = Command::run(request, std::chrono::minutes(5), choice);
    const int firstCalls = calls->load();
    std::printf("[360M] session summarize: %s (%s), %d call(s)%s%s\n", first.status.rawValue.c_str(),
                first.message.c_str(), firstCalls, first.summary ? ", title: " : "",
                first.summary ? first.summary->title.c_str() : "");
    EXPECT_EQ(firstCalls, 1);
    // A title and summary of the meeting, not the answer's own wording
    // copied back (which the binding drops, leaving "The model gave no
    // usable title.").
    ASSERT_EQ(first.status, Command::Status::written) << first.message;
    ASSERT_TRUE(first.summary.has_value());
    EXPECT_FALSE(first.summary->title.empty());
    EXPECT_FALSE(first.summary->summary.empty());
    EXPECT_EQ(MeetingSummaryStore::read(meeting.session(), meeting.id()), first.summary);
    const std::string told = MeetingSummarizer::summaryInstructions("en-US", false) + "\n" +
                             OnDeviceSummarySchema::summarySchemaText();
    EXPECT_FALSE(OnDeviceSummarySchema::echoes(first.summary->title, told)) << first.summary->title;
    EXPECT_FALSE(OnDeviceSummarySchema::echoes(first.summary->summary, told)) << first.summary->summary;
    // The stored summary is current: no model work at all.
    const Command::Outcome second = Command::run(request, std::chrono::minutes(5), choice);
    EXPECT_EQ(second.status, Command::Status::current) << second.message;
    EXPECT_EQ(calls->load(), firstCalls);
}

}  // namespace SessionSummarizeRealModelTests
}  // namespace auren

#endif
