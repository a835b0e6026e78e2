/*
 * Binds a loaded model and an answer budget into a callable that builds its chat prompt afresh on
 * each call, then generates from it.
 */
#include "AurenLlama/Tidy/LocalModelFunction.hpp"

#include <utility>

#include "AurenLlama/Tidy/QwenTidy.hpp"

namespace auren::LocalModelFunction {

ModelFunction over(std::shared_ptr<LlamaModel> model, LlamaModel::Budget budget) {
    return [model = std::move(model), budget = std::move(budget)](const std::string& instructions,
                                                                   const std::string& prompt, std::stop_token token) {
        auto chat = model->chat(instructions, prompt);
        if (!chat) chat = QwenTidy::chat(instructions, prompt);
        // Either way chat holds a prompt by now.
        return model->generate(*chat, budget, std::move(token));
    };
}

}  // namespace auren::LocalModelFunction
