#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

// The longest context a tidy is given.
inline constexpr std::uint32_t maximumContextTokens = 16'384;

// The context one part needs: its prompt of `promptTokens` tokens (the
// instructions and the part in the chat form), a margin for a chat form of
// the model's own, and the answer budget for its `contentTokens`; at most
// `trained`, the context the model was trained with where it is known (a
// positive length), and `maximumContextTokens`.
std::uint32_t contextTokens(std::int64_t promptTokens, std::int64_t contentTokens,
                            std::optional<std::int64_t> trained);

// The context that tidying `text` with the model of `file` needs: that of
// its part of the most tokens (TextTidier::pieces of `partWords`, prompted
// in this chat form), counted with the file's vocabulary, within the
// length the file was trained with. `maximumContextTokens` when the
// vocabulary cannot be read.
std::uint32_t contextTokens(const std::filesystem::path& file, std::string_view text);

// A TextTidier of parts of `partWords` words, each given `partTimeout`,
// whose model function is LocalModelFunction::over(model, budget).
TextTidier tidier(std::shared_ptr<LlamaModel> model);

}  // namespace QwenTidy

}  // namespace auren
