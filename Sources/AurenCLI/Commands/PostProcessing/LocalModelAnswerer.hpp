#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "AurenCore/Concurrency/ModelRace.hpp"

namespace auren {

class LlamaModel;

// The local model as the word fixes ask it: the Tidy Up model's file loaded
// at the first question and shared by every later one, each question in the
// model's chat form within the tidy-up answer budget. A load that fails
// fails its question and is tried again by the next. Safe from any thread.
class LocalModelAnswerer {
public:
    // Tokens of the model's context: a word-fix question and its answer fit.
    static constexpr std::uint32_t contextTokens = 4096;

    explicit LocalModelAnswerer(std::filesystem::path file) : file_(std::move(file)) {}

    // The question-answer function over this answerer (which it shares).
    static ModelFunction function(std::shared_ptr<LocalModelAnswerer> answerer);

private:
    std::shared_ptr<LlamaModel> model();

    std::filesystem::path file_;
    std::mutex mutex_;
    std::shared_ptr<LlamaModel> model_;
};

}  // namespace auren
