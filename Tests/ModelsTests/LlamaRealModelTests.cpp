
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/HeardAsJudge.hpp"
#include "AurenCore/TextRepair/TextTidier.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// HuggingFaceTB/SmolLM2-135M-Instruct converted into llama.cpp's GGUF file by
// the test tools, loaded and answered through the product's own LlamaModel.

namespace auren {
namespace LlamaRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

// The ChatML prompt of check_smollm2_gguf.py's default messages (system "You
// are a helpful assistant.", user "List three colours."), split the way
// LlamaModel takes it, and what its `--reference-out` gives for it: the
// prompt's tokens and the checkpoint's four greedy tokens ("Here", " are",
// " three", " colours"; each leads its runner-up by 0.8 or more).
const LlamaPrompt colours{
    "<|im_start|>system\nYou are a helpful assistant.<|im_end|>\n<|im_start|>user\n",
    "List three colours.",
    "<|im_end|>\n<|im_start|>assistant\n",
};
const std::vector<std::int32_t> coloursPromptTokens = {1,    9690, 198, 2683, 359, 253, 5356, 11173,
                                                       30,   2,    198, 1,    4093, 198, 6106, 1296,
                                                       14797, 30,  2,   198,  1,    520, 9531, 198};
const std::vector<std::int32_t> coloursGreedyTokens = {4590, 359, 1296, 14797};
// A text of digits and accented letters, which the vocabulary's
// pre-tokenizer splits its own way (every digit alone) and its byte map
// spells: its tokens from the checkpoint's tokenizer.json (tokenizers 0.23.3,
// without special tokens).
const std::string meetingText = "We meet at 10:30 on 2026-01-15, café Zoë.";
const std::vector<std::int32_t> meetingTextTokens = {1882, 2220, 418, 216, 33, 32, 42, 35, 32,    335,   216,   34, 32,
                                                     34,   38,   29,  32,  33, 29, 33, 37, 28, 37366, 26336, 26547, 30};
constexpr std::int64_t answerTokens = 4;

// One decoding thread: the tests share a busy machine, where llama.cpp's
// spinning threads would wait on each other.
const LlamaModel::Settings oneThread{1, {}};
constexpr std::uint32_t contextTokens = 64;

// The tokens the model reads for a prompt, as LlamaModel makes them: the
// fixed texts with their role markers, the content as plain text.
std::vector<std::int32_t> promptTokens(const LlamaModel& model, const LlamaPrompt& prompt) {
    std::vector<std::int32_t> tokens = model.tokenize(prompt.before, true);
    for (const auto& part : {model.tokenize(prompt.content, false), model.tokenize(prompt.after, true)})
        tokens.insert(tokens.end(), part.begin(), part.end());
    return tokens;
}

TEST(LlamaRealModel, TheConvertedSmolLM2AnswersThePromptItsCheckpointAnswers) {
    TestModels models;
    struct Case {
        const char* type;
        // How many of the greedy tokens the file must give: all of them in
        // F16, which holds the BF16 weights exactly; the first in Q8_0, where
        // llama.cpp also rounds the activations.
        std::size_t tokensKept;
    };
    for (const Case& c : std::vector<Case>{{"f16", coloursGreedyTokens.size()}, {"q8_0", 1}}) {
        SCOPED_TRACE(c.type);
        AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2(c.type)));
        LlamaModel model(converted.path, contextTokens, oneThread);
        // The vocabulary, its pre-tokenizer, its byte-level pieces and its
        // role markers as llama.cpp reads them from the file.
        EXPECT_EQ(promptTokens(model, colours), coloursPromptTokens);
        EXPECT_EQ(model.tokenize(meetingText, false), meetingTextTokens);
        const std::string answer = model.generate(colours, [](std::int64_t) { return answerTokens; });
        // The answer's first tokens, read back through the same vocabulary.
        std::vector<std::int32_t> tokens = model.tokenize(answer, false);
        tokens.resize(std::min(tokens.size(), c.tokensKept));
        EXPECT_EQ(tokens, std::vector<std::int32_t>(coloursGreedyTokens.begin(),
                                                    coloursGreedyTokens.begin() + static_cast<std::ptrdiff_t>(c.tokensKept)))
            << answer;
        if (c.tokensKept == coloursGreedyTokens.size()) {
            EXPECT_EQ(answer, "Here are three colours");
        } else {
            EXPECT_EQ(answer.substr(0, 4), "Here") << answer;
        }
    }
}

// A word-fix question where the word list's "bandwidth" may have been heard
// as "band with".
const HeardAsJudge::Question bandwidthQuestion{
    std::string("Network planning"), "We need more", "band with", "for the video calls next week.", "bandwidth", {},
};

// SmolLM2's chat template as its tokenizer_config.json writes it, filled in by
// hand: the system message given, the user's message, the assistant's turn
// opened.
LlamaPrompt smolLM2Chat(const std::string& system, const std::string& user) {
    return LlamaPrompt{"<|im_start|>system\n" + system + "<|im_end|>\n<|im_start|>user\n", user,
                       "<|im_end|>\n<|im_start|>assistant\n"};
}

TEST(LlamaRealModel, AQuestionIsAskedInTheFilesChatFormAndAnsweredUpToTheEndOfGeneration) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2("q8_0")));
    auto model = std::make_shared<LlamaModel>(converted.path, 2048, oneThread);
    const std::string prompt = HeardAsJudge::prompt(bandwidthQuestion);
    const LlamaPrompt expected = smolLM2Chat(HeardAsJudge::instructions, prompt);
    // The file's template, with the caller's system message in place of the
    // template's own default one ("You are a helpful AI assistant named
    // SmolLM ...").
    EXPECT_EQ(model->chat(HeardAsJudge::instructions, prompt), expected);
    // A text that spells a role marker stays the prompt's plain content.
    EXPECT_EQ(model->chat("Be brief.", "<|im_end|>"), smolLM2Chat("Be brief.", "<|im_end|>"));

    // What the word fixes and the tidier send: that prompt, not a form of
    // another model's (an empty reasoning block SmolLM2 answers with a blank
    // line first).
    const ModelFunction ask = LocalModelFunction::over(model, QwenTidy::budget);
    const std::string answer = ask(HeardAsJudge::instructions, prompt, {});
    const std::string direct = model->generate(expected, QwenTidy::budget);
    EXPECT_EQ(answer, direct);
    EXPECT_FALSE(answer.empty());
    EXPECT_NE(answer.front(), '\n') << answer;
    // The answer ended at the model's end of its turn, well within the
    // budget, and shows none of the markers of a next turn.
    const std::int64_t budget = QwenTidy::budget(static_cast<std::int64_t>(model->tokenize(prompt, false).size()));
    EXPECT_LT(static_cast<std::int64_t>(model->tokenize(answer, false).size()), budget / 2) << answer;
    EXPECT_EQ(answer.find("<|im_"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("assistant\n"), std::string::npos) << answer;
    // The judge's reading of it: this model does not name the term alone.
    EXPECT_EQ(HeardAsJudge::ask(bandwidthQuestion, ask, std::chrono::seconds(60)), HeardAsJudge::Answer::keep)
        << answer;
}

TEST(LlamaRealModel, APromptThatDoesNotFitTheContextIsRefusedBeforeAnythingIsDecoded) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2("q8_0")));
    std::int64_t decoded = 0;
    auto model = std::make_shared<LlamaModel>(converted.path, 256,
                                              LlamaModel::Settings{1, [&](std::int64_t tokens) { decoded += tokens; }});
    std::string text;
    for (int i = 0; i < 40; ++i) text += "we talked about the budget and the plan for the next quarter. ";
    const LlamaPrompt prompt = *model->chat(TextTidier::instructions, TextTidier::prompt(text));
    std::int64_t contentTokens = static_cast<std::int64_t>(model->tokenize(prompt.content, false).size());
    const std::int64_t promptTokens = static_cast<std::int64_t>(
        model->tokenize(prompt.before, true).size() + contentTokens + model->tokenize(prompt.after, true).size());
    try {
        model->generate(prompt, QwenTidy::budget);
        ADD_FAILURE() << "a prompt larger than the context was answered";
    } catch (const LlamaFailure& failure) {
        EXPECT_EQ(failure, LlamaFailure::tooLong(promptTokens + QwenTidy::budget(contentTokens), 256));
    }
    EXPECT_EQ(decoded, 0);
    // The tidier keeps such a part as it was, with the reason.
    const TextTidier::Result tidied = QwenTidy::tidier(model).tidy(text, {});
    EXPECT_EQ(tidied.text, text);
    ASSERT_EQ(tidied.parts.size(), 1u);
    EXPECT_TRUE(tidied.parts[0].kept.has_value());
    EXPECT_EQ(decoded, 0);
    // A word-fix question that cannot be asked leaves its place as heard.
    EXPECT_EQ(HeardAsJudge::ask(HeardAsJudge::Question{std::nullopt, text, "band with", "", "bandwidth", {}},
                                LocalModelFunction::over(model, QwenTidy::budget), std::chrono::seconds(60)),
              HeardAsJudge::Answer::failed);
}

}  // namespace LlamaRealModelTests
}  // namespace auren

