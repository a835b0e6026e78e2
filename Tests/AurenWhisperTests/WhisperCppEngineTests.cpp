#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "AurenWhisper/WhisperCppEngine.hpp"

#if AUREN_WHISPER_CPP
#include <sndfile.h>
#include <whisper.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/ForwardingWhisperEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyWhisperModel.hpp"
#endif

namespace auren {
namespace WhisperCppEngineTests {

TEST(WhisperCppEngine, SpeechIsPaddedMergedAndPackedIntoChunks) {
    struct Case {
        const char* name;
        std::vector<SampleRange> speech;
        std::int64_t total;
        std::vector<SampleRange> chunks;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, 100000, {}},
        {"padding stays within the samples", {{5000, 30000}}, 40000, {{0, 40000}}},
        {"neighbours packed while they fit", {{20000, 40000}, {100000, 150000}, {300000, 330000}}, 1000000,
         {{4000, 166000}, {284000, 346000}}},
        {"a chunk never grows past the longest", {{20000, 200000}, {240000, 400000}}, 1000000,
         {{4000, 216000}, {224000, 416000}}},
        {"overlapping padding merges", {{20000, 30000}, {50000, 60000}}, 1000000, {{4000, 76000}}},
        {"a long stretch of speech is cut", {{16000, 700000}}, 1000000,
         {{0, 320000}, {320000, 640000}, {640000, 716000}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhisperCppEngine::packed(c.speech, c.total, 16000, 320000), c.chunks) << c.name;
}

TEST(WhisperCppEngine, ALongStretchOfSpeechIsCutAtItsQuietestPointBeforeTheLimit) {
    // 45 s of sound with pauses of 0.1 s at 12 s, 18 s and 37 s.
    std::vector<float> samples(45 * 16000, 0.2F);
    for (const std::int64_t pause : {12 * 16000, 18 * 16000, 37 * 16000})
        std::fill_n(samples.begin() + pause, 1600, 0.0F);
    const std::vector<SampleRange> chunks = WhisperCppEngine::packed({{0, 45 * 16000}}, 45 * 16000, 0, 320000, samples);
    ASSERT_EQ(chunks.size(), 3U);
    EXPECT_EQ(chunks[0].start, 0);
    EXPECT_EQ(chunks[2].end, 45 * 16000);
    const auto inPause = [](std::int64_t cut, std::int64_t pause) { return pause <= cut && cut < pause + 1600; };
    EXPECT_TRUE(inPause(chunks[0].end, 18 * 16000)) << chunks[0].end << ": the pause at 12 s lies more than 5 s before the limit";
    EXPECT_EQ(chunks[1].start, chunks[0].end);
    EXPECT_TRUE(inPause(chunks[1].end, 37 * 16000)) << chunks[1].end;
    EXPECT_EQ(chunks[2].start, chunks[1].end);
    EXPECT_EQ(WhisperCppEngine::settledChunks({{0, 45 * 16000}}, 1, 45 * 16000, 0, 320000, true, samples), chunks);
}

TEST(WhisperCppEngine, ABatchSharesTheThreadsWithoutEverUsingMore) {
    struct SplitCase {
        const char* name;
        int threads;
        std::size_t states;
        std::size_t spans;
        WhisperCppEngine::DecodeSplit split;
    };
    for (const auto& c : {
             SplitCase{"a span for every thread: one thread each", 15, 16, 37, {15, 1}},
             SplitCase{"15 threads, 4 states: 3 decodes of 5 rather than 3 threads idle", 15, 4, 37, {3, 5}},
             SplitCase{"15 threads, 5 states: all used", 15, 5, 37, {5, 3}},
             SplitCase{"13 threads, 5 states: 4 decodes of 3 rather than 3 threads idle", 13, 5, 37, {4, 3}},
             SplitCase{"8 threads, 5 states: 4 decodes of 2 rather than 5 of 1", 8, 5, 37, {4, 2}},
             SplitCase{"7 threads, 5 states: 3 decodes of 2", 7, 5, 37, {3, 2}},
             SplitCase{"fewer left over than a decode has: kept", 11, 5, 37, {5, 2}},
             SplitCase{"one round: a decode for every span", 13, 5, 5, {5, 2}},
             SplitCase{"more than one round: fewer workers", 13, 5, 6, {4, 3}},
             SplitCase{"3 threads, 2 states: one decode of 3", 3, 2, 9, {1, 3}},
             SplitCase{"two halves share the threads, one left over", 15, 16, 2, {2, 7}},
             SplitCase{"one span takes every thread", 15, 16, 1, {1, 15}},
             SplitCase{"more states than threads", 4, 16, 37, {4, 1}},
             SplitCase{"one thread: one decode at a time", 1, 2, 5, {1, 1}},
             SplitCase{"no state still decodes", 4, 0, 3, {1, 4}},
             SplitCase{"no threads given count as one", 0, 2, 3, {1, 1}},
             SplitCase{"no spans, no workers", 8, 2, 0, {0, 8}},
         }) {
        const WhisperCppEngine::DecodeSplit split = WhisperCppEngine::decodeSplit(c.threads, c.states, c.spans);
        EXPECT_EQ(split, c.split) << c.name;
        EXPECT_LE(static_cast<int>(split.workers) * split.threadsEach, std::max(1, c.threads)) << c.name;
    }
}

TEST(WhisperCppEngine, DecoderStatesAreBoundByThreadsAndMemory) {
    constexpr std::size_t gib = std::size_t{1} << 30;
    struct StatesCase {
        const char* name;
        int wanted;
        int threads;
        std::size_t stateBytes;
        std::size_t budget;
        int states;
    };
    for (const auto& c : {
             StatesCase{"small states: as many as threads", 16, 15, 100 << 20, 3 * gib, 15},
             StatesCase{"large states: what the budget holds", 16, 15, gib + (gib / 5), 3 * gib, 2},
             StatesCase{"a state larger than the budget: still one", 16, 15, 4 * gib, 3 * gib, 1},
             StatesCase{"size not known: no limit from memory", 16, 8, 0, 3 * gib, 8},
             StatesCase{"fewer asked than fit", 2, 15, 100 << 20, 3 * gib, 2},
             StatesCase{"none asked: one", 0, 4, 0, 3 * gib, 1},
             StatesCase{"no threads given: one", 16, 0, 100 << 20, 3 * gib, 1},
         })
        EXPECT_EQ(WhisperCppEngine::statesWithin(c.wanted, c.threads, c.stateBytes, c.budget), c.states) << c.name;
}

TEST(WhisperCppEngine, ABatchIsTakenLongestFirstEqualLengthsInOrder) {
    const std::vector<float> samples(100, 0.0F);
    const auto of = [&](std::size_t length) { return std::span<const float>(samples.data(), length); };
    struct OrderCase {
        const char* name;
        std::vector<std::span<const float>> spans;
        std::vector<std::size_t> order;
    };
    const std::vector<OrderCase> cases = {
        {"nothing", {}, {}},
        {"longest first", {of(10), of(90), of(40)}, {1, 2, 0}},
        {"equal lengths keep the batch's order", {of(20), of(50), of(20), of(50)}, {1, 3, 0, 2}},
    };
    for (const OrderCase& c : cases) EXPECT_EQ(WhisperCppEngine::decodeOrder(c.spans), c.order) << c.name;
}

TEST(WhisperCppEngine, AGrowingBatchSplitsOnceMoreSpansWouldNotChangeTheSplit) {
    struct SettledCase {
        const char* name;
        int threads;
        std::size_t states;
        std::size_t spans;
        bool complete;
        std::optional<WhisperCppEngine::DecodeSplit> split;
    };
    for (const auto& c : {
             SettledCase{"fewer spans than states: more could change it", 13, 5, 4, false, std::nullopt},
             SettledCase{"as many spans as states, threads divide", 15, 5, 5, false, WhisperCppEngine::DecodeSplit{5, 3}},
             SettledCase{"as many spans as states: a sixth would change it", 13, 5, 5, false, std::nullopt},
             SettledCase{"more spans than states", 13, 5, 6, false, WhisperCppEngine::DecodeSplit{4, 3}},
             SettledCase{"many more spans than states", 13, 5, 9, false, WhisperCppEngine::DecodeSplit{4, 3}},
             SettledCase{"all the spans, fewer than states", 13, 5, 3, true, WhisperCppEngine::DecodeSplit{3, 4}},
             SettledCase{"more states than threads: the threads bound it", 3, 16, 3, false, WhisperCppEngine::DecodeSplit{3, 1}},
             SettledCase{"no spans yet", 8, 2, 0, false, std::nullopt},
             SettledCase{"no spans at all", 8, 2, 0, true, WhisperCppEngine::DecodeSplit{0, 8}},
         }) {
        EXPECT_EQ(WhisperCppEngine::settledSplit(c.threads, c.states, c.spans, c.complete), c.split) << c.name;
        if (c.split && !c.complete)
            for (std::size_t more = c.spans + 1; more <= c.spans + 40; ++more)
                EXPECT_EQ(WhisperCppEngine::decodeSplit(c.threads, c.states, more), *c.split) << c.name;
    }

    struct BesideCase {
        const char* name;
        WhisperCppEngine::DecodeSplit split;
        int threads;
        std::size_t beside;
    };
    for (const auto& c : {
             BesideCase{"threads left over: every worker", {5, 2}, 13, 5},
             BesideCase{"no thread left over: one worker waits", {5, 3}, 15, 4},
             BesideCase{"one thread: the detector first", {1, 1}, 1, 0},
             BesideCase{"one decode on all threads waits", {1, 13}, 13, 0},
             BesideCase{"no workers", {0, 8}, 8, 0},
         }) {
        const std::size_t beside = WhisperCppEngine::workersBesideDetector(c.split, c.threads);
        EXPECT_EQ(beside, c.beside) << c.name;
        EXPECT_LE(1 + static_cast<int>(beside) * c.split.threadsEach, std::max(1, c.threads)) << c.name;
    }
}

TEST(WhisperCppEngine, AGrowingBatchIsTakenInOrderThenLongestFirst) {
    const std::vector<SampleRange> spans = {{0, 10}, {10, 100}, {100, 140}, {140, 230}};
    struct NextCase {
        const char* name;
        std::vector<bool> taken;
        bool complete;
        std::optional<std::size_t> next;
    };
    for (const auto& c : {
             NextCase{"more to come: the first not taken", {true, false, false, false}, false, 1},
             NextCase{"more to come, none taken", {}, false, 0},
             NextCase{"all there: the longest, the first of equal ones", {true, false, false, false}, true, 1},
             NextCase{"all there, the longest taken", {false, true, false, false}, true, 3},
             NextCase{"all taken", {true, true, true, true}, true, std::nullopt},
             NextCase{"all taken so far", {true, true, true, true}, false, std::nullopt},
         })
        EXPECT_EQ(WhisperCppEngine::nextSpan(spans, c.taken, c.complete), c.next) << c.name;
}

TEST(WhisperCppEngine, SettledChunksAreTheWholeTracksFirstChunks) {
    struct ChunkCase {
        const char* name;
        std::vector<SampleRange> speech;
        std::int64_t total;
    };
    const std::vector<ChunkCase> cases = {
        {"packed while they fit", {{20000, 40000}, {100000, 150000}, {300000, 330000}, {700000, 720000}}, 1000000},
        {"a long stretch cut", {{16000, 700000}, {760000, 800000}}, 1000000},
        {"padding merges", {{20000, 30000}, {50000, 60000}, {400000, 410000}, {430000, 440000}}, 1000000},
        {"speech to the end", {{20000, 30000}, {500000, 999000}}, 1000000},
    };
    for (const ChunkCase& c : cases) {
        const std::vector<SampleRange> whole = WhisperCppEngine::packed(c.speech, c.total, 16000, 320000);
        EXPECT_EQ(WhisperCppEngine::settledChunks(c.speech, c.speech.size(), c.total, 16000, 320000, true), whole) << c.name;
        for (std::size_t settled = 0; settled <= c.speech.size(); ++settled) {
            // Later ranges may differ from the whole track's: only the
            // settled ones count.
            std::vector<SampleRange> found(c.speech.begin(), c.speech.begin() + static_cast<std::ptrdiff_t>(settled));
            found.push_back({c.total - 10, c.total});
            const std::vector<SampleRange> chunks =
                WhisperCppEngine::settledChunks(found, settled, c.total, 16000, 320000, false);
            ASSERT_LE(chunks.size(), whole.size()) << c.name;
            EXPECT_EQ(chunks, std::vector<SampleRange>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(chunks.size())))
                << c.name << ", " << settled << " ranges settled";
        }
    }
}

TEST(WhisperCppEngine, OnlyATurboShapedModelWarpsItsTokenTimes) {
    struct ShapeCase {
        const char* name;
        WhisperCppEngine::ModelShape shape;
        bool warps;
    };
    for (const auto& c : {ShapeCase{"large-v3-turbo", {32, 20, 4, 128}, true},
                          ShapeCase{"large-v3", {32, 20, 32, 128}, false},
                          ShapeCase{"base", {6, 8, 6, 80}, false},
                          ShapeCase{"turbo's layers with 80 mel bands", {32, 20, 4, 80}, false},
                          ShapeCase{"tiny", {1, 2, 1, 80}, false}})
        EXPECT_EQ(WhisperCppEngine::alignsWithTurboHeads(c.shape), c.warps) << c.name;
}

TEST(WhisperCppEngine, WarpedTimesRunFromEachPlacedTokenToTheNext) {
    struct TimesCase {
        const char* name;
        std::vector<std::int64_t> aligned;
        float end;
        std::vector<float> starts;
        std::vector<float> ends;
    };
    const std::vector<TimesCase> cases = {
        {"every token placed", {100, 150, 230}, 3.0F, {1.0F, 1.5F, 2.3F}, {1.5F, 2.3F, 3.0F}},
        {"an unplaced token keeps its times and is skipped", {100, -1, 230}, 3.0F, {1.0F, 9.0F, 2.3F},
         {2.3F, 9.5F, 3.0F}},
        {"the last never ends before it starts", {100, 320}, 3.0F, {1.0F, 3.2F}, {3.2F, 3.2F}},
        {"nothing placed", {-1, -1}, 3.0F, {9.0F, 9.0F}, {9.5F, 9.5F}},
    };
    for (const TimesCase& c : cases) {
        std::vector<float> starts(c.aligned.size(), 9.0F);
        std::vector<float> ends(c.aligned.size(), 9.5F);
        WhisperCppEngine::alignedTimes(starts, ends, c.aligned, c.end);
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
    }
}

#if AUREN_WHISPER_CPP

namespace fs = std::filesystem;
using testsupport::TinyWhisperModel;

constexpr int rate = 16000;

// whisper.cpp's and ggml's log lines silenced for these tests.
void quietWhisper() {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
}

// The test sentence spoken by flite's slt voice twice, with two seconds of
// silence before, sixteen between (too far apart for one chunk) and two after.
std::vector<float> spokenTrack(const fs::path& folder) {
    const auto wav = folder / "sentence.wav";
    if (testsupport::ChildProcess::run("/usr/bin/flite", {"-voice", "slt", "-t",
                                                          "hello world this is a test of the meeting recorder", "-o",
                                                          wav.string()}) != 0)
        throw std::runtime_error("flite failed");
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (file == nullptr || info.samplerate != rate || info.channels != 1) throw std::runtime_error("no 16 kHz mono WAV");
    std::vector<float> samples(2 * rate, 0.0F);
    std::vector<float> sentence(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, sentence.data(), info.frames);
    sf_close(file);
    samples.insert(samples.end(), sentence.begin(), sentence.end());
    samples.insert(samples.end(), 16 * rate, 0.0F);
    samples.insert(samples.end(), sentence.begin(), sentence.end());
    samples.insert(samples.end(), 2 * rate, 0.0F);
    return samples;
}

// The tiny model installed as "tiny" under a temporary root.
struct InstalledTinyModel {
    testsupport::TemporaryFolder root;
    std::string model = "tiny";
    PinnedFile pin;

    InstalledTinyModel() {
        const fs::path folder = root.path() / model;
        const fs::path file = WhisperModels::modelFolder(folder, model) / "ggml-tiny.bin";
        fs::create_directories(file.parent_path());
        TinyWhisperModel::write(file);
        pin = PinnedFile{"ggml-tiny.bin", static_cast<std::int64_t>(fs::file_size(file)), std::string(64, '0'), ""};
        const WhisperModels::Marker marker{1, model, "ggerganov/whisper.cpp", dateFromUnixSeconds(1700000000)};
        testsupport::writeFile(folder / "installed.json", AurenJSON::encode(nlohmann::json(marker), true));
    }

    // Random weights: a few tokens a window, no temperature fallback; two
    // threads, so that two spans decode side by side.
    static WhisperCppSettings settings() {
        return WhisperCppSettings{AUREN_SILERO_VAD_MODEL, 2, 2, 8, 0.0F};
    }
};

// Forwards to the real engine; asks for a stop once the chunks are made,
// so that the first batch decodes with the stop already requested.
class StoppingEngine final : public testsupport::ForwardingWhisperEngine {
public:
    StoppingEngine(std::unique_ptr<WhisperEngine> inner, std::stop_source stop)
        : ForwardingWhisperEngine(std::move(inner)), stop_(stop) {}
    int batches = 0;
    int singles = 0;

    std::vector<SampleRange> chunk(std::span<const float> samples, std::int64_t maxSamples) override {
        auto chunks = ForwardingWhisperEngine::chunk(samples, maxSamples);
        stop_.request_stop();
        return chunks;
    }
    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                  const WhisperDecodeOptions& options, std::stop_token token) override {
        ++batches;
        return ForwardingWhisperEngine::decodeBatch(spans, options, token);
    }
    WhisperResults decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                             std::stop_token token) override {
        ++singles;
        return ForwardingWhisperEngine::decodeOne(samples, options, token);
    }

private:
    std::stop_source stop_;
};

TEST(WhisperCppEngine, RealSpeechIsTranscribedOnTheTrackClockInsideItsSpans) {
    quietWhisper();
    InstalledTinyModel installed;
    const std::vector<float> samples = spokenTrack(installed.root.path());
    const double seconds = static_cast<double>(samples.size()) / rate;

    WhisperCppEngine engine(WhisperModels::modelFolder(installed.root.path() / installed.model, installed.model) /
                                installed.pin.relativePath,
                            InstalledTinyModel::settings());
    const std::vector<SampleRange> chunks = engine.chunk(samples, 320000);
    ASSERT_EQ(chunks.size(), 2U) << "each sentence is speech, the pause between them is not";
    EXPECT_GT(engine.tokenize(" Alice")->size(), 0U);
    EXPECT_TRUE(engine.knowsLanguage("en"));
    EXPECT_FALSE(engine.knowsLanguage("xx"));
    std::stop_source stopped;
    stopped.request_stop();
    const std::span<const float> first(samples.data() + chunks[0].start, static_cast<std::size_t>(chunks[0].end - chunks[0].start));
    const auto aborted = engine.decodeBatch({first, first}, {}, stopped.get_token());
    ASSERT_EQ(aborted.size(), 2U);
    EXPECT_TRUE(aborted[0].error && aborted[1].error) << "a stop aborts the decodes instead of finishing them";
    EXPECT_EQ(engine.windows(), 0) << "no window is encoded after a stop";
    const auto decoded = engine.decodeBatch({first, first}, {std::string("en"), std::nullopt}, {});
    ASSERT_EQ(decoded.size(), 2U);
    EXPECT_FALSE(decoded[0].error || decoded[1].error);
    EXPECT_GE(engine.windows(), 2) << "each span takes a window at least";

    const auto transcriber =
        WhisperTranscriber::load(installed.root.path(), installed.model, InstalledTinyModel::settings(), installed.pin);
    EXPECT_EQ(transcriber->engine(), "whisper:tiny");
    EXPECT_EQ(transcriber->displayName(), "Whisper tiny");
    EXPECT_GT(transcriber->promptTokenCount("Alice Smith"), 0);
    for (const std::string prompt : {"", "Alice Smith"}) {
        SCOPED_TRACE(prompt);
        // The two chunks are decoded side by side on two decoder states.
        DeepTranscriptionRequest request{samples, "en", prompt, {2.5, 3.0, 3.5}};
        std::vector<double> progress;
        const auto segments = transcriber->transcribe(request, [&](double value) { progress.push_back(value); }, {});
        EXPECT_EQ(progress, std::vector<double>{1.0});
        EXPECT_FALSE(segments.empty()) << "recorded words in loud speech: words or an unheard marker";
        // Spans reach at most 1 s (absorbed gaps) beyond the chunks.
        const double from = static_cast<double>(chunks.front().start) / rate - 1.0;
        const double to = static_cast<double>(chunks.back().end) / rate + 1.0;
        for (const DeepTranscribedSegment& segment : segments) {
            EXPECT_LE(segment.start, segment.end);
            EXPECT_GE(segment.start, std::max(0.0, from) - 1e-3);
            EXPECT_LE(segment.end, std::min(seconds, to) + 1e-3);
            for (const DeepTranscribedWord& word : segment.words) {
                EXPECT_GE(word.start, segment.start - 1e-3);
                EXPECT_LE(word.end, segment.end + 1e-3);
            }
        }
    }
    EXPECT_GT(transcriber->chunkCount(), 0);
}

struct DetectorFree {
    void operator()(whisper_vad_context* context) const { whisper_vad_free(context); }
};

// The spoken track twice, 18 s of silence between: four sentences, each a
// chunk of its own.
std::vector<float> fourSentences(const fs::path& folder) {
    std::vector<float> samples = spokenTrack(folder);
    const std::vector<float> once = samples;
    samples.insert(samples.end(), 14 * rate, 0.0F);
    samples.insert(samples.end(), once.begin(), once.end());
    return samples;
}

TEST(WhisperCppEngine, TheDetectorGivesTheSameFramesInPiecesAsWhole) {
    quietWhisper();
    testsupport::TemporaryFolder folder;
    const std::vector<float> samples = fourSentences(folder.path());
    whisper_vad_context_params parameters = whisper_vad_default_context_params();
    parameters.n_threads = 1;
    parameters.use_gpu = false;
    const std::unique_ptr<whisper_vad_context, DetectorFree> detector(
        whisper_vad_init_from_file_with_params(AUREN_SILERO_VAD_MODEL, parameters));
    ASSERT_TRUE(detector);
    ASSERT_TRUE(whisper_vad_detect_speech(detector.get(), samples.data(), static_cast<int>(samples.size())));
    const float* wholeFrames = whisper_vad_probs(detector.get());
    const std::vector<float> whole(wholeFrames, wholeFrames + whisper_vad_n_probs(detector.get()));
    ASSERT_EQ(whole.size(), (samples.size() + 511) / 512);
    for (const std::size_t piece : {std::size_t{512}, std::size_t{5 * 512}, std::size_t{64 * 512}}) {
        whisper_vad_reset_state(detector.get());
        std::vector<float> pieces;
        for (std::size_t from = 0; from < samples.size(); from += piece) {
            const std::size_t count = std::min(piece, samples.size() - from);
            ASSERT_TRUE(whisper_vad_detect_speech_no_reset(detector.get(), samples.data() + from, static_cast<int>(count)));
            const float* frames = whisper_vad_probs(detector.get());
            pieces.insert(pieces.end(), frames, frames + whisper_vad_n_probs(detector.get()));
        }
        EXPECT_EQ(pieces, whole) << piece << " samples a piece: the same frames, bit for bit";
    }
}

TEST(WhisperCppEngine, DetectingInPiecesDecodesTheWholeTracksSpansAsOneBatch) {
    quietWhisper();
    InstalledTinyModel installed;
    const std::vector<float> samples = fourSentences(installed.root.path());
    const auto total = static_cast<std::int64_t>(samples.size());
    WhisperCppSettings settings = InstalledTinyModel::settings();
    settings.detectorPieceFrames = 16;
    WhisperCppEngine engine(WhisperModels::modelFolder(installed.root.path() / installed.model, installed.model) /
                                installed.pin.relativePath,
                            settings);
    const std::vector<SampleRange> chunks = engine.chunk(samples, 320000);
    ASSERT_EQ(chunks.size(), 4U) << "each sentence is a chunk";
    const std::vector<SampleRange> planned = WhisperSpanPlan::plan(chunks, total, {});
    struct Call {
        std::vector<SampleRange> spans;
        bool complete;
    };
    std::vector<Call> calls;
    const WhisperSpanPlanner planner = [&](const std::vector<SampleRange>& first, bool complete) {
        calls.push_back({WhisperSpanPlan::settled(first, total, {}, 320000, complete), complete});
        return calls.back().spans;
    };
    const WhisperDecodeOptions english{std::string("en"), std::nullopt};
    const WhisperDetectedDecode detected = engine.chunkAndDecode(samples, 320000, planner, english, {});
    EXPECT_EQ(detected.spans, planned);
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(calls.back().complete);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const Call& call) { return !call.complete && call.spans.size() >= 2; }))
        << "the first spans were settled, and their batch split, before the detector reached the end";
    for (const Call& call : calls) {
        ASSERT_LE(call.spans.size(), planned.size());
        EXPECT_TRUE(std::equal(call.spans.begin(), call.spans.end(), planned.begin()));
    }
    std::vector<std::span<const float>> batch;
    for (const SampleRange& span : planned)
        batch.push_back(std::span<const float>(samples).subspan(static_cast<std::size_t>(span.start),
                                                                static_cast<std::size_t>(span.end - span.start)));
    const std::vector<WhisperDecodeOutcome> expected = engine.decodeBatch(batch, english, {});
    ASSERT_EQ(detected.outcomes.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        ASSERT_FALSE(detected.outcomes[index].error || expected[index].error) << index;
        EXPECT_EQ(detected.outcomes[index].results, expected[index].results) << "span " << index;
    }

    std::stop_source stopped;
    stopped.request_stop();
    const std::int64_t windows = engine.windows();
    EXPECT_THROW(engine.chunkAndDecode(samples, 320000, planner, english, stopped.get_token()), CancellationError);
    EXPECT_EQ(engine.windows(), windows) << "no window is encoded after a stop";

    // A planner that fails once the batch has started: the call ends with its
    // error, its decodes given up, and the engine decodes as before after it.
    bool batchStarted = false;
    bool plannerFailed = false;
    const WhisperSpanPlanner failing = [&](const std::vector<SampleRange>& first, bool complete) {
        if (batchStarted) {
            plannerFailed = true;
            throw std::invalid_argument("the planner failed");
        }
        std::vector<SampleRange> spans = WhisperSpanPlan::settled(first, total, {}, 320000, complete);
        batchStarted = !complete && spans.size() >= 2;
        return spans;
    };
    EXPECT_THROW(engine.chunkAndDecode(samples, 320000, failing, english, {}), std::invalid_argument);
    EXPECT_TRUE(plannerFailed);
    // Two spans, so that each decodes on the threads it had in the batch.
    const std::vector<WhisperDecodeOutcome> again = engine.decodeBatch({batch[0], batch[1]}, english, {});
    ASSERT_EQ(again.size(), 2U);
    for (std::size_t index = 0; index < again.size(); ++index) {
        ASSERT_FALSE(again[index].error) << index;
        EXPECT_EQ(again[index].results, expected[index].results) << "span " << index;
    }
}

TEST(WhisperCppEngine, AStopEndsTheCallWithinOneDecode) {
    quietWhisper();
    InstalledTinyModel installed;
    const std::vector<float> samples = spokenTrack(installed.root.path());
    std::stop_source stop;
    auto real = std::make_unique<WhisperCppEngine>(
        WhisperModels::modelFolder(installed.root.path() / installed.model, installed.model) / installed.pin.relativePath,
        InstalledTinyModel::settings());
    auto stopping = std::make_unique<StoppingEngine>(std::move(real), stop);
    StoppingEngine* seen = stopping.get();
    WhisperTranscriber transcriber("tiny", std::move(stopping));
    DeepTranscriptionRequest request{samples, std::nullopt, "Alice", {}};
    EXPECT_THROW(transcriber.transcribe(request, {}, stop.get_token()), CancellationError);
    EXPECT_EQ(seen->batches, 1) << "the prompted batch only";
    EXPECT_EQ(seen->singles, 0) << "no retry after a stop";
}

TEST(WhisperCppEngine, AModelThatIsMissingOrDoesNotLoadIsUnavailable) {
    InstalledTinyModel installed;
    quietWhisper();
    try {
        WhisperTranscriber::load(installed.root.path(), "other", InstalledTinyModel::settings(), installed.pin);
        FAIL() << "loaded a missing model";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), WhisperModels::missingModelMessage());
    }
    WhisperCppSettings noDetector = InstalledTinyModel::settings();
    noDetector.voiceActivityModel = installed.root.path() / "missing.bin";
    try {
        WhisperTranscriber::load(installed.root.path(), installed.model, noDetector, installed.pin);
        FAIL() << "loaded without the voice activity model";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(),
                  "The deep transcription model could not be loaded (the voice activity model did not load). Run "
                  "murmel setup --whisper --force to install it again.");
    }
}

TEST(WhisperCppEngine, TheModelShapeIsReadFromTheFilesHeader) {
    testsupport::TemporaryFolder folder;
    const fs::path tiny = folder.path() / "tiny.bin";
    TinyWhisperModel::write(tiny);
    const auto shape = WhisperCppEngine::modelShape(tiny);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->audioLayers, 1);
    EXPECT_EQ(shape->textHeads, 2);
    EXPECT_EQ(shape->textLayers, 1);
    EXPECT_EQ(shape->melBands, 80);
    const fs::path text = folder.path() / "text.bin";
    testsupport::writeFile(text, "not a model, but longer than a header\n");
    EXPECT_FALSE(WhisperCppEngine::modelShape(text));
    const fs::path cut = folder.path() / "cut.bin";
    testsupport::writeFile(cut, "lmgg");
    EXPECT_FALSE(WhisperCppEngine::modelShape(cut));
    EXPECT_FALSE(WhisperCppEngine::modelShape(folder.path() / "missing.bin"));
}

// The install's load check on the engine: a model that loads passes; a file
// that is not a model is unavailable with the engine's reason. (A model file
// cut short fails deep in whisper.cpp's loader, which then leaves what it
// allocated behind; the install's size and digest checks come first and never
// hand it such a file.)
TEST(WhisperCppEngine, TheInstallsLoadCheckLoadsTheFileOnce) {
    quietWhisper();
    testsupport::TemporaryFolder folder;
    const fs::path model = folder.path() / "model.bin";
    TinyWhisperModel::write(model);
    const auto check = WhisperModelsDependencies::live().loadCheck;
    EXPECT_NO_THROW(check(model, {}));

    const fs::path text = folder.path() / "text.bin";
    testsupport::writeFile(text, "not a model\n");
    try {
        check(text, {});
        ADD_FAILURE() << "loaded a text file";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), "whisper.cpp could not read the model file");
    }
}

#endif

}  // namespace WhisperCppEngineTests
}  // namespace auren
