#include <benchmark/benchmark.h>
#include <llama.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchLlamaModel.hpp"
#include "AurenCore/TextRepair/HeardAsJudge.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/LocalModelFunction.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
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
    explicit LlamaBenchBare(const fs::path& file, std::int32_t threads = llamaBenchThreads(),
                            std::uint32_t contextTokens = llamaBenchContext) {
        llama_model_params modelParameters = llama_model_default_params();
        modelParameters.n_gpu_layers = 999;
        model_ = llama_model_load_from_file(file.c_str(), modelParameters);
        llama_context_params contextParameters = llama_context_default_params();
        contextParameters.n_ctx = contextTokens;
        contextParameters.n_batch = 2048;
        contextParameters.n_threads = threads;
        contextParameters.n_threads_batch = threads;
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

    std::vector<llama_token> tokens(const std::string& text, bool special = false) const {
        std::vector<llama_token> out(text.size() + 8);
        const int count = llama_tokenize(vocab_, text.data(), static_cast<std::int32_t>(text.size()), out.data(),
                                         static_cast<std::int32_t>(out.size()), false, special);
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
BENCHMARK(BM_LlamaGenerateOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_LlamaGenerateBoundBareLoop(benchmark::State& state) {
    auto& fixture = LlamaBenchFixture::shared();
    LlamaBenchBare bare(fixture.file);
    const auto prompt = bare.tokens(llamaBenchWords(16));
    std::int64_t made = 0;
    for (auto _ : state) made = bare.run(prompt, llamaBenchAnswer);
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LlamaGenerateBoundBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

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
BENCHMARK(BM_LlamaPromptOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_LlamaPromptBoundBareLoop(benchmark::State& state) {
    auto& fixture = LlamaBenchFixture::shared();
    LlamaBenchBare bare(fixture.file);
    const auto prompt = bare.tokens(llamaBenchWords(llamaBenchPromptWords));
    for (auto _ : state) bare.run(prompt, 0);
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(prompt.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LlamaPromptBoundBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// HuggingFaceTB/SmolLM2-360M-Instruct in Q8_0, the file the models tests
// convert (Tests/Support/TestModelConversions.hpp): the same file, context,
// threads (1 and 2) and batch on both sides. The file is the one
// AUREN_BENCH_LLAMA_MODEL names, else the test model cache's
// (AUREN_TEST_MODELS, else ~/.cache/murmel-test-models); without it these
// benchmarks say how to make it.
constexpr std::uint32_t smolBenchContext = 4096;
constexpr std::int64_t smolBenchAnswer = 64;
constexpr int smolBenchPromptWords = 400;

// Words of a meeting, a token or two each.
std::string smolBenchWords(int count) {
    static const std::vector<std::string> words{"we", "talked", "about", "the", "budget", "and", "the", "plan",
                                                "for", "next", "quarter"};
    std::string text;
    for (int index = 0; index < count; ++index) text += (index ? " " : "") + words[index % words.size()];
    return text;
}

// The chat prompt of a request for a long answer, as the word fixes send one.
LlamaPrompt smolBenchChat(const LlamaModel& model) {
    return *model.chat("You are a helpful assistant.", "Write a long story about a lighthouse keeper and a storm.");
}

// Prompt tokens a second: a content of about 500 tokens, no answer.
void BM_SmolLM2PromptOurs(benchmark::State& state) {
    std::optional<fs::path> file;
    if (!bench::llamaBenchModelReady(state, file)) return;
    const auto threads = static_cast<std::int32_t>(state.range(0));
    LlamaModel model(*file, smolBenchContext, LlamaSettings{threads, {}});
    const std::string prompt = smolBenchWords(smolBenchPromptWords);
    const auto tokens = static_cast<double>(model.tokenize(prompt, false).size());
    for (auto _ : state) {
        auto answer = model.generate({"", prompt, ""}, [](std::int64_t) { return 0; });
        benchmark::DoNotOptimize(answer);
    }
    state.counters["tokens/s"] = benchmark::Counter(tokens, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SmolLM2PromptOurs)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_SmolLM2PromptBoundBareLoop(benchmark::State& state) {
    std::optional<fs::path> file;
    if (!bench::llamaBenchModelReady(state, file)) return;
    LlamaBenchBare bare(*file, static_cast<std::int32_t>(state.range(0)), smolBenchContext);
    const auto prompt = bare.tokens(smolBenchWords(smolBenchPromptWords));
    for (auto _ : state) bare.run(prompt, 0);
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(prompt.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SmolLM2PromptBoundBareLoop)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Answer tokens a second: the chat prompt, then 64 greedy tokens.
void BM_SmolLM2GenerateOurs(benchmark::State& state) {
    std::optional<fs::path> file;
    if (!bench::llamaBenchModelReady(state, file)) return;
    const auto threads = static_cast<std::int32_t>(state.range(0));
    LlamaModel model(*file, smolBenchContext, LlamaSettings{threads, {}});
    const LlamaPrompt chat = smolBenchChat(model);
    std::int64_t made = 0;
    {
        LlamaBenchBare bare(*file, threads, smolBenchContext);
        made = bare.run(bare.tokens(chat.before + chat.content + chat.after, true), smolBenchAnswer);
    }
    for (auto _ : state) {
        auto answer = model.generate(chat, [](std::int64_t) { return smolBenchAnswer; });
        benchmark::DoNotOptimize(answer);
    }
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SmolLM2GenerateOurs)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_SmolLM2GenerateBoundBareLoop(benchmark::State& state) {
    std::optional<fs::path> file;
    if (!bench::llamaBenchModelReady(state, file)) return;
    const auto threads = static_cast<std::int32_t>(state.range(0));
    LlamaBenchBare bare(*file, threads, smolBenchContext);
    std::vector<llama_token> prompt;
    {
        LlamaModel model(*file, 512, LlamaSettings{1, {}});
        const LlamaPrompt chat = smolBenchChat(model);
        prompt = bare.tokens(chat.before + chat.content + chat.after, true);
    }
    std::int64_t made = 0;
    for (auto _ : state) made = bare.run(prompt, smolBenchAnswer);
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SmolLM2GenerateBoundBareLoop)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// This process's memory in MB from /proc/self/status: resident anonymous
// memory (copies), resident file pages (the mapped model) and the peak.
double smolBenchStatus(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) != 0) continue;
        std::istringstream fields(line.substr(key.size() + 1));
        double kilobytes = 0;
        fields >> kilobytes;
        return kilobytes / 1024.0;
    }
    return 0;
}

// One word-fix question to the model as the tool asks it (its context,
// chat form and budget): what the process holds afterwards. The model is
// mapped from its file, so its weights count as file pages, not as copies.
void BM_SmolLM2WordFixQuestionMemory(benchmark::State& state) {
    std::optional<fs::path> file;
    if (!bench::llamaBenchModelReady(state, file)) return;
    const double anonymousBefore = smolBenchStatus("RssAnon");
    const HeardAsJudge::Question question{std::string("Network planning"), "We need more", "band with",
                                          "for the video calls next week.", "bandwidth", {}};
    for (auto _ : state) {
        auto model = std::make_shared<LlamaModel>(*file, 4096, LlamaSettings{1, {}});
        const auto ask = LocalModelFunction::over(model, QwenTidy::budget);
        auto answer = ask(HeardAsJudge::instructions, HeardAsJudge::prompt(question), {});
        benchmark::DoNotOptimize(answer);
        state.counters["anonMB"] = smolBenchStatus("RssAnon") - anonymousBefore;
        state.counters["fileMB"] = smolBenchStatus("RssFile");
        state.counters["peakMB"] = smolBenchStatus("VmHWM");
    }
    state.counters["modelMB"] = static_cast<double>(fs::file_size(*file)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SmolLM2WordFixQuestionMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren
