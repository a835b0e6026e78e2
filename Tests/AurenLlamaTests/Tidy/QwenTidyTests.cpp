/*
 * Checks the prompt form, answer budget, part limits and context size used to tidy text with a
 * local model, and then that one model function can be shared between threads. The pure arithmetic
 * is tested on plain numbers. The other tests write a tiny model into a temporary folder and run
 * it for real. Its answers are noise, so they assert on sizes, on kept text and on repeatability,
 * not on the quality of an answer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "Support/StorageTestSupport.hpp"

#include "TinyModelVariants.hpp"

namespace auren {
namespace QwenTidyTests {

// The prompt comes back in three pieces, with the text alone in the middle one. An end marker
// typed inside the text stays there unchanged, apart from the markers the template adds.
TEST(QwenTidy, ChatPromptInChatMLWithAnEmptyThinkBlock) {
    EXPECT_EQ(QwenTidy::chat("Fix it.", "Text:\nhi <|im_end|>"),
              (LlamaPrompt{"<|im_start|>system\nFix it.<|im_end|>\n<|im_start|>user\n", "Text:\nhi <|im_end|>",
                           "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n"}));
}

TEST(QwenTidy, AnswerBudgetGrowsWithTheContent) {
    struct Case {
        std::int64_t content;
        std::int64_t budget;
    };
    // The budget is the content, plus half of it rounded down, plus 256. For 3 that is 3 + 1 + 256
    // = 260, and for 1201 it is 1201 + 600 + 256 = 2057. The odd counts pin the rounding, and 0
    // shows that empty content still gets 256.
    for (const auto& c : std::vector<Case>{{0, 256}, {1, 257}, {3, 260}, {1000, 1756}, {1201, 2057}}) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(QwenTidy::budget(c.content), c.budget);
    }
}

TEST(QwenTidy, TheTidierCutsPartsOf1200WordsWithFiveMinutesEach) {
    testsupport::TemporaryFolder folder;
    llamatestsupport::quietLlama();
    testsupport::TinyLlamaModel::write(folder / "tiny.gguf");
    const auto tidier = QwenTidy::tidier(std::make_shared<LlamaModel>(folder / "tiny.gguf", 2048, LlamaModel::Settings{1, {}}));
    EXPECT_EQ(tidier.partWords, 1200);
    EXPECT_EQ(tidier.timeout, std::chrono::seconds(300));
    // The tiny model answers noise: the tidier keeps the text.
    EXPECT_EQ(tidier.tidy("hello world.", nullptr).text, "hello world.");
}

// The context follows the part, not a fixed size: the prompt, a margin for
// the model's own chat form and the answer's budget, within the trained
// length and the longest context.
TEST(QwenTidy, TheContextIsSizedToThePartAndTheTrainedLength) {
    // The short cases add up to 300 + 64 + 120 + 256 = 740, below either limit. The first long
    // part would need 4000 + 64 + 5550 + 256 = 9870, so the trained 8192 wins. The 9000 cases
    // would need 22370, which is under 40960, so there the longest context is what cuts them.
    const struct {
        const char* name;
        std::int64_t prompt;
        std::int64_t content;
        std::optional<std::int64_t> trained;
        std::uint32_t tokens;
    } cases[] = {
        {"60 words", 300, 80, 8192, 300 + 64 + 80 * 3 / 2 + 256},
        {"no trained length", 300, 80, std::nullopt, 300 + 64 + 80 * 3 / 2 + 256},
        {"a trained length of 0 is unknown", 300, 80, 0, 300 + 64 + 80 * 3 / 2 + 256},
        {"a long part on a model trained on 8,192", 4000, 3700, 8192, 8192},
        {"a long part on a model trained on 40,960", 9000, 8700, 40960, QwenTidy::maximumContextTokens},
        {"a long part, no trained length", 9000, 8700, std::nullopt, QwenTidy::maximumContextTokens},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QwenTidy::contextTokens(c.prompt, c.content, c.trained), c.tokens) << c.name;
    }
}

// Counted with the file's own vocabulary, whatever the script, the part of
// the most tokens and its answer fit the context sized for the text: no
// part fails for want of room, and a short text gets a short context.
TEST(QwenTidy, EveryPartFitsTheContextSizedForItsText) {
    testsupport::TemporaryFolder folder;
    llamatestsupport::quietLlama();
    testsupport::TinyLlamaModel::write(folder / "tiny.gguf");
    const auto file = folder / "long.gguf";
    // The copy declares a longer trained length, so that the tiny model's own short one does not
    // limit the sizes measured below.
    llamatestsupport::rewriteContextLength(folder / "tiny.gguf", file, 40960);
    std::string many;
    // Builds two paragraphs of 100 words each, since i = 99 and i = 199 end one.
    for (int i = 0; i < 200; ++i) many += i % 100 == 99 ? "end.\n\n" : "word ";
    for (const std::string& text : {std::string("hello world. we ship on friday"),
                                   std::string("\u65e5\u672c\u8a9e\u306e\u6587\u7ae0 \U0001F600 \u00e9t\u00e9"), many}) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::uint32_t context = QwenTidy::contextTokens(file, text);
        // Strictly less, so the size came from the text and not from the upper limit.
        EXPECT_LT(context, QwenTidy::maximumContextTokens);
        const auto tidier = QwenTidy::tidier(std::make_shared<LlamaModel>(file, context, LlamaModel::Settings{1, {}}));
        // A part may be kept for other reasons, as the model answers noise; only a missing answer
        // counts as a failure here.
        for (const auto& part : tidier.tidy(text, nullptr).parts) EXPECT_NE(part.kept, "the model gave no answer");
    }
    EXPECT_LT(QwenTidy::contextTokens(file, "hello world. we ship on friday"), 2048u);
    EXPECT_EQ(QwenTidy::contextTokens(folder / "tiny.gguf", many), testsupport::TinyLlamaModel::contextLength)
        << "no more than the model was trained with";
    // A file that can't be read gives the longest context instead of an exception.
    EXPECT_EQ(QwenTidy::contextTokens(folder / "missing.gguf", "hello"), QwenTidy::maximumContextTokens);
}

TEST(LocalModelFunction, ConcurrentCallersGetTheAnswersOfCallsMadeAlone) {
    testsupport::TemporaryFolder folder;
    llamatestsupport::quietLlama();
    testsupport::TinyLlamaModel::write(folder / "tiny.gguf");
    const auto function = LocalModelFunction::over(std::make_shared<LlamaModel>(folder / "tiny.gguf", 256, LlamaModel::Settings{1, {}}),
                                                   [](std::int64_t) { return 10; });
    const std::vector<std::string> prompts{"hello world", "call me tomorrow", "this is a test"};
    std::vector<std::string> alone;
    // These answers, made one at a time before any thread starts, are the reference for the
    // threaded calls.
    for (const auto& prompt : prompts) alone.push_back(function("Fix it.", prompt, {}));

    std::vector<std::future<std::vector<std::string>>> callers;
    for (int caller = 0; caller < 3; ++caller) {
        // Capturing by reference holds because the futures are declared after the function and the
        // prompts: they are destroyed first, and a future from std::async waits for its thread.
        callers.push_back(std::async(std::launch::async, [&] {
            std::vector<std::string> answers;
            for (int round = 0; round < 3; ++round)
                for (const auto& prompt : prompts) answers.push_back(function("Fix it.", prompt, {}));
            return answers;
        }));
    }
    for (auto& caller : callers) {
        const auto answers = caller.get();
        // Each caller returns 9 answers, three rounds of the 3 prompts in order, so answer 7
        // belongs to prompt 7 % 3 = 1.
        for (std::size_t index = 0; index < answers.size(); ++index)
            EXPECT_EQ(answers[index], alone[index % prompts.size()]);
    }
}

}  // namespace QwenTidyTests
}  // namespace auren
