#pragma once

#include <filesystem>
#include <memory>

#include "AurenWhisper/WhisperEngine.hpp"

namespace auren {

// How the whisper.cpp engine runs.
struct WhisperCppSettings {
    // The Silero voice activity model in whisper.cpp's format.
    std::filesystem::path voiceActivityModel;
    // Threads of all decodes together; 0: the machine's cores.
    int threads = 0;
    // Spans of a batch decoded at the same time, each with a decoder state
    // of its own (made once, kept for the engine's life).
    int concurrentDecodes = 2;
    // Tokens sampled per window at most.
    int maxTokens = 224;
    // The temperature added on each of the five fallbacks; 0 turns them off.
    float temperatureStep = 0.2F;
};

// The engine seam on whisper.cpp: one context with the model, the voice
// activity detector (speech padded by 1 s either side, packed into chunks of
// at most the given length), decodes on a bounded pool of decoder states
// with greedy sampling (best of 5 on fallback), the compression, log
// probability and no-speech thresholds, token times, and an abort while the
// stop token is set. Calls must not overlap; a batch's decodes run on
// threads the call starts and joins. Without whisper.cpp in the build the
// constructor throws.
class WhisperCppEngine final : public WhisperEngine {
public:
    // Throws std::runtime_error naming what did not load.
    WhisperCppEngine(const std::filesystem::path& modelFile, const WhisperCppSettings& settings);
    ~WhisperCppEngine() override;
    WhisperCppEngine(const WhisperCppEngine&) = delete;
    WhisperCppEngine& operator=(const WhisperCppEngine&) = delete;

    std::vector<SampleRange> chunk(std::span<const float> samples, std::int64_t maxSamples) override;
    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                  const WhisperDecodeOptions& options,
                                                  std::stop_token stopToken) override;
    WhisperResults decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                             std::stop_token stopToken) override;
    std::optional<std::vector<std::int32_t>> tokenize(const std::string& text) override;
    std::optional<std::int32_t> specialTokenBegin() const override;
    bool knowsLanguage(const std::string& code) const override;

    // Loads a model file once, without a decoder state, and checks that its
    // vocabulary holds the special tokens decoding needs; throws
    // std::runtime_error naming what is wrong.
    static void checkModelFile(const std::filesystem::path& modelFile);

    // Speech ranges padded by `padding` on each side within [0, total),
    // overlaps merged, then packed: a range joins the chunk before it while
    // the chunk stays within `maxSamples`; a longer range is cut.
    static std::vector<SampleRange> packed(const std::vector<SampleRange>& speech, std::int64_t total,
                                           std::int64_t padding, std::int64_t maxSamples);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace auren
