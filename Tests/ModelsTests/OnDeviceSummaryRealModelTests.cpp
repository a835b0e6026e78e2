#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// Meeting summaries through the tool's binding of the local model, on
// HuggingFaceTB/SmolLM2-135M-Instruct converted into GGUF: a real vocabulary
// of byte-level pieces, its own chat template and end tokens under the
// answers' grammars.

namespace auren {
namespace OnDeviceSummaryRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

const std::string meeting =
    "Ana: Thanks for joining. We need to decide on the launch date for the new app.\n"
    "Ben: The testing is not finished, so I think March is too early.\n"
    "Ana: Then we move the launch to April. Ben, can you send the test plan by Friday?\n"
    "Ben: Yes, I will send the test plan by Friday.";

TEST(OnDeviceSummaryRealModel, TheAnswersOfARealModelAreTheObjectsAskedFor) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2("q8_0")));
    const OnDeviceSummary::Source source{
        [] { return DeepModelStatus::installed; }, converted.path, {{"LANG", "en_US.UTF-8"}}, {1, {}}, std::nullopt};
    const auto choice = OnDeviceSummary::model("en-US", source);
    ASSERT_TRUE(std::holds_alternative<MeetingSummaryModel>(choice.choice));
    const MeetingSummaryModel model = std::get<MeetingSummaryModel>(choice.choice);
    // The file says it was trained with 8,192 tokens; a model of 135
    // million weights has its requests sized for 1,536 of them.
    EXPECT_EQ(model.contextTokens, OnDeviceSummary::smallModelSummaryContextTokens);

    // The answer is read back whole: the grammar held the model to the
    // object and let it end there, within the answer's cap. (The notes run
    // through the same steps; one answer keeps the test to a few seconds.)
    const MeetingSummaryDraft draft = model.summary("You summarize meetings.", meeting, {});
    EXPECT_LE(draft.points.size(), 5u);
    EXPECT_LE(draft.actions.size(), 5u);
    EXPECT_FALSE(draft.title.empty() && draft.summary.empty()) << "the model said nothing at all";
}

}  // namespace OnDeviceSummaryRealModelTests
}  // namespace auren

#endif
