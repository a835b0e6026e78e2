#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlamaTests/TinyModelVariants.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyLlamaModel.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace MeetingSummarizerRealModelTests {

// How each call of the local model ended, in the order they ended.
struct CallEnds {
    std::mutex mutex;
    std::vector<std::string> ends;

    void add(std::string end) {
        const std::lock_guard lock(mutex);
        ends.push_back(std::move(end));
    }
    std::vector<std::string> all() {
        const std::lock_guard lock(mutex);
        return ends;
    }
};

// The local model's function with the end of every call recorded.
ModelFunction recording(ModelFunction function, std::shared_ptr<CallEnds> ends) {
    return [function = std::move(function), ends = std::move(ends)](const std::string& instructions,
                                                                    const std::string& prompt, std::stop_token token) {
        try {
            std::string answer = function(instructions, prompt, std::move(token));
            ends->add("answered");
            return answer;
        } catch (const CancellationError&) {
            ends->add("stopped");
            throw;
        } catch (...) {
            ends->add("failed");
            throw;
        }
    };
}

// A summary model whose notes and summary are the local model's answer.
MeetingSummaryModel summaryModel(const ModelFunction& function, std::int64_t contextTokens) {
    MeetingSummaryModel model;
    model.name = "tiny";
    model.contextTokens = contextTokens;
    model.notes = [function](const std::string& instructions, const std::string& prompt, std::stop_token token) {
        return MeetingSummaryNotes{{function(instructions, prompt, std::move(token))}, false};
    };
    model.summary = [function](const std::string& instructions, const std::string& prompt, std::stop_token token) {
        const std::string answer = function(instructions, prompt, std::move(token));
        return MeetingSummaryDraft{answer, answer, {}, {}, false};
    };
    return model;
}

TEST(MeetingSummarizerRealModel, TwoStoppedCallsEndTheRunAsTimedOutAndTheQueueEndsThemAndAnswersTheNext) {
    testsupport::TemporaryFolder folder;
    llamatestsupport::quietLlama();
    testsupport::TinyLlamaModel::write(folder / "tiny.gguf");
    constexpr std::uint32_t context = 8192;
    const auto llama = std::make_shared<LlamaModel>(folder / "tiny.gguf", context, LlamaModel::Settings{1, {}});
    const auto ends = std::make_shared<CallEnds>();
    const ModelFunction function = recording(LocalModelFunction::over(llama, [](std::int64_t) { return 4; }), ends);

    // One part of about 5,000 tokens of the model's own (a byte a token),
    // far more than the model reads in 20 ms.
    const MeetingSummaryInput input{{{"Ana", std::string(5000, 'x')}}, "en-US", 600, {}};
    ASSERT_GE(llama->tokenize(input.lines[0].text, false).size(), 5000u);
    ASSERT_EQ(MeetingSummarizer::parts(input.lines, MeetingSummarizer::budget(context)).size(), 1u);
    const MeetingSummarizer summarizer(summaryModel(function, context), std::chrono::milliseconds(20));

    try {
        summarizer.summarize(input);
        ADD_FAILURE() << "the run gave a draft";
    } catch (const MeetingSummarizer::Failure& failure) {
        EXPECT_EQ(failure, MeetingSummarizer::Failure::timedOut());
    }

    // Both requests were stopped when their time ran out; each ends on the
    // model's queue as stopped, and the queue goes on to answer the next.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ends->all().size() >= 2; }));
    EXPECT_EQ(ends->all(), (std::vector<std::string>{"stopped", "stopped"}));
    EXPECT_NO_THROW(function("Fix it.", "hello world", {}));
    EXPECT_EQ(ends->all(), (std::vector<std::string>{"stopped", "stopped", "answered"}));
}

}  // namespace MeetingSummarizerRealModelTests
}  // namespace auren

