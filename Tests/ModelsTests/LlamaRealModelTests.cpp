#if AUREN_LLAMA_CPP

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AurenLlama/Engine/LlamaModel.hpp"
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

}  // namespace LlamaRealModelTests
}  // namespace auren

#endif
