#include <benchmark/benchmark.h>
#include <llama.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenLlama/Engine/LlamaModel.hpp"
#include "Support/BenchThreads.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyLlamaModel.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;

// The same tiny random model, context, threads and prompts on both sides:
// LlamaModel::generate, and llama.cpp called directly in a bare loop
// (clear, decode the prompt in batches of 2048, then sample greedily and
// decode one token at a time).
constexpr std::uint32_t llamaBenchContext = 4096;
constexpr std::int64_t llamaBenchAnswer = 256;
constexpr int llamaBenchPromptWords = 2000;

// One decoding thread unless AUREN_BENCH_LLAMA_THREADS says otherwise
// (0: one a core, as the tool runs). On a machine shared with other work
// llama.cpp's threads spin while they wait for each other, and one thread
// is the only figure that means anything there.
std::int32_t llamaBenchThreads() { return testsupport::benchThreads("AUREN_BENCH_LLAMA_THREADS", 1); }

std::string llamaBenchWords(int count) {
    // Words the tiny vocabulary holds as one token each.
    static const std::vector<std::string> words{"h", "w", "h", "h", "w"};
    std::string text;
    for (int index = 0; index < count; ++index) text += (index ? " " : "") + words[index % words.size()];
    return text;
}

struct LlamaBenchFixture {
    testsupport::TemporaryFolder folder;
    fs::path file = folder / "tiny.gguf";

    LlamaBenchFixture() {
        llama_log_set([](lm_ggml_log_level, const char*, void*) {}, nullptr);
        testsupport::TinyLlamaModel::write(file);
    }

    static LlamaBenchFixture& shared() {
        static LlamaBenchFixture fixture;
        return fixture;
    }
};

// llama.cpp without our wrapper.
class LlamaBenchBare {
public:
    explicit LlamaBenchBare(const fs::path& file) {
        llama_model_params modelParameters = llama_model_default_params();
        modelParameters.n_gpu_layers = 999;
        model_ = llama_model_load_from_file(file.c_str(), modelParameters);
        llama_context_params contextParameters = llama_context_default_params();
        contextParameters.n_ctx = llamaBenchContext;
        contextParameters.n_batch = 2048;
        contextParameters.n_threads = llamaBenchThreads();
        contextParameters.n_threads_batch = llamaBenchThreads();
        context_ = llama_init_from_model(model_, contextParameters);
        if (model_ == nullptr || context_ == nullptr) throw std::runtime_error("cannot load the bench model");
        vocab_ = llama_model_get_vocab(model_);
        sampler_ = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(sampler_, llama_sampler_init_greedy());
    }
    ~LlamaBenchBare() {
        llama_sampler_free(sampler_);
        llama_free(context_);
        llama_model_free(model_);
    }

    std::vector<llama_token> tokens(const std::string& text) const {
        std::vector<llama_token> out(text.size() + 8);
        const int count = llama_tokenize(vocab_, text.data(), static_cast<std::int32_t>(text.size()), out.data(),
                                         static_cast<std::int32_t>(out.size()), false, false);
        out.resize(static_cast<std::size_t>(std::max(count, 0)));
        return out;
    }

    // Decodes the prompt and generates up to `answer` tokens; the number made.
    std::int64_t run(std::vector<llama_token> prompt, std::int64_t answer) {
        llama_memory_clear(llama_get_memory(context_), true);
        for (std::size_t start = 0; start < prompt.size(); start += 2048) {
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(2048, prompt.size() - start));
            if (llama_decode(context_, llama_batch_get_one(prompt.data() + start, count)) != 0)
                throw std::runtime_error("decode failed");
        }
        std::int64_t made = 0;
        std::string bytes;
        char piece[64];
        for (; made < answer; ++made) {
            llama_token next = llama_sampler_sample(sampler_, context_, -1);
            if (llama_vocab_is_eog(vocab_, next)) break;
            const int length = llama_token_to_piece(vocab_, next, piece, sizeof piece, 0, false);
            bytes.append(piece, static_cast<std::size_t>(std::max(length, 0)));
            if (llama_decode(context_, llama_batch_get_one(&next, 1)) != 0) throw std::runtime_error("decode failed");
        }
        benchmark::DoNotOptimize(bytes);
        return made;
    }

private:
    llama_model* model_ = nullptr;
    llama_context* context_ = nullptr;
    const llama_vocab* vocab_ = nullptr;
    llama_sampler* sampler_ = nullptr;
};

// Answer tokens a second: a short prompt, up to 256 greedy tokens.
void BM_LlamaGenerateOurs(benchmark::State& state) {
    auto& fixture = LlamaBenchFixture::shared();
    const std::string prompt = llamaBenchWords(16);
    std::int64_t made = 0;
    {
        LlamaBenchBare bare(fixture.file);
        made = bare.run(bare.tokens(prompt), llamaBenchAnswer);
    }
    LlamaModel model(fixture.file, llamaBenchContext, LlamaSettings{llamaBenchThreads(), {}});
    for (auto _ : state) {
        auto answer = model.generate({"", prompt, ""}, [](std::int64_t) { return llamaBenchAnswer; });
        benchmark::DoNotOptimize(answer);
    }
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LlamaGenerateOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LlamaGenerateBoundBareLoop(benchmark::State& state) {
    auto& fixture = LlamaBenchFixture::shared();
    LlamaBenchBare bare(fixture.file);
    const auto prompt = bare.tokens(llamaBenchWords(16));
    std::int64_t made = 0;
    for (auto _ : state) made = bare.run(prompt, llamaBenchAnswer);
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LlamaGenerateBoundBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prompt tokens a second: a prompt of about 2,000 tokens and no answer.
void BM_LlamaPromptOurs(benchmark::State& state) {
    auto& fixture = LlamaBenchFixture::shared();
    const std::string prompt = llamaBenchWords(llamaBenchPromptWords);
    LlamaModel model(fixture.file, llamaBenchContext, LlamaSettings{llamaBenchThreads(), {}});
    const auto tokens = static_cast<double>(model.tokenize(prompt, false).size());
    for (auto _ : state) {
        auto answer = model.generate({"", prompt, ""}, [](std::int64_t) { return 0; });
        benchmark::DoNotOptimize(answer);
    }
    state.counters["tokens/s"] = benchmark::Counter(tokens, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LlamaPromptOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LlamaPromptBoundBareLoop(benchmark::State& state) {
    auto& fixture = LlamaBenchFixture::shared();
    LlamaBenchBare bare(fixture.file);
    const auto prompt = bare.tokens(llamaBenchWords(llamaBenchPromptWords));
    for (auto _ : state) bare.run(prompt, 0);
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(prompt.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LlamaPromptBoundBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren
