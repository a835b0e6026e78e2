#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenLlama/Calls/LlamaCallQueue.hpp"
#include "AurenLlama/Engine/LlamaFailure.hpp"
#include "AurenLlama/Engine/LlamaPrefix.hpp"
#include "AurenLlama/Engine/LlamaPrompt.hpp"
#include "AurenLlama/Engine/LlamaSettings.hpp"

struct llama_model;
struct llama_context;
struct llama_vocab;

namespace auren {

// One GGUF model loaded with llama.cpp and one context for it. Prompts are
// answered by greedy decoding on the model's own serial queue, one call at a
// time. A call keeps the context's memory of the leading tokens its prompt
// shares with the last call's prompt and reads only the rest (LlamaPrefix:
// the same micro-batches a fresh context reads, so each answer is the one an
// empty memory gives); the last call's answer is dropped, and a call that
// fails or stops leaves nothing to keep. Models whose memory cannot drop a
// sequence's tail, or that attend through a sliding window, start each call
// from an empty memory. A call is stopped by its stop token: before each
// prompt batch and each answer token, and inside a batch through the
// context's abort check, always as a CancellationError.
class LlamaModel {
public:
    using Prompt = LlamaPrompt;
    using Failure = LlamaFailure;
    // The largest number of tokens to generate, given the number of tokens
    // of the prompt's content. Called on the model's queue.
    using Budget = std::function<std::int64_t(std::int64_t contentTokens)>;
    using Settings = LlamaSettings;
    using BatchWatch = LlamaSettings::BatchWatch;

    // Tokens handed to one llama_decode of the prompt, the context's logical
    // batch size too.
    static constexpr std::int64_t batchTokens = 2048;

    // Loads `file` (every layer offloaded where a graphics processor is
    // built in) and makes its context of `contextTokens` tokens. Failures:
    // LlamaFailure::load "llama.cpp could not load <file name>" or "llama.cpp
    // could not make a context for <file name>" (the last path component).
    LlamaModel(const std::filesystem::path& file, std::uint32_t contextTokens, Settings settings = {});
    ~LlamaModel();

    LlamaModel(const LlamaModel&) = delete;
    LlamaModel& operator=(const LlamaModel&) = delete;

    // llama.cpp's one-time set-up, before anything of it is used: its log
    // lines (also the GGUF reader's) are dropped, then its backend starts.
    static void startBackend();

    // The context length `file` was trained with (its GGUF metadata), read
    // without loading the weights; nothing when llama.cpp cannot read it.
    static std::optional<std::int64_t> trainedContextLength(const std::filesystem::path& file);

    // Whether the llama.cpp built in knows the architecture of `file` and
    // reads its vocabulary: the file's metadata and vocabulary are loaded,
    // no weight. False for a file that is not a GGUF model.
    static bool loadsArchitecture(const std::filesystem::path& file);

    // The tokens of each text as the vocabulary of `file` spells them
    // (special tokens spelled out, not recognised), read with the vocabulary
    // alone, no weight; nothing when llama.cpp cannot read it.
    static std::optional<std::vector<std::int64_t>> tokenCounts(const std::filesystem::path& file,
                                                                const std::vector<std::string>& texts);

    std::uint32_t contextTokens() const noexcept { return contextTokens_; }

    // The number of the model's weights (its size: 1.7 billion for
    // SmolLM2-1.7B).
    std::uint64_t parameterCount() const noexcept;

    // The seconds one prompt of `promptTokens` tokens takes to read and
    // `answerTokens` tokens take to write after it (greedy, on the model's
    // queue; the end-of-generation token does not end the answer), read
    // from `now`, a monotonic clock. Both counts are held to the context.
    struct Timing {
        std::int64_t promptTokens = 0;
        double promptSeconds = 0;
        std::int64_t answerTokens = 0;
        double answerSeconds = 0;
    };
    Timing time(std::int64_t promptTokens, std::int64_t answerTokens,
                const std::function<std::chrono::nanoseconds()>& now);

    // The answer to `prompt`: at most `budget(content tokens)` tokens, up to
    // the model's end-of-generation token (not included), read as UTF-8
    // with each ill-formed sequence (a character cut by the budget) replaced
    // by U+FFFD. A prompt whose tokens plus the budget exceed the context
    // fails with LlamaFailure::tooLong before anything is decoded (also when
    // `token` is already stopped); a failed decode is LlamaFailure::decode;
    // a stop of `token` is a CancellationError, and this returns only once
    // the run on the queue has ended. A prompt of no tokens at all has
    // nothing to continue and answers "".
    //
    // With a `grammar` (GBNF text whose start rule is "root") each answer
    // token is chosen greedily among those the grammar allows next, and the
    // end-of-generation token is allowed only once the grammar is complete,
    // so an answer within the budget is one sentence of the grammar (an
    // empty grammar holds the answer to nothing). A grammar llama.cpp cannot
    // read fails with LlamaFailure::grammar before anything is decoded.
    std::string generate(const Prompt& prompt, const Budget& budget, std::stop_token token = {},
                         std::optional<std::string_view> grammar = std::nullopt);

    // The prompt of one chat turn in the model's own chat form: its chat
    // template (the file's "tokenizer.chat_template", in the form llama.cpp
    // recognises it) with `system` as the system message and `user` as the
    // user's message, up to the opening of the assistant's answer. `user` is
    // the prompt's content, everything else its fixed texts. A template that
    // opens a reasoning block (it names "<think>") gets the block empty, so
    // the model answers without reasoning first. Nothing when the file has
    // no chat template, or one llama.cpp does not recognise.
    std::optional<Prompt> chat(std::string_view system, std::string_view user) const;

    // The tokens of `text`, without the model's begin and end tokens; with
    // `special` the special tokens it spells are recognised.
    std::vector<std::int32_t> tokenize(std::string_view text, bool special) const;

private:
    std::string run(const Prompt& prompt, const Budget& budget, std::optional<std::string_view> grammar,
                    const LlamaStopFlag& stop);
    std::string piece(std::int32_t token) const;
    // The prompt's tokens, split after its fixed opening (`before`).
    LlamaPrefix promptTokens(const Prompt& prompt, std::int64_t& contentTokens) const;
    // Readies the context's memory for `next`: keeps what it shares with
    // the prompt held, else empties it. The tokens kept.
    std::int64_t keepFor(const LlamaPrefix& next);
    // Sets the context's threads for one call: the fixed count, else a
    // lease of the budget (held while the grant lives).
    ThreadBudget::Grant callThreads();

    llama_model* model_ = nullptr;
    llama_context* context_ = nullptr;
    const llama_vocab* vocab_ = nullptr;
    std::uint32_t contextTokens_ = 0;
    std::int32_t threads_ = 0;
    // The prompt whose cells the memory holds (answered in full), and the
    // micro-batch size it was read in; 0: no prompt is ever kept.
    LlamaPrefix held_;
    std::int64_t keptBatch_ = 0;
    ThreadBudget* budget_ = nullptr;
    BatchWatch watch_;
    std::unique_ptr<LlamaCallQueue> queue_;
};

}  // namespace auren
