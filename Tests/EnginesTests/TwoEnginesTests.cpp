/*
 * Runs whisper.cpp and llama.cpp side by side in one process on tiny models that are written to
 * disk anew for each test. Two tests load one model each and compare what the library reports with
 * the constants of the model writers. The last test alternates transcription and text generation,
 * then compares the second round with the first. The weights are random, so the output has no
 * meaning and only its presence, range and repeatability are checked.
 */
#include <gtest/gtest.h>
#include <llama.h>
#include <whisper.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Support/QuietEngines.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyLlamaModel.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace TwoEnginesTests {

using testsupport::TinyLlamaModel;
using testsupport::TinyWhisperModel;

// Each deleter pairs a library object with its own free function. A llama context refers to its
// model and must be freed first; continueGreedily ensures this by keeping the context local while
// the caller holds the model.
struct WhisperFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};
struct LlamaModelFree {
    void operator()(llama_model* model) const { llama_model_free(model); }
};
struct LlamaContextFree {
    void operator()(llama_context* context) const { llama_free(context); }
};
struct SamplerFree {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};

// What a transcription of the tiny model gave: the mel frames it computed,
// its segments' texts and their number of tokens.
struct Transcription {
    // whisper_full returns 0 on success, so the starting value cannot pass for a finished run.
    int status = -1;
    int melFrames = 0;
    std::vector<std::string> texts;
    int tokens = 0;
};

// One second of a 440 Hz tone at 16 kHz, transcribed.
Transcription transcribeOneSecond(whisper_context* context) {
    std::vector<float> samples(WHISPER_SAMPLE_RATE);
    // The phase is computed in double and narrowed at the end; one cycle takes about 36.4 samples.
    for (std::size_t index = 0; index < samples.size(); ++index)
        samples[index] = 0.3F * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * static_cast<double>(index) / WHISPER_SAMPLE_RATE));
    whisper_full_params parameters = TinyWhisperModel::decodingParameters();
    Transcription result;
    result.status = whisper_full(context, parameters, samples.data(), static_cast<int>(samples.size()));
    result.melFrames = whisper_n_len(context);
    // The results live inside the context and the next whisper_full replaces them, so the texts
    // are copied into strings here. That lets the first transcription still be compared after the
    // second has run.
    for (int segment = 0; segment < whisper_full_n_segments(context); ++segment) {
        result.texts.emplace_back(whisper_full_get_segment_text(context, segment));
        result.tokens += whisper_full_n_tokens(context, segment);
    }
    return result;
}

// The greedy continuation of "hello world", `count` tokens long.
std::vector<llama_token> continueGreedily(llama_model* model, int count) {
    // A new context for each call starts with an empty cache, so an earlier continuation cannot
    // influence this one. This is what makes two calls comparable.
    llama_context_params parameters = llama_context_default_params();
    // Room enough for the test's use: at most 32 prompt tokens, plus five of the six generated
    // ones, since the last is sampled but never decoded. That is 37 at most.
    parameters.n_ctx = 64;
    parameters.n_batch = 64;
    parameters.n_threads = 2;
    parameters.n_threads_batch = 2;
    std::unique_ptr<llama_context, LlamaContextFree> context(llama_init_from_model(model, parameters));
    // Failures here and below give an empty or shortened result instead of throwing; the caller
    // notices by the number of tokens.
    if (!context) return {};
    const llama_vocab* vocab = llama_model_get_vocab(model);
    const std::string prompt = "hello world";
    std::vector<llama_token> tokens(32);
    // A negative count means the buffer was too small, which the check below catches along with an
    // empty result. The two flags let the tokenizer add the model's special tokens but read the
    // prompt itself as plain text.
    const int n = llama_tokenize(vocab, prompt.data(), static_cast<int32_t>(prompt.size()), tokens.data(),
                                 static_cast<int32_t>(tokens.size()), true, false);
    if (n <= 0) return {};
    tokens.resize(static_cast<std::size_t>(n));
    std::unique_ptr<llama_sampler, SamplerFree> sampler(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    // The chain takes ownership of the greedy sampler, so freeing the chain frees both.
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());
    std::vector<llama_token> generated;
    // The batch only points at the tokens and does not copy them, so the vector must stay alive
    // and unmoved until the decode.
    llama_batch batch = llama_batch_get_one(tokens.data(), static_cast<int32_t>(tokens.size()));
    for (int step = 0; step < count; ++step) {
        // The first pass decodes the whole prompt, later ones a single token each. Index -1
        // samples from the logits of the last token decoded.
        if (llama_decode(context.get(), batch) != 0) break;
        generated.push_back(llama_sampler_sample(sampler.get(), context.get(), -1));
        // This points into the growing vector. It holds because the next llama_decode reads the
        // token before the next push_back can move the storage.
        batch = llama_batch_get_one(&generated.back(), 1);
    }
    return generated;
}

std::unique_ptr<llama_model, LlamaModelFree> loadLlama(const std::filesystem::path& path) {
    llama_model_params parameters = llama_model_default_params();
    // Returning true lets the load go on; false would cancel it.
    parameters.progress_callback = [](float, void*) { return true; };  // no progress dots
    return std::unique_ptr<llama_model, LlamaModelFree>(llama_model_load_from_file(path.c_str(), parameters));
}

// GoogleTest builds a new fixture for each test, so no test sees another's folder or model files.
class TwoEngines : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::quietEngines();
        TinyWhisperModel::write(whisperPath);
        TinyLlamaModel::write(llamaPath);
    }

    // Declared before the two paths because their initialisers call folder.path(), and members are
    // initialised in order of declaration.
    testsupport::TemporaryFolder folder;
    std::filesystem::path whisperPath = folder.path() / "ggml-tiny-random.bin";
    std::filesystem::path llamaPath = folder.path() / "tiny-random.gguf";
};

// The random whisper model is read whole: the vocabulary size, the special
// tokens the loader derives from it, the layer sizes.
TEST_F(TwoEngines, TheTinyWhisperModelLoadsAsAMultilingualModel) {
    std::unique_ptr<whisper_context, WhisperFree> whisper(
        whisper_init_from_file_with_params(whisperPath.c_str(), whisper_context_default_params()));
    ASSERT_NE(whisper, nullptr);
    EXPECT_EQ(whisper_model_n_vocab(whisper.get()), TinyWhisperModel::vocabularySize);
    EXPECT_EQ(whisper_model_n_audio_state(whisper.get()), TinyWhisperModel::width);
    EXPECT_EQ(whisper_model_n_text_layer(whisper.get()), TinyWhisperModel::layers);
    EXPECT_TRUE(whisper_is_multilingual(whisper.get()));
    // The multilingual vocabulary puts the end-of-text token at 50257, one higher than the
    // English-only one, so this fails if the loader takes the model for the wrong kind.
    EXPECT_EQ(whisper_token_eot(whisper.get()), 50257);
    EXPECT_STREQ(whisper_token_to_str(whisper.get(), 0), "!");
}

// The random llama model is read whole: its vocabulary and its layers.
TEST_F(TwoEngines, TheTinyLlamaModelLoadsWithItsVocabulary) {
    const auto llama = loadLlama(llamaPath);
    ASSERT_NE(llama, nullptr);
    const llama_vocab* vocab = llama_model_get_vocab(llama.get());
    EXPECT_EQ(llama_vocab_n_tokens(vocab), TinyLlamaModel::vocabularySize());
    EXPECT_EQ(llama_model_n_layer(llama.get()), static_cast<int32_t>(TinyLlamaModel::blocks));
    EXPECT_EQ(llama_model_n_embd(llama.get()), static_cast<int32_t>(TinyLlamaModel::width));
    EXPECT_EQ(llama_vocab_bos(vocab), 1);
    EXPECT_EQ(llama_vocab_eos(vocab), 2);
}

// Both engines live in this one program, each with its own copy of ggml.
// Run in turns, each gives what it gave alone: were their shared C++ names
// merged, one would run the other's CPU backend code and fail or differ.
TEST_F(TwoEngines, BothEnginesRunInOneProgramInTurns) {
    std::unique_ptr<whisper_context, WhisperFree> whisper(
        whisper_init_from_file_with_params(whisperPath.c_str(), whisper_context_default_params()));
    ASSERT_NE(whisper, nullptr);
    const auto llama = loadLlama(llamaPath);
    ASSERT_NE(llama, nullptr);

    // The order matters: the second transcription runs after llama has worked, and the second
    // continuation after whisper has worked again. The same whisper context serves both
    // transcriptions.
    const Transcription first = transcribeOneSecond(whisper.get());
    const std::vector<llama_token> continuation = continueGreedily(llama.get(), 6);
    const Transcription second = transcribeOneSecond(whisper.get());
    const std::vector<llama_token> again = continueGreedily(llama.get(), 6);

    EXPECT_EQ(first.status, 0);
    EXPECT_GT(first.melFrames, 0);
    EXPECT_FALSE(first.texts.empty());
    EXPECT_GT(first.tokens, 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.texts, first.texts);
    EXPECT_EQ(second.tokens, first.tokens);
    // Checked before the comparison below, since two failed runs would both be empty and count as
    // equal.
    ASSERT_EQ(continuation.size(), 6u);
    for (const llama_token token : continuation) {
        EXPECT_GE(token, 0);
        EXPECT_LT(token, TinyLlamaModel::vocabularySize());
    }
    EXPECT_EQ(again, continuation);
}

}  // namespace TwoEnginesTests
}  // namespace auren
