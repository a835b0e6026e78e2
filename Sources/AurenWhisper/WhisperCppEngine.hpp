#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenWhisper/WhisperEngine.hpp"
#include "AurenWhisper/WhisperSpanSchedule.hpp"

namespace auren {

// How the whisper.cpp engine runs.
struct WhisperCppSettings {
    // The Silero voice activity model in whisper.cpp's format.
    std::filesystem::path voiceActivityModel;
    // Threads of all decodes together; 0: from `budget`, the cores free
    // when a call starts splitting its batch among the decodes that run at
    // once, then each span a lease of its own as it starts (an even part of
    // the cores free then for each of them).
    int threads = 0;
    // Spans of a batch decoded at the same time at most, each with a decoder
    // state of its own (its buffers, made once and kept for the engine's
    // life: about 600 MB reserved for a base-sized model); never more than the
    // threads, nor more than fit in `stateMemoryBudget`
    // (WhisperSpanSchedule::statesWithin).
    int concurrentDecodes = 16;
    // Tokens sampled per window at most.
    int maxTokens = 224;
    // The temperature added on each of the five fallbacks; 0 turns them off.
    float temperatureStep = 0.2F;
    // Bytes all decoder states may reserve together (one is always made):
    // a large model's state without flash attention reserves well over 1 GB,
    // so two of them fit.
    std::size_t stateMemoryBudget = std::size_t{3} << 30;
    // The voice activity detector's first pieces in frames of 512 samples
    // (64: about 2 s): the detector goes through a track piece by piece, and
    // a batch starts on the spans the pieces so far settle; once it has
    // started, pieces are 32 times as long.
    int detectorPieceFrames = 64;
    // The shortest stretch of a track decoded in order that a run of its
    // own takes (WhisperSpanSchedule::orderedSplit).
    std::int64_t orderedRunSamples = WhisperSpanSchedule::orderedRunSamples;
    // The thread budget the process's engines share; it outlives the
    // engine. None (and no threads given): one thread.
    ThreadBudget* budget = nullptr;
};

// The engine seam on whisper.cpp: one context with the model, the voice
// activity detector on one thread (speech padded by 1 s either side, packed
// into chunks of at most the given length; in `chunkAndDecode` it runs on
// the calling thread beside the decodes of the spans already settled, its
// thread counted against the engine's), decodes on a bounded pool of
// decoder states (a batch decoded in order in runs of a worker each, cut
// by WhisperSpanSchedule::orderedSplit) with greedy sampling (best of 5 on
// fallback), the compression, log probability and no-speech thresholds,
// token times (from dynamic time warping over the cross attention of the
// model's alignment heads, for a model of a standard shape: see
// WhisperModelShape), the encoder over whisper.cpp's whole 30 s windows, and
// an abort while the stop token is set. Calls must not overlap; a batch's decodes run on threads the
// call starts and joins.
class WhisperCppEngine final : public WhisperEngine {
public:
    // Throws AurenError (unavailable) naming what did not load.
    WhisperCppEngine(const std::filesystem::path& modelFile, const WhisperCppSettings& settings);
    ~WhisperCppEngine() override;
    WhisperCppEngine(const WhisperCppEngine&) = delete;
    WhisperCppEngine& operator=(const WhisperCppEngine&) = delete;

    std::vector<SampleRange> chunk(std::span<const float> samples, std::int64_t maxSamples) override;
    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                  const WhisperDecodeOptions& options,
                                                  std::stop_token stopToken) override;
    WhisperDetectedDecode chunkAndDecode(std::span<const float> samples, std::int64_t maxSamples,
                                         const WhisperSpanPlanner& planner, const WhisperDecodeOptions& options,
                                         std::stop_token stopToken) override;
    WhisperResults decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                             std::stop_token stopToken) override;
    std::optional<std::vector<std::int32_t>> tokenize(const std::string& text) override;
    std::optional<std::int32_t> specialTokenBegin() const override;
    bool knowsLanguage(const std::string& code) const override;
    std::optional<std::int32_t> timestampTokenBegin() const override;

    // The 30 s windows the encoder has started on, over the engine's life
    // (a span takes one, and one more for each stretch that is left after
    // the last timestamp of a window).
    std::int64_t windows() const noexcept;
    // The decoder states made: the most decodes a batch runs at once.
    std::size_t decoderStates() const noexcept;

    // Loads a model file once, without a decoder state, and checks that its
    // vocabulary holds the special tokens decoding needs; throws
    // AurenError (unavailable) naming what is wrong.
    static void checkModelFile(const std::filesystem::path& modelFile);

    // Token times from the warping's `aligned` times (centiseconds, one a
    // token; negative where it placed none): whisper.cpp places a token's
    // end, where the warping path moves on to the next token. A placed
    // token runs from the end of the placed token before it (the first from
    // the segment's `start`) to its own time, never ending before it
    // starts; unplaced tokens keep the times they have.
    static void alignedTimes(std::vector<float>& starts, std::vector<float>& ends,
                             const std::vector<std::int64_t>& aligned, float start);

private:
    // A batch decoded in order (`options.promptAfter` set), into `outcomes`.
    std::vector<WhisperDecodeOutcome> decodeInOrder(const std::vector<std::span<const float>>& spans,
                                                    const WhisperDecodeOptions& options,
                                                    std::vector<WhisperDecodeOutcome> outcomes, std::stop_token stopToken);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace auren
