/*
 * Loads a GGUF model and its context, then answers prompts by greedy decoding on the model's
 * serial queue. A call is split into tokens, checked against the context size, matched with the
 * prompt still held in the context's memory, read in batches and continued token by token. The
 * context, its memory and the held prompt are shared by all calls and touched only by queue jobs
 * once construction is done. The held prompt must describe what the memory contains, so it is
 * dropped before the memory changes and set again only after a full answer. The static helpers
 * open a file on their own, without a context.
 */
#include "AurenLlama/Engine/LlamaModel.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenGgml/GgmlLog.hpp"

#include <gguf.h>
#include <llama.h>

namespace auren {

namespace {

// llama.cpp's one-time set-up, made before the first model is loaded and
// never undone: its log lines take ggml's one route, then the backend starts.
struct LlamaBackendStart {
    LlamaBackendStart() {
        // Routing comes first so that whatever the backend logs while starting already takes that
        // route.
        GgmlLog::route();
        llama_backend_init();
    }
};

void llamaStartBackendOnce() {
    // A function's static is initialised once even when several threads arrive together; the
    // others wait until it is done, so none goes on with a half-started backend.
    static const LlamaBackendStart started;
    (void)started;
}

// Lets a unique_ptr own a sampler, so it is freed on every way out, a thrown cancellation
// included.
struct LlamaSamplerFree {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};

// The context's abort check reads the running call's flag; it is taken
// away again when the run ends, whichever way.
class LlamaAbortBinding {
public:
    LlamaAbortBinding(llama_context* context, const LlamaStopFlag& stop) : context_(context) {
        // The callback is a plain C function pointer, so the lambda captures nothing and gets the
        // flag through the data pointer. The const is cast away only to fit that pointer's type;
        // the flag is just read.
        llama_set_abort_callback(
            context_, [](void* data) { return static_cast<const LlamaStopFlag*>(data)->isSet(); },
            const_cast<LlamaStopFlag*>(&stop));
    }
    // The context outlives the call's flag. Left in place, the callback would read a dead flag
    // during the next decode.
    ~LlamaAbortBinding() { llama_set_abort_callback(context_, nullptr, nullptr); }
    LlamaAbortBinding(const LlamaAbortBinding&) = delete;
    LlamaAbortBinding& operator=(const LlamaAbortBinding&) = delete;

private:
    llama_context* context_;
};

void llamaCheckStop(const LlamaStopFlag& stop) {
    if (stop.isSet()) throw CancellationError();
}

// A decode that ended because the call was stopped is a cancellation.
void llamaDecode(llama_context* context, std::int32_t* tokens, std::int64_t count, const LlamaStopFlag& stop) {
    // A batch made this way carries no positions: llama.cpp places the tokens right after the last
    // one in memory and gives logits for the final token only. The memory must therefore end
    // exactly where these tokens begin.
    const std::int32_t status = llama_decode(context, llama_batch_get_one(tokens, static_cast<std::int32_t>(count)));
    if (status == 0) return;
    // The flag is looked at only after a failure. A decode that finished before it noticed the
    // stop returns normally, and the caller's next check throws instead.
    llamaCheckStop(stop);
    throw LlamaFailure::decode(status);
}

// The first token of the highest logit among `count` (greedy sampling's
// pick: a later equal logit does not replace an earlier one).
std::size_t llamaFirstBest(const llama_token_data* tokens, std::size_t count) {
    // Logits 1.5, 3.0, 3.0 give index 1. The array must hold at least one entry, since index 0 is
    // the starting pick.
    std::size_t best = 0;
    for (std::size_t index = 1; index < count; ++index) {
        if (tokens[index].logit > tokens[best].logit) best = index;
    }
    return best;
}

// The token greedy sampling picks after `grammar` has ruled out what it does
// not allow, accepted by the grammar. The plain greedy token is tried alone
// first: when the grammar allows it, it is the pick among the allowed ones
// too, and the grammar need not judge the whole vocabulary.
llama_token llamaGreedyUnder(llama_sampler* grammar, llama_context* context, std::int32_t vocabulary) {
    // Index -1 means the last output, so a decode must have succeeded just before. The pointer
    // belongs to the context, and its values are copied before the grammar changes any.
    const float* logits = llama_get_logits_ith(context, -1);
    std::vector<llama_token_data> tokens(static_cast<std::size_t>(vocabulary));
    for (std::int32_t token = 0; token < vocabulary; ++token) {
        tokens[static_cast<std::size_t>(token)] = llama_token_data{token, logits[token], 0.0F};
    }
    // This is a copy: the grammar marks a token it rejects by setting its logit to minus infinity,
    // and the full list must stay unmarked for the second pass.
    llama_token_data alone = tokens[llamaFirstBest(tokens.data(), tokens.size())];
    llama_token_data_array single{&alone, 1, -1, false};
    llama_sampler_apply(grammar, &single);
    llama_token picked = alone.id;
    // If the best token has logit 9 and is rejected, the whole list is judged and the best allowed
    // one, say with logit 7, is picked instead.
    if (alone.logit == -std::numeric_limits<float>::infinity()) {
        llama_token_data_array every{tokens.data(), tokens.size(), -1, false};
        llama_sampler_apply(grammar, &every);
        picked = every.data[llamaFirstBest(every.data, every.size)].id;
    }
    // Moves the grammar past the picked token. Without this the next token would be judged from
    // the old position.
    llama_sampler_accept(grammar, picked);
    return picked;
}

}  // namespace

// Loads the model, makes the context and decides whether prompts may be kept between calls. The
// settings' watch is moved out in the initialiser list, so the body reads only the other settings.
LlamaModel::LlamaModel(const std::filesystem::path& file, std::uint32_t contextTokens, Settings settings)
    : contextTokens_(contextTokens),
      threads_(settings.threads),
      budget_(settings.budget),
      watch_(std::move(settings.watch)),
      queue_(std::make_unique<LlamaCallQueue>()) {
    llamaStartBackendOnce();
    const std::string name = file.filename().string();
    llama_model_params modelParameters = llama_model_default_params();
    modelParameters.n_gpu_layers = 999;
    model_ = llama_model_load_from_file(file.c_str(), modelParameters);
    if (model_ == nullptr) throw LlamaFailure::load("llama.cpp could not load " + name);
    llama_context_params contextParameters = llama_context_default_params();
    contextParameters.n_ctx = contextTokens;
    contextParameters.n_batch = static_cast<std::uint32_t>(batchTokens);
    // Each call sets its own threads (run); one until then.
    contextParameters.n_threads = std::max<std::int32_t>(1, settings.threads);
    contextParameters.n_threads_batch = contextParameters.n_threads;
    context_ = llama_init_from_model(model_, contextParameters);
    if (context_ == nullptr) {
        // The destructor does not run for a constructor that throws, so the model has to be freed
        // here.
        llama_model_free(model_);
        throw LlamaFailure::load("llama.cpp could not make a context for " + name);
    }
    vocab_ = llama_model_get_vocab(model_);
    // A kept prompt needs a memory that drops a sequence's tail and keeps
    // every cell before it (no sliding window), and micro-batches that
    // divide the prompt batches, so that each batch starts on their bounds.
    const auto ubatch = static_cast<std::int64_t>(llama_n_ubatch(context_));
    const bool keepsCells =
        llama_model_n_swa(model_) == 0 && !llama_model_is_recurrent(model_) && !llama_model_is_hybrid(model_);
    // With micro-batches of 512, 2048 divides evenly and 512 is stored. With 600 there is a
    // remainder of 248, so 0 is stored and each call starts from an empty memory.
    keptBatch_ = keepsCells && ubatch > 0 && batchTokens % ubatch == 0 ? ubatch : 0;
}

LlamaModel::~LlamaModel() {
    // The queue goes first because its jobs use the context and the model; the context goes before
    // the model it was made from.
    queue_.reset();
    llama_free(context_);
    llama_model_free(model_);
}

std::string LlamaModel::generate(const Prompt& prompt, const Budget& budget, std::stop_token token,
                                 std::optional<std::string_view> grammar) {
    // The job may capture the arguments by reference because the queue's call returns only after
    // the job has ended.
    return queue_->call([&](const LlamaStopFlag& stop) { return run(prompt, budget, grammar, stop); },
                        std::move(token));
}

std::vector<std::int32_t> LlamaModel::tokenize(std::string_view text, bool special) const {
    if (text.empty()) return {};
    const auto length = static_cast<std::int32_t>(text.size());
    // One try with a guessed size is usually enough. If the room is too small, llama.cpp returns
    // minus the count it needs: -20 leads to a buffer of 20 and a second call.
    std::vector<llama_token> tokens(text.size() + 8, 0);
    std::int32_t count =
        llama_tokenize(vocab_, text.data(), length, tokens.data(), static_cast<std::int32_t>(tokens.size()), false, special);
    if (count < 0) {
        tokens.assign(static_cast<std::size_t>(-count), 0);
        count = llama_tokenize(vocab_, text.data(), length, tokens.data(), static_cast<std::int32_t>(tokens.size()),
                               false, special);
    }
    // Cuts the unused slots off the end; a count that is still negative leaves an empty list.
    tokens.resize(static_cast<std::size_t>(std::max(count, 0)));
    return tokens;
}

// Gives the raw bytes of one token, with the same retry on a negative count as tokenize. Special
// tokens come out as no text. The bytes may end in the middle of a character, so they are not
// valid UTF-8 on their own.
std::string LlamaModel::piece(std::int32_t token) const {
    std::string bytes(64, '\0');
    std::int32_t count = llama_token_to_piece(vocab_, token, bytes.data(), 64, 0, false);
    if (count < 0) {
        bytes.assign(static_cast<std::size_t>(-count), '\0');
        count = llama_token_to_piece(vocab_, token, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0, false);
    }
    bytes.resize(static_cast<std::size_t>(std::max(count, 0)));
    return bytes;
}

std::optional<LlamaPrompt> LlamaModel::chat(std::string_view system, std::string_view user) const {
    const char* chatTemplate = llama_model_chat_template(model_, nullptr);
    if (chatTemplate == nullptr || *chatTemplate == '\0') return std::nullopt;
    // The template is applied around a marker the system message cannot
    // hold, where the user's text goes; the text itself never passes
    // through the template.
    std::string marker = "\x1f\x1e";
    while (system.find(marker) != std::string_view::npos) marker += "\x1e";
    // The C interface needs a terminating null, which a string_view does not promise.
    const std::string systemText(system);
    const llama_chat_message messages[] = {{"system", systemText.c_str()}, {"user", marker.c_str()}};
    // A system text of 100 bytes and a marker of 2 give 2 * 102 + 256 = 460 bytes. The call
    // returns the full length even when it did not fit, so a second call with exactly that room
    // suffices.
    std::string formatted(2 * (systemText.size() + marker.size()) + 256, '\0');
    std::int32_t length = llama_chat_apply_template(chatTemplate, messages, 2, true, formatted.data(),
                                                    static_cast<std::int32_t>(formatted.size()));
    if (length > static_cast<std::int32_t>(formatted.size())) {
        formatted.assign(static_cast<std::size_t>(length), '\0');
        length = llama_chat_apply_template(chatTemplate, messages, 2, true, formatted.data(), length);
    }
    // A negative length means llama.cpp does not recognise the template.
    if (length < 0) return std::nullopt;
    formatted.resize(static_cast<std::size_t>(length));
    const std::size_t at = formatted.find(marker);
    if (at == std::string::npos) return std::nullopt;
    // Text formatted as A, marker, B becomes the opening A, the user's text and the closing B.
    LlamaPrompt prompt{formatted.substr(0, at), std::string(user), formatted.substr(at + marker.size())};
    if (std::string_view(chatTemplate).find("<think>") != std::string_view::npos) prompt.after += "<think>\n\n</think>\n\n";
    return prompt;
}

// The three parts are tokenized apart. Special tokens are recognised only in the fixed texts, so
// one spelled out in the content stays ordinary text, and the opening's tokens do not depend on
// what follows. With 20, 100 and 5 tokens the split is 20 and contentTokens is 100.
LlamaPrefix LlamaModel::promptTokens(const Prompt& prompt, std::int64_t& contentTokens) const {
    const auto content = tokenize(prompt.content, false);
    contentTokens = static_cast<std::int64_t>(content.size());
    LlamaPrefix tokens{tokenize(prompt.before, true), 0};
    tokens.split = static_cast<std::int64_t>(tokens.tokens.size());
    tokens.tokens.insert(tokens.tokens.end(), content.begin(), content.end());
    const auto after = tokenize(prompt.after, true);
    tokens.tokens.insert(tokens.tokens.end(), after.begin(), after.end());
    return tokens;
}

// Runs on the queue before the first decode of a call. It leaves the memory holding exactly the
// returned number of tokens, which is where the caller starts reading.
std::int64_t LlamaModel::keepFor(const LlamaPrefix& next) {
    llama_memory_t memory = llama_get_memory(context_);
    const std::int64_t kept = keptBatch_ > 0 ? held_.kept(next, keptBatch_) : 0;
    // Until this call has answered, the memory holds nothing to keep.
    held_ = {};
    // Every cell before the kept end must still be there.
    if (kept > 0 && llama_memory_seq_pos_min(memory, 0) == 0 &&
        llama_memory_seq_pos_max(memory, 0) >= static_cast<llama_pos>(kept - 1) &&
        llama_memory_seq_rm(memory, 0, static_cast<llama_pos>(kept), -1)) {
        return kept;
    }
    // Reached when nothing is shared, a cell is missing or the tail could not be removed; the
    // whole prompt is then read again.
    llama_memory_clear(memory, true);
    return 0;
}

// The body of one call, on the queue. The size and grammar checks come before keepFor, so a call
// refused by them leaves the memory and the held prompt as they were for the next one.
std::string LlamaModel::run(const Prompt& prompt, const Budget& budget, std::optional<std::string_view> grammar,
                            const LlamaStopFlag& stop) {
    std::int64_t contentTokens = 0;
    LlamaPrefix read = promptTokens(prompt, contentTokens);
    std::vector<std::int32_t>& tokens = read.tokens;
    // Without a budget function the answer gets no tokens: the prompt is still read, and the
    // result is empty.
    const std::int64_t answerTokens = budget ? budget(contentTokens) : 0;
    const auto total = static_cast<std::int64_t>(tokens.size()) + answerTokens;
    // A prompt of 4000 tokens with a budget of 200 makes 4200 and is refused by a context of 4096;
    // a total of exactly 4096 passes.
    if (total > static_cast<std::int64_t>(contextTokens_)) throw LlamaFailure::tooLong(total, contextTokens_);

    // With a grammar its sampler rules out tokens before the greedy pick.
    std::unique_ptr<llama_sampler, LlamaSamplerFree> constrained;
    if (grammar) {
        const std::string rules(*grammar);
        constrained.reset(llama_sampler_init_grammar(vocab_, rules.c_str(), "root"));
        if (!constrained) throw LlamaFailure::grammar();
    }
    const std::unique_ptr<llama_sampler, LlamaSamplerFree> sampler(
        llama_sampler_chain_init(llama_sampler_chain_default_params()));
    // The chain takes ownership of the greedy sampler and frees it with itself.
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());
    const std::int32_t vocabulary = llama_vocab_n_tokens(vocab_);
    const LlamaAbortBinding abortCheck(context_, stop);
    // The grant is not read again, but it must live until the run ends because it holds the lease
    // on the threads.
    const ThreadBudget::Grant threads = callThreads();

    const std::int64_t kept = keepFor(read);
    const auto promptCount = static_cast<std::int64_t>(tokens.size());
    // The opening, then the rest, each in batches from its own start, as
    // LlamaPrefix reads them; what is kept is not read again.
    const std::int64_t split = std::clamp<std::int64_t>(read.split, 0, promptCount);
    // With a split of 300, 5000 tokens and nothing kept, the batches are 0-300, 300-2348,
    // 2348-4396 and 4396-5000. With 812 kept the first range is empty and reading starts at 812.
    for (const auto& [from, to] : {std::pair{kept, split}, std::pair{std::max(kept, split), promptCount}}) {
        for (std::int64_t start = from; start < to; start += batchTokens) {
            llamaCheckStop(stop);
            const std::int64_t count = std::min(batchTokens, to - start);
            if (watch_) watch_(count);
            llamaDecode(context_, tokens.data() + start, count, stop);
        }
    }
    // No token was decoded, so there are no logits to pick an answer from.
    if (promptCount == 0) return {};

    std::string answer;
    for (std::int64_t made = 0; made < answerTokens; ++made) {
        llamaCheckStop(stop);
        llama_token next = constrained ? llamaGreedyUnder(constrained.get(), context_, vocabulary)
                                       : llama_sampler_sample(sampler.get(), context_, -1);
        // Tested before the token is added, so the end token is neither part of the answer nor
        // decoded.
        if (llama_vocab_is_eog(vocab_, next)) break;
        answer += piece(next);
        // Puts the picked token into memory and produces the logits for the next pick.
        llamaDecode(context_, &next, 1, stop);
    }
    // Reached only when nothing threw. Only the prompt is recorded; the answer's cells lie behind
    // it and are cut off by a later keepFor. The local tokens refers into the moved object and
    // must not be used after this.
    held_ = std::move(read);
    // Done on the joined answer, because one character's bytes may be spread over several tokens.
    return UTF8::replacingIllFormed(answer);
}

ThreadBudget::Grant LlamaModel::callThreads() {
    // The cores free now, for this call alone.
    ThreadBudget::Grant threads = ThreadBudget::grant(threads_, budget_, 0);
    // The first count is for single tokens and the second for batches; both get the granted
    // number.
    llama_set_n_threads(context_, threads.threads, threads.threads);
    return threads;
}

void LlamaModel::startBackend() { llamaStartBackendOnce(); }

bool LlamaModel::loadsArchitecture(const std::filesystem::path& file) {
    llamaStartBackendOnce();
    llama_model_params parameters = llama_model_default_params();
    // Reads the vocabulary without the weights, which is enough to learn whether the load
    // succeeds.
    parameters.vocab_only = true;
    llama_model* model = llama_model_load_from_file(file.c_str(), parameters);
    if (model == nullptr) return false;
    llama_model_free(model);
    return true;
}

std::uint64_t LlamaModel::parameterCount() const noexcept { return llama_model_n_params(model_); }

std::optional<std::vector<std::int64_t>> LlamaModel::tokenCounts(const std::filesystem::path& file,
                                                                 const std::vector<std::string>& texts) {
    llamaStartBackendOnce();
    llama_model_params parameters = llama_model_default_params();
    parameters.vocab_only = true;
    llama_model* model = llama_model_load_from_file(file.c_str(), parameters);
    if (model == nullptr) return std::nullopt;
    const llama_vocab* vocab = llama_model_get_vocab(model);
    std::vector<std::int64_t> counts;
    for (const std::string& text : texts) {
        // A first call with no room answers minus the count.
        const auto length = static_cast<std::int32_t>(text.size());
        const std::int32_t count = text.empty() ? 0 : llama_tokenize(vocab, text.data(), length, nullptr, 0, false, false);
        // An answer of -7 means 7 tokens. It is widened before the sign is turned, so even the
        // smallest 32-bit value cannot overflow.
        counts.push_back(count < 0 ? -static_cast<std::int64_t>(count) : count);
    }
    llama_model_free(model);
    return counts;
}

// Measures inside a queue job, so no other call shares the context meanwhile. The job fills timing
// by reference, and the empty stop token means that it is never cancelled.
LlamaModel::Timing LlamaModel::time(std::int64_t promptTokens, std::int64_t answerTokens,
                                    const std::function<std::chrono::nanoseconds()>& now) {
    Timing timing;
    queue_->call(
        [&](const LlamaStopFlag& stop) {
            const ThreadBudget::Grant threads = callThreads();
            // The memory is about to be overwritten, so the held prompt must be forgotten or the
            // next call would keep cells that are gone.
            held_ = {};
            llama_memory_clear(llama_get_memory(context_), true);
            const auto room = static_cast<std::int64_t>(contextTokens_);
            // In a context of 4096, a request for 5000 and 100 tokens becomes 4095 and 1. At least
            // one prompt token is read, since the first pick needs logits.
            timing.promptTokens = std::clamp<std::int64_t>(promptTokens, 1, std::max<std::int64_t>(room - 1, 1));
            timing.answerTokens = std::clamp<std::int64_t>(answerTokens, 0, room - timing.promptTokens);
            // Words of ordinary text, repeated to the length asked for.
            auto words = tokenize(" the meeting moved the launch to April because testing is late and finance "
                                  "must approve two more weeks of design work",
                                  false);
            // Keeps the remainder below from dividing by zero.
            if (words.empty()) words.push_back(0);
            std::vector<std::int32_t> tokens;
            while (static_cast<std::int64_t>(tokens.size()) < timing.promptTokens) {
                tokens.push_back(words[tokens.size() % words.size()]);
            }
            const std::unique_ptr<llama_sampler, LlamaSamplerFree> sampler(
                llama_sampler_chain_init(llama_sampler_chain_default_params()));
            llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());
            const LlamaAbortBinding abortCheck(context_, stop);
            const auto started = now();
            for (std::int64_t start = 0; start < timing.promptTokens; start += batchTokens) {
                llamaCheckStop(stop);
                llamaDecode(context_, tokens.data() + start, std::min(batchTokens, timing.promptTokens - start), stop);
            }
            const auto read = now();
            for (std::int64_t made = 0; made < timing.answerTokens; ++made) {
                llamaCheckStop(stop);
                llama_token next = llama_sampler_sample(sampler.get(), context_, -1);
                llamaDecode(context_, &next, 1, stop);
            }
            const auto written = now();
            // Leaves an empty memory, matching the empty held prompt.
            llama_memory_clear(llama_get_memory(context_), true);
            timing.promptSeconds = std::chrono::duration<double>(read - started).count();
            timing.answerSeconds = std::chrono::duration<double>(written - read).count();
            return std::string();
        },
        {});
    return timing;
}

std::optional<std::int64_t> LlamaModel::trainedContextLength(const std::filesystem::path& file) {
    llamaStartBackendOnce();
    // Only the metadata is read: no tensor is allocated or loaded.
    lm_gguf_context* gguf = lm_gguf_init_from_file(file.c_str(), lm_gguf_init_params{true, nullptr});
    if (gguf == nullptr) return std::nullopt;
    std::optional<std::int64_t> length;
    const std::int64_t architecture = lm_gguf_find_key(gguf, "general.architecture");
    if (architecture >= 0 && lm_gguf_get_kv_type(gguf, architecture) == LM_GGUF_TYPE_STRING) {
        // The key is named after the architecture: for "llama" it is "llama.context_length".
        const std::string key = std::string(lm_gguf_get_val_str(gguf, architecture)) + ".context_length";
        const std::int64_t id = lm_gguf_find_key(gguf, key.c_str());
        if (id >= 0) {
            switch (lm_gguf_get_kv_type(gguf, id)) {
                case LM_GGUF_TYPE_UINT32: length = lm_gguf_get_val_u32(gguf, id); break;
                case LM_GGUF_TYPE_INT32: length = lm_gguf_get_val_i32(gguf, id); break;
                case LM_GGUF_TYPE_UINT64: {
                    const std::uint64_t value = lm_gguf_get_val_u64(gguf, id);
                    // A larger value would not fit the signed result, so the length stays unset.
                    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                        length = static_cast<std::int64_t>(value);
                    }
                    break;
                }
                default: break;
            }
        }
    }
    lm_gguf_free(gguf);
    // A zero or negative length is treated as if the file gave none.
    if (length && *length <= 0) return std::nullopt;
    return length;
}

}  // namespace auren
