#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace auren {

// Why a local model could not answer: it could not be loaded (or given a
// context), the prompt and its answer budget do not fit the context,
// llama_decode failed, or the grammar its answer was held to could not be
// read. A cancellation is never one of these.
class LlamaFailure : public std::runtime_error {
public:
    enum class Kind { load, tooLong, decode, grammar };

    // "llama.cpp could not load <file name>" and the like.
    static LlamaFailure load(const std::string& message);
    // The prompt's tokens plus the budget, and the context size.
    static LlamaFailure tooLong(std::int64_t tokens, std::int64_t context);
    // llama_decode's non-zero status.
    static LlamaFailure decode(std::int32_t status);
    // "llama.cpp could not read the grammar of the answer."
    static LlamaFailure grammar();

    Kind kind() const noexcept { return kind_; }
    std::int64_t tokens() const noexcept { return tokens_; }
    std::int64_t context() const noexcept { return context_; }
    std::int32_t status() const noexcept { return status_; }

    // Same case and payload.
    bool operator==(const LlamaFailure& other) const noexcept;

private:
    LlamaFailure(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    Kind kind_;
    std::int64_t tokens_ = 0;
    std::int64_t context_ = 0;
    std::int32_t status_ = 0;
};

}  // namespace auren
