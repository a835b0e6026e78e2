/*
 * Builds each kind of failure through its own factory, which words the message and stores only the
 * payload that belongs to that kind. Equality then looks at the kind first and compares just that
 * payload.
 */
#include "AurenLlama/Engine/LlamaFailure.hpp"

#include <cstring>

namespace auren {

LlamaFailure LlamaFailure::load(const std::string& message) { return LlamaFailure(Kind::load, message); }

LlamaFailure LlamaFailure::tooLong(std::int64_t tokens, std::int64_t context) {
    LlamaFailure failure(Kind::tooLong, "The prompt and its answer take " + std::to_string(tokens) +
                                            " tokens; the model's context holds " + std::to_string(context) + ".");
    // The numbers are kept beside the message so that callers need not parse them out of it.
    failure.tokens_ = tokens;
    failure.context_ = context;
    return failure;
}

LlamaFailure LlamaFailure::decode(std::int32_t status) {
    LlamaFailure failure(Kind::decode, "llama.cpp could not decode the prompt (status " + std::to_string(status) + ").");
    failure.status_ = status;
    return failure;
}

LlamaFailure LlamaFailure::grammar() {
    return LlamaFailure(Kind::grammar, "llama.cpp could not read the grammar of the answer.");
}

bool LlamaFailure::operator==(const LlamaFailure& other) const noexcept {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        // A load failure has no payload but its message, so the characters are compared, not the
        // pointers.
        case Kind::load: return std::strcmp(what(), other.what()) == 0;
        case Kind::tooLong: return tokens_ == other.tokens_ && context_ == other.context_;
        case Kind::decode: return status_ == other.status_;
        case Kind::grammar: return true;
    }
    return false;
}

}  // namespace auren
