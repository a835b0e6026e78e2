#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "Support/StorageTestSupport.hpp"

#include "TinyModelVariants.hpp"

namespace auren {
namespace QwenTidyTests {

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

TEST(LocalModelFunction, ConcurrentCallersGetTheAnswersOfCallsMadeAlone) {
    testsupport::TemporaryFolder folder;
    llamatestsupport::quietLlama();
    testsupport::TinyLlamaModel::write(folder / "tiny.gguf");
    const auto function = LocalModelFunction::over(std::make_shared<LlamaModel>(folder / "tiny.gguf", 256, LlamaModel::Settings{1, {}}),
                                                   [](std::int64_t) { return 10; });
    const std::vector<std::string> prompts{"hello world", "call me tomorrow", "this is a test"};
    std::vector<std::string> alone;
    for (const auto& prompt : prompts) alone.push_back(function("Fix it.", prompt, {}));

    std::vector<std::future<std::vector<std::string>>> callers;
    for (int caller = 0; caller < 3; ++caller) {
        callers.push_back(std::async(std::launch::async, [&] {
            std::vector<std::string> answers;
            for (int round = 0; round < 3; ++round)
                for (const auto& prompt : prompts) answers.push_back(function("Fix it.", prompt, {}));
            return answers;
        }));
    }
    for (auto& caller : callers) {
        const auto answers = caller.get();
        for (std::size_t index = 0; index < answers.size(); ++index)
            EXPECT_EQ(answers[index], alone[index % prompts.size()]);
    }
}

}  // namespace QwenTidyTests
}  // namespace auren
