#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenWhisper/WhisperSegment.hpp"
#include "AurenWhisper/WhisperSpanPlan.hpp"

namespace auren {

// The settings of one decode that change from call to call; the rest
// (temperatures, thresholds, word times) belong to the engine.
struct WhisperDecodeOptions {
    // A code the engine knows; none lets the engine detect the language.
    std::optional<std::string> language;
    // The vocabulary prompt's text tokens; none decodes without a prompt.
    std::optional<std::vector<std::int32_t>> promptTokens;

    bool operator==(const WhisperDecodeOptions&) const = default;
};

// The outcome of one span of a batch: its results, or the error it failed
// with.
struct WhisperDecodeOutcome {
    WhisperResults results;
    std::exception_ptr error;
};

// What the transcriber needs of a speech-recognition engine with a loaded
// Whisper model. Samples are one channel at 16 kHz. A stop request makes a
// running decode end soon; what it then returns does not matter.
class WhisperEngine {
public:
    virtual ~WhisperEngine() = default;

    // The speech in `samples` as ranges of sample indices, in order, none
    // longer than `maxSamples`. Throws when the detector fails.
    virtual std::vector<SampleRange> chunk(std::span<const float> samples, std::int64_t maxSamples) = 0;

    // Each span decoded with `options`, one outcome per span in order; the
    // spans may be decoded at the same time.
    virtual std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                          const WhisperDecodeOptions& options,
                                                          std::stop_token stopToken) = 0;

    // One span decoded alone; throws when it fails.
    virtual WhisperResults decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                                     std::stop_token stopToken) = 0;

    // The tokens of `text`, special ones included; none without a tokenizer.
    virtual std::optional<std::vector<std::int32_t>> tokenize(const std::string& text) = 0;

    // The first special token (tokens below it are text); none without a
    // tokenizer.
    virtual std::optional<std::int32_t> specialTokenBegin() const = 0;

    // Whether `code` is one of the engine's language codes.
    virtual bool knowsLanguage(const std::string& code) const = 0;
};

}  // namespace auren
