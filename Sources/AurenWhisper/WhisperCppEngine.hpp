#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "AurenWhisper/WhisperEngine.hpp"

namespace auren {

// How the whisper.cpp engine runs.
struct WhisperCppSettings {
    // The Silero voice activity model in whisper.cpp's format.
    std::filesystem::path voiceActivityModel;
    // Threads of all decodes together; 0: the cores this process may use.
    int threads = 0;
    // Spans of a batch decoded at the same time at most, each with a decoder
    // state of its own (its buffers, made once and kept for the engine's
    // life: about 600 MB reserved for a base-sized model); never more than the
    // threads, nor more than fit in `stateMemoryBudget`.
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
};

// The engine seam on whisper.cpp: one context with the model, the voice
// activity detector on one thread (speech padded by 1 s either side, packed
// into chunks of at most the given length; in `chunkAndDecode` it runs on
// the calling thread beside the decodes of the spans already settled, its
// thread counted against the engine's), decodes on a bounded pool of
// decoder states with greedy sampling (best of 5 on fallback), the
// compression, log probability and no-speech thresholds, token times, the
// encoder over whisper.cpp's whole 30 s windows, and an abort while the stop
// token is set. Calls must not overlap; a batch's decodes run on threads the
// call starts and joins. Without whisper.cpp in the build the constructor
// throws.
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
    WhisperDetectedDecode chunkAndDecode(std::span<const float> samples, std::int64_t maxSamples,
                                         const WhisperSpanPlanner& planner, const WhisperDecodeOptions& options,
                                         std::stop_token stopToken) override;
    WhisperResults decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                             std::stop_token stopToken) override;
    std::optional<std::vector<std::int32_t>> tokenize(const std::string& text) override;
    std::optional<std::int32_t> specialTokenBegin() const override;
    bool knowsLanguage(const std::string& code) const override;

    // The 30 s windows the encoder has started on, over the engine's life
    // (a span takes one, and one more for each stretch that is left after
    // the last timestamp of a window).
    std::int64_t windows() const noexcept;
    // The decoder states made: the most decodes a batch runs at once.
    std::size_t decoderStates() const noexcept;

    // How many decoder states to make: as many as asked, at least one, no
    // more than the threads, and no more than fit in `budget` when one takes
    // `stateBytes` (0: not known, no limit from memory).
    static int statesWithin(int wanted, int threads, std::size_t stateBytes, std::size_t budget);

    // How a batch of `spans` shares `threads` on a pool of `states` decoder
    // states: `workers` decodes at the same time, each on `threadsEach`
    // threads, the threads shared evenly (left-over threads unused). The
    // workers are as many as there are spans, states and threads; when the
    // spans take more than one round, fewer, until fewer threads are left
    // over than a decode has (13 threads and 5 states: 4 decodes of 3
    // threads, not 5 of 2; 8 and 5: 4 of 2, not 5 of 1). A batch of a span
    // a thread decodes on one thread each: ggml's threads of one decode wait
    // for each other at every step, spinning, and on a busy machine most of
    // their time.
    // Every span of a batch runs on the same count, whichever worker takes
    // it: whisper.cpp's results depend on a decode's threads.
    struct DecodeSplit {
        std::size_t workers = 0;
        int threadsEach = 1;
        bool operator==(const DecodeSplit&) const = default;
    };
    static DecodeSplit decodeSplit(int threads, std::size_t states, std::size_t spans);
    // The order the workers take a batch's spans in: longest first, equal
    // lengths in batch order, so that the decodes still running when the
    // others have finished are short ones.
    static std::vector<std::size_t> decodeOrder(const std::vector<std::span<const float>>& spans);

    // The split of a batch of which `spans` spans are known so far (all of
    // them when `complete`), once more spans would not change it: none
    // while they could.
    static std::optional<DecodeSplit> settledSplit(int threads, std::size_t states, std::size_t spans, bool complete);
    // How many of the split's workers decode while the detector still runs
    // on a thread of its own: as many as fit in the other threads.
    static std::size_t workersBesideDetector(const DecodeSplit& split, int threads);
    // The span a worker takes next of a batch that grows: the first not
    // taken while more may come, then the longest not taken (the first of
    // equal lengths) as `decodeOrder` takes them; none when all are taken.
    static std::optional<std::size_t> nextSpan(const std::vector<SampleRange>& spans, const std::vector<bool>& taken,
                                               bool complete);
    // The chunks that later speech cannot change, from the first `settled`
    // of the speech ranges found so far (all of them once the track is
    // `complete`): `packed` without its last chunk, which a later range may
    // join; all of them when `complete`.
    static std::vector<SampleRange> settledChunks(const std::vector<SampleRange>& speech, std::size_t settled,
                                                  std::int64_t total, std::int64_t padding, std::int64_t maxSamples,
                                                  bool complete, std::span<const float> samples = {});

    // Loads a model file once, without a decoder state, and checks that its
    // vocabulary holds the special tokens decoding needs; throws
    // std::runtime_error naming what is wrong.
    static void checkModelFile(const std::filesystem::path& modelFile);

    // Speech ranges padded by `padding` on each side within [0, total),
    // overlaps merged, then packed: a range joins the chunk before it while
    // the chunk stays within `maxSamples`; a longer range is cut, at the
    // middle of the quietest 50 ms of `samples` (the track's) in the last
    // `cutSearch` samples before the limit, or at the limit without samples.
    static std::vector<SampleRange> packed(const std::vector<SampleRange>& speech, std::int64_t total,
                                           std::int64_t padding, std::int64_t maxSamples,
                                           std::span<const float> samples = {});
    // How far before the limit a long range may be cut: 5 s.
    static constexpr std::int64_t cutSearch = 5 * 16000;
    static constexpr std::int64_t cutWindow = 800;

    // The network's shape as a whisper.cpp model file's header gives it.
    struct ModelShape {
        std::int32_t audioLayers = 0;
        std::int32_t textHeads = 0;
        std::int32_t textLayers = 0;
        std::int32_t melBands = 0;
    };
    // The shape in the header of a model file in whisper.cpp's format;
    // nothing for another file or one too short.
    static std::optional<ModelShape> modelShape(const std::filesystem::path& modelFile);
    // Whether token times come from dynamic time warping over the cross
    // attention of large-v3-turbo's alignment heads: only a model of that
    // shape (32 encoder layers, 4 decoder layers of 20 heads, 128 mel
    // bands) has those heads; any other keeps whisper.cpp's token times.
    static bool alignsWithTurboHeads(const ModelShape& shape);
    // Token times from the warping's `aligned` times (centiseconds, one a
    // token; negative where it placed none): a token runs from its own time
    // to the next placed token's, the last to the segment's `end` (never
    // before its start); unplaced tokens keep the times they have.
    static void alignedTimes(std::vector<float>& starts, std::vector<float>& ends,
                             const std::vector<std::int64_t>& aligned, float end);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace auren
