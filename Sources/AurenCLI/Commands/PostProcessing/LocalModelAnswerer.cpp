/*
 * Answers questions with a local model that is loaded on first use; the returned function holds a
 * share of the answerer, keeping it alive.
 */
#include "AurenCLI/Commands/PostProcessing/LocalModelAnswerer.hpp"

#include <utility>

#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"

namespace auren {

std::shared_ptr<LlamaModel> LocalModelAnswerer::model() {
    // Held during the load, so simultaneous first questions wait for one model. If loading throws,
    // model_ stays empty.
    const std::lock_guard lock(mutex_);
    if (!model_) model_ = std::make_shared<LlamaModel>(file_, contextTokens);
    return model_;
}

ModelFunction LocalModelAnswerer::function(std::shared_ptr<LocalModelAnswerer> answerer) {
    return [answerer = std::move(answerer)](const std::string& instructions, const std::string& prompt,
                                            std::stop_token token) {
        const auto ask = LocalModelFunction::over(answerer->model(), QwenTidy::budget);
        return ask(instructions, prompt, std::move(token));
    };
}

}  // namespace auren
