#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <variant>

#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenCore/TextRepair/LocalModelSpeed.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

// What the word-fix stage is given to work with: the user's corrections and
// word list, the language model to ask for each language, and how long one
// question may take. Every function is callable from any thread.
struct WordFixDependencies {
    // The model to ask about one language's word-list places: a model
    // function, or the sentence that says why there is none.
    class Model {
    public:
        // With a `timeLimit`, a question gets the longer of what it says
        // the question needs and `timeout`.
        static Model available(ModelFunction function, ModelTimeLimit timeLimit = {}) {
            Model model(std::move(function));
            model.timeLimit_ = std::move(timeLimit);
            return model;
        }
        static Model unavailable(std::string reason) { return Model(Unavailable{std::move(reason)}); }

        // The model function, or null when the model is unavailable.
        const ModelFunction* function() const noexcept { return std::get_if<ModelFunction>(&state_); }
        // Why the model is unavailable, or null when it is available.
        const std::string* reason() const noexcept {
            const auto* unavailable = std::get_if<Unavailable>(&state_);
            return unavailable ? &unavailable->reason : nullptr;
        }
        // What one question needs; unset: `timeout` alone.
        const ModelTimeLimit& timeLimit() const noexcept { return timeLimit_; }

        // The time limit of a question of `instructions` and `prompt`.
        std::chrono::nanoseconds timeFor(std::chrono::nanoseconds timeout, const std::string& instructions,
                                         const std::string& prompt) const {
            return timeLimit_ ? std::max(timeout, timeLimit_(instructions, prompt)) : timeout;
        }

    private:
        struct Unavailable {
            std::string reason;
        };
        explicit Model(std::variant<ModelFunction, Unavailable> state) : state_(std::move(state)) {}
        std::variant<ModelFunction, Unavailable> state_;
        ModelTimeLimit timeLimit_;
    };

    std::function<CorrectionList()> corrections;               // may throw
    std::function<WordList()> wordList;                        // may throw
    std::function<Model(const std::string& language)> model;  // per language
    std::chrono::nanoseconds timeout = std::chrono::seconds(10);  // one question

    // Nothing to fix with: empty lists, no model ("No model was given.") and
    // the usual ten seconds a question.
    static WordFixDependencies none();
};

}  // namespace auren
