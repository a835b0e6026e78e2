#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "AurenCore/TextRepair/TextTidier.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"

namespace auren {

// Tidying dictated text with the local Qwen model: its chat prompt in
// ChatML form (the assistant's turn opened with an empty think block, so
// the model answers without reasoning first), used where the model file
// carries no chat template of its own; the answer budget and the tidier over
// a loaded model.
namespace QwenTidy {

inline constexpr int partWords = 1200;
inline constexpr std::chrono::seconds partTimeout{300};

// before: "<|im_start|>system\n" + instructions + "<|im_end|>\n<|im_start|>user\n";
// content: the prompt; after: "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n".
LlamaPrompt chat(std::string_view instructions, std::string_view prompt);

// n × 3 ÷ 2 + 256 tokens for a content of n tokens (integer division).
std::int64_t budget(std::int64_t contentTokens);

// A TextTidier of parts of `partWords` words, each given `partTimeout`,
// whose model function is LocalModelFunction::over(model, budget).
TextTidier tidier(std::shared_ptr<LlamaModel> model);

}  // namespace QwenTidy

}  // namespace auren
