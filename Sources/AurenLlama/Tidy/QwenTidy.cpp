#include "AurenLlama/Tidy/QwenTidy.hpp"

#include <string>
#include <utility>

#include "AurenLlama/Tidy/LocalModelFunction.hpp"

namespace auren::QwenTidy {

LlamaPrompt chat(std::string_view instructions, std::string_view prompt) {
    return LlamaPrompt{
        "<|im_start|>system\n" + std::string(instructions) + "<|im_end|>\n<|im_start|>user\n",
        std::string(prompt),
        "<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n",
    };
}

std::int64_t budget(std::int64_t contentTokens) { return contentTokens * 3 / 2 + 256; }

TextTidier tidier(std::shared_ptr<LlamaModel> model) {
    return TextTidier(partWords, partTimeout, LocalModelFunction::over(std::move(model), budget));
}

}  // namespace auren::QwenTidy
