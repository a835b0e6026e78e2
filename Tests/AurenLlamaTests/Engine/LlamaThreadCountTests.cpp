#include <gtest/gtest.h>
#include <llama.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "Support/StorageTestSupport.hpp"
#include "Support/TinyLlamaModel.hpp"

// The local model runs on the cores free at each call, so its answers must
// not change with the number of threads: else a summary or a tidied text
// would read otherwise on a busy computer than on a quiet one.

namespace auren {
namespace LlamaThreadCountTests {

using testsupport::TinyLlamaModel;

struct LlamaModelFree {
    void operator()(llama_model* model) const { llama_model_free(model); }
};
struct LlamaContextFree {
    void operator()(llama_context* context) const { llama_free(context); }
};

// Every logit of a prompt's last token and of each token decoded after it,
// one at a time, on `threads` threads.
std::vector<float> logitsOn(llama_model* model, const std::vector<llama_token>& prompt, int threads) {
    llama_context_params parameters = llama_context_default_params();
    parameters.n_ctx = 1024;
    parameters.n_batch = 1024;
    parameters.n_threads = threads;
    parameters.n_threads_batch = threads;
    std::unique_ptr<llama_context, LlamaContextFree> context(llama_init_from_model(model, parameters));
    if (!context) return {};
    const int vocabulary = llama_vocab_n_tokens(llama_model_get_vocab(model));
    std::vector<llama_token> tokens = prompt;
    std::vector<float> logits;
    llama_batch batch = llama_batch_get_one(tokens.data(), static_cast<std::int32_t>(tokens.size()));
    for (int step = 0; step < 16; ++step) {
        if (llama_decode(context.get(), batch) != 0) return {};
        const float* last = llama_get_logits_ith(context.get(), -1);
        logits.insert(logits.end(), last, last + vocabulary);
        tokens.push_back(static_cast<llama_token>(3 + (step * 37) % (vocabulary - 3)));
        batch = llama_batch_get_one(&tokens.back(), 1);
    }
    return logits;
}

// A prompt of 700 tokens: each token decoded after it reads over 512 keys,
// where ggml's attention of a single query used to split the keys into one
// run per thread and add the runs' sums, rounded by where the runs ended.
TEST(LlamaThreadCount, ADecodeGivesTheSameLogitsOnEveryCountOfThreads) {
    llama_log_set([](lm_ggml_log_level, const char*, void*) {}, nullptr);
    testsupport::TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "tiny-random.gguf";
    TinyLlamaModel::write(path);
    llama_model_params modelParameters = llama_model_default_params();
    modelParameters.progress_callback = [](float, void*) { return true; };
    std::unique_ptr<llama_model, LlamaModelFree> model(llama_model_load_from_file(path.c_str(), modelParameters));
    ASSERT_TRUE(model);
    std::mt19937 random(7);
    std::uniform_int_distribution<llama_token> token(3, TinyLlamaModel::vocabularySize() - 1);
    std::vector<llama_token> prompt(700);
    for (auto& each : prompt) each = token(random);

    std::optional<std::vector<float>> onOne;
    for (const int threads : {1, 2, 3, 4}) {
        const std::vector<float> logits = logitsOn(model.get(), prompt, threads);
        ASSERT_FALSE(logits.empty()) << threads << " threads";
        if (!onOne) {
            onOne = logits;
            continue;
        }
        std::size_t differ = 0;
        for (std::size_t index = 0; index < logits.size(); ++index) differ += logits[index] != (*onOne)[index];
        EXPECT_EQ(differ, 0u) << "of " << logits.size() << " logits on " << threads << " threads";
    }
}

}  // namespace LlamaThreadCountTests
}  // namespace auren
