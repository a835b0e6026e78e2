#pragma once

// What each request of a summary on a real local model cost: its seconds,
// the tokens of its prompt in the model's chat form (as the binding counts
// them) and the tokens of its answer, printed for the suites that measure
// where their time goes.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"

namespace auren::testsupport {

struct SummaryRequestCost {
    std::string kind;  // "notes", "condense" or "summary"
    std::int64_t promptTokens = 0;
    std::int64_t answerTokens = 0;
    double seconds = 0;
    double cpuSeconds = 0;  // the process's, where the request ran alone (0: not measured)
    // Of the prompt's tokens, those of the instructions and the answer's
    // description alone, the same in each request of its kind (0: not measured).
    std::int64_t instructionTokens = 0;
};

// The tokens `model` reads for one call of the binding: the instructions
// and `schema` as the system message, `prompt` as the user's.
inline std::int64_t summaryPromptTokens(const LlamaModel& model, const std::string& instructions,
                                        const std::string& prompt, const std::string& schema) {
    const OnDeviceSummary::Turn turn = OnDeviceSummary::turn(instructions, prompt, schema);
    const std::optional<LlamaModel::Prompt> chat = model.chat(turn.system, turn.user);
    if (!chat) return 0;
    return static_cast<std::int64_t>(model.tokenize(chat->before, true).size() +
                                     model.tokenize(chat->content, false).size() +
                                     model.tokenize(chat->after, true).size());
}

inline std::int64_t summaryAnswerTokens(const LlamaModel& model, const std::string& answer) {
    return static_cast<std::int64_t>(model.tokenize(answer, false).size());
}

// The requests of one run, as they end (from any thread).
class SummaryRequestLog {
public:
    void add(SummaryRequestCost cost) {
        const std::lock_guard lock(mutex_);
        costs_.push_back(std::move(cost));
    }

    std::vector<SummaryRequestCost> costs() const {
        const std::lock_guard lock(mutex_);
        return costs_;
    }

    // One line a request, then the totals.
    void print(const std::string& label) const {
        const std::vector<SummaryRequestCost> all = costs();
        std::int64_t prompt = 0;
        std::int64_t answer = 0;
        double seconds = 0;
        double cpu = 0;
        std::int64_t instructions = 0;
        for (const SummaryRequestCost& cost : all) {
            std::printf("  [cost] %s: %s request, %lld prompt tokens%s, %lld answer tokens, %.1f s%s\n", label.c_str(),
                        cost.kind.c_str(), static_cast<long long>(cost.promptTokens),
                        instructionsText(cost.instructionTokens).c_str(), static_cast<long long>(cost.answerTokens),
                        cost.seconds, cpuText(cost.cpuSeconds).c_str());
            prompt += cost.promptTokens;
            answer += cost.answerTokens;
            seconds += cost.seconds;
            cpu += cost.cpuSeconds;
            instructions += cost.instructionTokens;
        }
        std::printf("  [cost] %s: %zu requests, %lld prompt tokens%s, %lld answer tokens, %.1f s%s\n", label.c_str(),
                    all.size(), static_cast<long long>(prompt), instructionsText(instructions).c_str(),
                    static_cast<long long>(answer), seconds, cpuText(cpu).c_str());
        std::fflush(stdout);
    }

private:
    static std::string cpuText(double cpuSeconds) {
        if (cpuSeconds <= 0) return {};
        char text[48];
        std::snprintf(text, sizeof text, " (%.0f CPU-s)", cpuSeconds);
        return text;
    }

    static std::string instructionsText(std::int64_t tokens) {
        if (tokens <= 0) return {};
        return " (" + std::to_string(tokens) + " of them the instructions')";
    }

    mutable std::mutex mutex_;
    std::vector<SummaryRequestCost> costs_;
};

// Seconds since `start`.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace auren::testsupport
