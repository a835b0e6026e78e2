#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenWhisper/WhisperSegment.hpp"
#include "AurenWhisper/WhisperSpanPlan.hpp"

namespace auren {

// What the span decoded right before another in its track gave: its
// results, its length in samples and the prompt it was decoded with.
struct WhisperSpanBefore {
    const WhisperResults& results;
    std::int64_t samples = 0;
    const std::optional<std::vector<std::int32_t>>& prompt;
};

// The prompt of a span decoded right after the span before it in its
// track, made from what that one gave; none: the span takes the options'
// own prompt.
using WhisperPromptAfter = std::function<std::optional<std::vector<std::int32_t>>(const WhisperSpanBefore& before)>;

// The settings of one decode that change from call to call; the rest
// (temperatures, thresholds, word times) belong to the engine.
struct WhisperDecodeOptions {
    // A code the engine knows; none lets the engine detect the language.
    std::optional<std::string> language;
    // The vocabulary prompt's text tokens; none decodes without a prompt.
    std::optional<std::vector<std::int32_t>> promptTokens;
    // When set, a batch's spans are decoded in order, in runs of spans that
    // follow each other (a long track cut into a few, each run decoded by
    // one worker), and each span but a run's first with the prompt this
    // makes of the span before it; one that failed gives its follower the
    // options' own prompt. None: the spans are independent.
    WhisperPromptAfter promptAfter = {};

    bool operator==(const WhisperDecodeOptions& other) const {
        return language == other.language && promptTokens == other.promptTokens &&
               static_cast<bool>(promptAfter) == static_cast<bool>(other.promptAfter);
    }

    // The options of one span: these without `promptAfter`, with the prompt
    // it makes of `before` when given one.
    WhisperDecodeOptions after(const WhisperSpanBefore* before) const {
        WhisperDecodeOptions next{language, promptTokens, {}};
        if (promptAfter && before)
            if (std::optional<std::vector<std::int32_t>> tokens = promptAfter(*before))
                next.promptTokens = std::move(tokens);
        return next;
    }
};

// The outcome of one span of a batch: its results, or the error it failed
// with.
struct WhisperDecodeOutcome {
    WhisperResults results;
    std::exception_ptr error;
};

// The spans to decode that the first chunks of a track settle (as
// WhisperSpanPlan::settled gives them): `complete` when the chunks are all
// the track's. Each call's spans begin with the spans of the call before.
using WhisperSpanPlanner = std::function<std::vector<SampleRange>(const std::vector<SampleRange>& chunks, bool complete)>;

// The spans a planner made of a track's chunks, each with its outcome.
struct WhisperDetectedDecode {
    std::vector<SampleRange> spans;
    std::vector<WhisperDecodeOutcome> outcomes;
};

// Told of each span of a batch that has finished decoding, well or not,
// with the span's sample count.
using WhisperSpanDecoded = std::function<void(std::int64_t samples)>;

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
    // spans may be decoded at the same time (when `options.promptAfter` is
    // set, only spans of different runs).
    virtual std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                          const WhisperDecodeOptions& options,
                                                          std::stop_token stopToken) = 0;

    // The spans `planner` makes of the chunks of `samples` (as `chunk` gives
    // them), decoded with `options` as one batch of `decodeBatch` would
    // (none when there are no spans). An engine may detect speech piece by
    // piece and start on the spans the first pieces settle while it detects
    // the rest; this one detects first. Throws when the detector fails.
    virtual WhisperDetectedDecode chunkAndDecode(std::span<const float> samples, std::int64_t maxSamples,
                                                 const WhisperSpanPlanner& planner, const WhisperDecodeOptions& options,
                                                 std::stop_token stopToken) {
        WhisperDetectedDecode detected{planner(chunk(samples, maxSamples), true), {}};
        if (detected.spans.empty()) return detected;
        std::vector<std::span<const float>> batch;
        for (const SampleRange& span : detected.spans)
            batch.push_back(samples.subspan(static_cast<std::size_t>(span.start),
                                            static_cast<std::size_t>(span.end - span.start)));
        detected.outcomes = decodeBatch(batch, options, stopToken);
        return detected;
    }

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

    // The timestamp token of a window's start (each token after it 0.02 s
    // later); none where the engine has none to give.
    virtual std::optional<std::int32_t> timestampTokenBegin() const { return std::nullopt; }

    // The function told of every span `decodeBatch` and `chunkAndDecode`
    // finish from now on (none: nobody is told). It is called on the
    // decoding threads, one call at a time, and never after this returns
    // with another function.
    virtual void watchSpans(WhisperSpanDecoded decoded) {
        MutexLock lock(watchMutex_);
        spanDecoded_ = std::move(decoded);
    }

protected:
    // What an engine calls for each span of a batch it has finished.
    void spanFinished(std::int64_t samples) {
        MutexLock lock(watchMutex_);
        if (spanDecoded_) spanDecoded_(samples);
    }

private:
    Mutex watchMutex_;
    WhisperSpanDecoded spanDecoded_ AUREN_GUARDED_BY(watchMutex_);
};

}  // namespace auren
