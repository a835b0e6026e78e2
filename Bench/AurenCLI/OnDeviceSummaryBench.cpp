// Built where llama.cpp is (CMakeLists.txt links it then).
#if __has_include(<llama.h>)

#include <benchmark/benchmark.h>
#include <llama.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "BenchLlamaModel.hpp"
#include "AurenCLI/Commands/Summary/OnDeviceSummary.hpp"
#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"

// The summary of a 10-minute meeting of two voices (about 1,500 words, one
// request) on HuggingFaceTB/SmolLM2-360M-Instruct in Q8_0, the file the
// models tests convert: through the local model's binding (its chat form,
// answer grammar and cap), and llama.cpp's own loop on the same prompt
// tokens (clear, decode the prompt in batches of 2048, then the grammar and
// greedy samplers of one chain, one token at a time). The same file,
// context and threads (1 and 2) on both sides; "tokens/s" counts the prompt
// and answer tokens of the bare loop, which gives the same answer.

namespace auren {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t summaryBenchContext = 8192;

// Ten minutes of two voices: 150 words a minute.
std::vector<MeetingSummaryLine> summaryBenchMeeting() {
    static const std::vector<std::string> ana{
        "Thanks for joining, the first item today is the launch date of the new app.",
        "I talked to the support team yesterday and they want two more weeks of training.",
        "Then we keep April for the launch and move the press release to the second week.",
        "Can you send the updated test plan to the whole team before Friday?",
        "The budget for the design work is almost spent, so we need to ask finance for more.",
    };
    static const std::vector<std::string> ben{
        "The testing is not finished yet, we still have the payment screens and the offline mode to check.",
        "That sounds right to me, the training material is also not ready.",
        "Yes, I will send the test plan on Thursday, after the review with the testers.",
        "I can prepare the numbers for finance, we spent most of it in January on the new icons.",
        "Let us meet again next Tuesday at ten to check where we are.",
    };
    std::vector<MeetingSummaryLine> lines;
    std::size_t words = 0;
    for (std::size_t index = 0; words < 1500; ++index) {
        const bool first = index % 2 == 0;
        const std::string& text = first ? ana[(index / 2) % ana.size()] : ben[(index / 2) % ben.size()];
        lines.push_back({first ? "Ana" : "Ben", text});
        for (const char c : text) words += c == ' ' ? 1 : 0;
        ++words;
    }
    return lines;
}

// The summariser's one request for the meeting (its instructions and
// prompt) and the two messages the binding sends for it.
struct SummaryBenchRequest {
    std::string instructions;
    std::string prompt;
    std::string system;  // the instructions and the answer's description, as the binding sends them
    std::string user;
};

SummaryBenchRequest summaryBenchRequest() {
    const auto lines = summaryBenchMeeting();
    std::string transcript;
    for (const MeetingSummaryLine& line : lines) transcript += (transcript.empty() ? "" : "\n") + line.speaker + ": " + line.text;
    SummaryBenchRequest request;
    request.instructions = MeetingSummarizer::summaryInstructions("en-US", false);
    request.prompt = MeetingSummarizer::summaryPrompt(MeetingSummarizer::fenced(transcript), false, 600, {"Ana", "Ben"});
    const OnDeviceSummary::Turn turn =
        OnDeviceSummary::turn(request.instructions, request.prompt, OnDeviceSummarySchema::summarySchemaText());
    request.system = turn.system;
    request.user = turn.user;
    return request;
}

// llama.cpp without our wrapper.
class SummaryBenchBare {
public:
    SummaryBenchBare(const fs::path& file, std::int32_t threads) {
        llama_backend_init();
        model_ = llama_model_load_from_file(file.c_str(), llama_model_default_params());
        if (model_ == nullptr) throw std::runtime_error("llama.cpp could not load the model");
        llama_context_params parameters = llama_context_default_params();
        parameters.n_ctx = summaryBenchContext;
        parameters.n_batch = 2048;
        parameters.n_threads = threads;
        parameters.n_threads_batch = threads;
        context_ = llama_init_from_model(model_, parameters);
        vocab_ = llama_model_get_vocab(model_);
    }
    ~SummaryBenchBare() {
        llama_free(context_);
        llama_model_free(model_);
    }

    std::vector<llama_token> tokens(const std::string& text, bool special) const {
        std::vector<llama_token> out(text.size() + 8);
        const int count = llama_tokenize(vocab_, text.data(), static_cast<std::int32_t>(text.size()), out.data(),
                                         static_cast<std::int32_t>(out.size()), false, special);
        if (count < 0) throw std::runtime_error("tokenize failed");
        out.resize(static_cast<std::size_t>(count));
        return out;
    }

    // The answer's tokens, at most `answer` of them.
    std::int64_t run(std::vector<llama_token> prompt, std::int64_t answer, const std::string& grammar) {
        llama_memory_clear(llama_get_memory(context_), true);
        llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(chain, llama_sampler_init_grammar(vocab_, grammar.c_str(), "root"));
        llama_sampler_chain_add(chain, llama_sampler_init_greedy());
        for (std::size_t start = 0; start < prompt.size(); start += 2048) {
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(2048, prompt.size() - start));
            if (llama_decode(context_, llama_batch_get_one(prompt.data() + start, count)) != 0)
                throw std::runtime_error("decode failed");
        }
        std::int64_t made = 0;
        while (made < answer) {
            llama_token next = llama_sampler_sample(chain, context_, -1);
            if (llama_vocab_is_eog(vocab_, next)) break;
            ++made;
            if (llama_decode(context_, llama_batch_get_one(&next, 1)) != 0) throw std::runtime_error("decode failed");
        }
        llama_sampler_free(chain);
        return made;
    }

private:
    llama_model* model_ = nullptr;
    llama_context* context_ = nullptr;
    const llama_vocab* vocab_ = nullptr;
};

// The prompt and answer tokens of the bare loop on the request, counted once.
struct SummaryBenchTokens {
    std::vector<llama_token> prompt;
    OnDeviceSummarySchema::AnswerForm form;
    std::int64_t answer = 0;
};

SummaryBenchTokens summaryBenchTokens(const fs::path& file, std::int32_t threads) {
    const SummaryBenchRequest request = summaryBenchRequest();
    LlamaModel::startBackend();
    LlamaModel model(file, 512, LlamaSettings{1, {}});
    const LlamaPrompt chat = model.chat(request.system, request.user).value_or(
        QwenTidy::chat(request.system, request.user));
    SummaryBenchBare bare(file, threads);
    SummaryBenchTokens tokens;
    tokens.prompt = bare.tokens(chat.before, true);
    const auto content = bare.tokens(chat.content, false);
    const auto after = bare.tokens(chat.after, true);
    tokens.prompt.insert(tokens.prompt.end(), content.begin(), content.end());
    tokens.prompt.insert(tokens.prompt.end(), after.begin(), after.end());
    // The answer's form as the binding gives it for the room the prompt
    // leaves in the binding's context.
    const std::int64_t room = summaryBenchContext - static_cast<std::int64_t>(tokens.prompt.size());
    tokens.form = OnDeviceSummarySchema::summaryForm(room).value_or(OnDeviceSummarySchema::AnswerForm{
        OnDeviceSummarySchema::summaryGrammar(), static_cast<std::int64_t>(OnDeviceSummarySchema::summaryMaximumBytes()),
        0});
    tokens.answer = bare.run(tokens.prompt, tokens.form.answerTokens, tokens.form.grammar);
    return tokens;
}

void summaryBenchCounters(benchmark::State& state, const SummaryBenchTokens& tokens) {
    state.counters["promptTokens"] = static_cast<double>(tokens.prompt.size());
    state.counters["answerTokens"] = static_cast<double>(tokens.answer);
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens.prompt.size() + tokens.answer),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The title and summary through the binding, as `session summarize` asks.
void BM_MeetingSummaryOurs(benchmark::State& state) {
    std::optional<fs::path> file;
    if (!bench::llamaBenchModelReady(state, file)) return;
    const auto threads = static_cast<std::int32_t>(state.range(0));
    const SummaryBenchTokens tokens = summaryBenchTokens(*file, threads);
    const SummaryBenchRequest request = summaryBenchRequest();
    const MeetingSummaryModel model = OnDeviceSummary::bound(
        std::make_shared<LlamaModel>(*file, summaryBenchContext, LlamaSettings{threads, {}}));
    for (auto _ : state) {
        auto draft = model.summary(request.instructions, request.prompt, {});
        benchmark::DoNotOptimize(draft);
    }
    summaryBenchCounters(state, tokens);
}
BENCHMARK(BM_MeetingSummaryOurs)->Arg(1)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeetingSummaryBoundBareLoop(benchmark::State& state) {
    std::optional<fs::path> file;
    if (!bench::llamaBenchModelReady(state, file)) return;
    const auto threads = static_cast<std::int32_t>(state.range(0));
    const SummaryBenchTokens tokens = summaryBenchTokens(*file, threads);
    SummaryBenchBare bare(*file, threads);
    for (auto _ : state) {
        auto made = bare.run(tokens.prompt, tokens.form.answerTokens, tokens.form.grammar);
        benchmark::DoNotOptimize(made);
    }
    summaryBenchCounters(state, tokens);
}
BENCHMARK(BM_MeetingSummaryBoundBareLoop)->Arg(1)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// This process's memory in MB from /proc/self/status.
double summaryBenchStatus(const std::string& key) {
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

// The KV cache llama.cpp keeps for a context of `contextTokens` tokens of
// the model in `file`, in MB: keys and values of every layer in F16. Read
// after the measurement, which it would otherwise raise.
double summaryBenchCacheMB(const fs::path& file, std::uint32_t contextTokens) {
    // Mapped, not read: its hyper-parameters need the whole load.
    llama_model* model = llama_model_load_from_file(file.c_str(), llama_model_default_params());
    if (model == nullptr) throw std::runtime_error("llama.cpp could not read the model");
    const double headWidth =
        static_cast<double>(llama_model_n_embd(model)) / static_cast<double>(llama_model_n_head(model));
    const double bytes = 2.0 * 2.0 * static_cast<double>(llama_model_n_layer(model)) *
                         static_cast<double>(llama_model_n_head_kv(model)) * headWidth *
                         static_cast<double>(contextTokens);
    llama_model_free(model);
    return bytes / (1024.0 * 1024.0);
}

// One summary as `session summarize` makes it: the model chosen for the
// meeting's language (its context the smaller of the file's trained one and
// 8,192 tokens), asked once through the binding. The peak resident set of
// the process from just before the load (`peakMB`, the peak reset first)
// beside the bound it is held to: the model file, its KV cache and 300 MB
// (`boundMB`).
void BM_MeetingSummaryMemory(benchmark::State& state) {
    std::optional<fs::path> file;
    if (!bench::llamaBenchModelReady(state, file)) return;
    const auto threads = static_cast<std::int32_t>(state.range(0));
    const SummaryBenchRequest request = summaryBenchRequest();
    std::int64_t contextTokens = 0;
    for (auto _ : state) {
        // "5" resets the peak resident set to the current one.
        std::ofstream("/proc/self/clear_refs") << "5";
        const OnDeviceSummary::Source source{[] { return DeepModelStatus::installed; }, *file,
                                             {{"LANG", "en_US.UTF-8"}}, LlamaSettings{threads, {}}, std::nullopt};
        const auto choice = OnDeviceSummary::model("en-US", source);
        const auto* model = std::get_if<MeetingSummaryModel>(&choice.choice);
        if (model == nullptr) {
            state.SkipWithError("the local model was not available");
            return;
        }
        contextTokens = model->contextTokens;
        auto draft = model->summary(request.instructions, request.prompt, {});
        benchmark::DoNotOptimize(draft);
        state.counters["peakMB"] = summaryBenchStatus("VmHWM");
    }
    const double modelMB = static_cast<double>(fs::file_size(*file)) / (1024.0 * 1024.0);
    const double cacheMB = summaryBenchCacheMB(*file, static_cast<std::uint32_t>(contextTokens));
    state.counters["modelMB"] = modelMB;
    state.counters["cacheMB"] = cacheMB;
    state.counters["boundMB"] = modelMB + cacheMB + 300;
}
BENCHMARK(BM_MeetingSummaryMemory)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren

#endif
