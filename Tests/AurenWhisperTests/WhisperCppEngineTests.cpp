#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "AurenWhisper/WhisperCppEngine.hpp"

#include <sndfile.h>
#include <whisper.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenWhisper/WhisperModelShape.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/CountedCores.hpp"
#include "Support/ForwardingWhisperEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyWhisperModel.hpp"

namespace auren {
namespace WhisperCppEngineTests {

TEST(WhisperCppEngine, WarpedTimesRunFromTheEndOfEachPlacedTokenToTheNextOnesEnd) {
    struct TimesCase {
        const char* name;
        std::vector<std::int64_t> aligned;
        float start;
        std::vector<float> starts;
        std::vector<float> ends;
    };
    const std::vector<TimesCase> cases = {
        {"every token placed", {100, 150, 230}, 0.5F, {0.5F, 1.0F, 1.5F}, {1.0F, 1.5F, 2.3F}},
        {"an unplaced token keeps its times and is skipped", {100, -1, 230}, 0.5F, {0.5F, 9.0F, 1.0F},
         {1.0F, 9.5F, 2.3F}},
        {"a token placed before the segment's start takes no time there", {20, 150}, 0.5F, {0.5F, 0.5F},
         {0.5F, 1.5F}},
        {"nothing placed", {-1, -1}, 0.5F, {9.0F, 9.0F}, {9.5F, 9.5F}},
    };
    for (const TimesCase& c : cases) {
        std::vector<float> starts(c.aligned.size(), 9.0F);
        std::vector<float> ends(c.aligned.size(), 9.5F);
        WhisperCppEngine::alignedTimes(starts, ends, c.aligned, c.start);
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
    }
}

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

// Forwards to the real engine; asks for a stop once the chunks are made, or
// as a batch starts, so that the first batch decodes with the stop already
// requested.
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
    // A track that fits one window is decoded without the detector: the
    // stop comes as its batch starts.
    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                  const WhisperDecodeOptions& options, std::stop_token token) override {
        ++batches;
        stop_.request_stop();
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

// The spoken track twice, 18 s of silence between: four sentences, each a
// chunk of its own.
std::vector<float> fourSentences(const fs::path& folder) {
    std::vector<float> samples = spokenTrack(folder);
    const std::vector<float> once = samples;
    samples.insert(samples.end(), 14 * rate, 0.0F);
    samples.insert(samples.end(), once.begin(), once.end());
    return samples;
}

TEST(WhisperCppEngine, RealSpeechIsTranscribedOnTheTrackClockInsideItsSpans) {
    quietWhisper();
    InstalledTinyModel installed;
    const std::vector<float> samples = spokenTrack(installed.root.path());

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
        WhisperTranscriber::load(installed.root.path(), installed.model, InstalledTinyModel::settings(), installed.pin,
                                 testsupport::testEnv());
    EXPECT_EQ(transcriber->engine(), "whisper:tiny");
    EXPECT_EQ(transcriber->displayName(), "Whisper tiny");
    EXPECT_GT(transcriber->promptTokenCount("Alice Smith"), 0);
    // The track fits one window: it is one span, the whole of it. The same
    // track twice, 14 s of silence between, does not: its spans are decoded
    // one after the other, each after the text of the one before.
    const std::vector<float> longer = fourSentences(installed.root.path());
    for (const auto& [track, oneWindow] : {std::pair{&samples, true}, std::pair{&longer, false}})
    for (const std::string prompt : {"", "Alice Smith"}) {
        SCOPED_TRACE(prompt + (oneWindow ? " (one window)" : " (spans)"));
        const double trackSeconds = static_cast<double>(track->size()) / rate;
        DeepTranscriptionRequest request{*track, "en", prompt, {2.5, 3.0, 3.5}};
        std::vector<double> progress;
        const std::int64_t spansBefore = transcriber->chunkCount();
        const auto segments = transcriber->transcribe(request, [&](double value) { progress.push_back(value); }, {});
        const std::int64_t spans = transcriber->chunkCount() - spansBefore;
        if (oneWindow) EXPECT_EQ(spans, 1);
        else EXPECT_GE(spans, 2);
        // One report a span decode (each span decoded once, prompt or not),
        // rising, then the assembly.
        ASSERT_EQ(progress.size(), static_cast<std::size_t>(spans) + 1);
        EXPECT_TRUE(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<>()) == progress.end());
        EXPECT_DOUBLE_EQ(progress[progress.size() - 2], 0.9);
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        EXPECT_FALSE(segments.empty()) << "recorded words in loud speech: words or an unheard marker";
        // Spans reach at most 1 s (absorbed gaps) beyond the chunks; one
        // window holds the whole track.
        const double from = oneWindow ? 0.0 : static_cast<double>(chunks.front().start) / rate - 1.0;
        const double to = trackSeconds;
        for (const DeepTranscribedSegment& segment : segments) {
            EXPECT_LE(segment.start, segment.end);
            EXPECT_GE(segment.start, std::max(0.0, from) - 1e-3);
            EXPECT_LE(segment.end, std::min(trackSeconds, to) + 1e-3);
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

TEST(WhisperCppEngine, SpansDecodedInOrderFollowTheSpanBeforeThemInTheirRun) {
    quietWhisper();
    InstalledTinyModel installed;
    // The four sentences, 170 s of silence, and the four sentences again:
    // over 5 minutes, so two runs of 150 s or more on the two decoder states.
    const std::vector<float> four = fourSentences(installed.root.path());
    std::vector<float> samples = four;
    samples.insert(samples.end(), 170 * rate, 0.0F);
    samples.insert(samples.end(), four.begin(), four.end());
    const auto total = static_cast<std::int64_t>(samples.size());
    WhisperCppSettings settings = InstalledTinyModel::settings();
    settings.orderedRunSamples = 150 * rate;
    WhisperCppEngine engine(WhisperModels::modelFolder(installed.root.path() / installed.model, installed.model) /
                                installed.pin.relativePath,
                            settings);
    const WhisperSpanPlanner planner = [&](const std::vector<SampleRange>& first, bool complete) {
        return WhisperSpanPlan::settled(first, total, {}, 320000, complete);
    };
    // Each call records the span before, by its length, and prompts with a
    // token of its own.
    Mutex mutex;
    std::vector<std::int64_t> followed;
    WhisperDecodeOptions ordered{std::string("en"), std::nullopt};
    ordered.promptAfter = [&](const WhisperSpanBefore& before) {
        MutexLock lock(mutex);
        followed.push_back(before.samples);
        return std::optional(std::vector<std::int32_t>{static_cast<std::int32_t>(300 + followed.size())});
    };
    const WhisperDetectedDecode detected = engine.chunkAndDecode(samples, 320000, planner, ordered, {});
    ASSERT_EQ(detected.spans.size(), 8U) << "each sentence is a span";
    std::vector<std::int64_t> expected;
    for (const std::size_t index : {0U, 1U, 2U, 4U, 5U, 6U})
        expected.push_back(detected.spans[index].end - detected.spans[index].start);
    std::sort(followed.begin(), followed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(followed, expected) << "every span but the first of each run follows the one before it";

    // The same batch decoded in order without the detector: its spans laid
    // end to end are under 5 minutes, one run.
    std::vector<std::span<const float>> batch;
    for (const SampleRange& span : detected.spans)
        batch.push_back(std::span<const float>(samples).subspan(static_cast<std::size_t>(span.start),
                                                                static_cast<std::size_t>(span.end - span.start)));
    followed.clear();
    const std::vector<WhisperDecodeOutcome> again = engine.decodeBatch(batch, ordered, {});
    ASSERT_EQ(again.size(), batch.size());
    expected.clear();
    for (std::size_t index = 0; index + 1 < batch.size(); ++index)
        expected.push_back(static_cast<std::int64_t>(batch[index].size()));
    std::sort(followed.begin(), followed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(followed, expected);
}

// On a thread budget each span of a track takes the threads free as it
// starts: a neighbour that arrives between two spans leaves the next one
// thread, and once it has gone the spans after it take every core again.
// A budget that reads the same cores throughout decodes the track as that
// many threads set by hand do, bit for bit (whisper.cpp's results depend on
// a decode's threads).
TEST(WhisperCppEngine, EachSpanOfATrackTakesTheThreadsFreeAsItStarts) {
    quietWhisper();
    InstalledTinyModel installed;
    const std::vector<float> samples = fourSentences(installed.root.path());
    const auto total = static_cast<std::int64_t>(samples.size());
    const fs::path model =
        WhisperModels::modelFolder(installed.root.path() / installed.model, installed.model) / installed.pin.relativePath;
    const WhisperSpanPlanner planner = [&](const std::vector<SampleRange>& first, bool complete) {
        return WhisperSpanPlan::settled(first, total, {}, 320000, complete);
    };
    WhisperDecodeOptions ordered{std::string("en"), std::nullopt};
    ordered.promptAfter = [](const WhisperSpanBefore&) { return std::optional<std::vector<std::int32_t>>(); };
    testsupport::CountedCores cores;
    ThreadBudget budget(cores.sampler());
    WhisperCppSettings settings = InstalledTinyModel::settings();
    settings.threads = 0;
    settings.budget = &budget;
    WhisperCppEngine engine(model, settings);
    // The threads each span held as it finished; the neighbour on three of
    // the four cores comes after the first span and goes after the second.
    std::vector<int> held;
    engine.watchSpans([&](std::int64_t) {
        held.push_back(budget.held());
        if (held.size() == 1) cores.busy = {1, 1, 1, 0};
        if (held.size() == 2) cores.busy = {0, 0, 0, 0};
    });
    const WhisperDetectedDecode beside = engine.chunkAndDecode(samples, 320000, planner, ordered, {});
    ASSERT_EQ(beside.spans.size(), 4U) << "each sentence is a span";
    EXPECT_EQ(held, (std::vector<int>{4, 1, 4, 4}));
    EXPECT_EQ(budget.held(), 0) << "no span holds threads once the call has returned";

    engine.watchSpans({});
    const WhisperDetectedDecode steady = engine.chunkAndDecode(samples, 320000, planner, ordered, {});
    settings.threads = 4;
    WhisperCppEngine byHand(model, settings);
    const WhisperDetectedDecode fixed = byHand.chunkAndDecode(samples, 320000, planner, ordered, {});
    ASSERT_EQ(steady.spans, fixed.spans);
    ASSERT_EQ(steady.outcomes.size(), fixed.outcomes.size());
    for (std::size_t index = 0; index < fixed.outcomes.size(); ++index) {
        ASSERT_FALSE(steady.outcomes[index].error || fixed.outcomes[index].error) << index;
        EXPECT_EQ(steady.outcomes[index].results, fixed.outcomes[index].results) << "span " << index;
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
        WhisperTranscriber::load(installed.root.path(), "other", InstalledTinyModel::settings(), installed.pin,
                                 testsupport::testEnv());
        FAIL() << "loaded a missing model";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), WhisperModels::missingModelMessage());
    }
    WhisperCppSettings noDetector = InstalledTinyModel::settings();
    noDetector.voiceActivityModel = installed.root.path() / "missing.bin";
    try {
        WhisperTranscriber::load(installed.root.path(), installed.model, noDetector, installed.pin,
                                 testsupport::testEnv());
        FAIL() << "loaded without the voice activity model";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(),
                  "The deep transcription model could not be loaded (The voice activity model did not load). Run "
                  "murmel setup --whisper --force to install it again.");
    }
}

TEST(WhisperCppEngine, TheModelShapeIsReadFromTheFilesHeader) {
    testsupport::TemporaryFolder folder;
    const fs::path tiny = folder.path() / "tiny.bin";
    TinyWhisperModel::write(tiny);
    EXPECT_EQ(WhisperModelShape::read(tiny),
              (WhisperModelShape{.vocabulary = 51865, .audioLayers = 1, .textHeads = 2, .textLayers = 1, .melBands = 80}));
    const fs::path text = folder.path() / "text.bin";
    testsupport::writeFile(text, "not a model, but longer than a header\n");
    EXPECT_FALSE(WhisperModelShape::read(text));
    const fs::path cut = folder.path() / "cut.bin";
    testsupport::writeFile(cut, "lmgg");
    EXPECT_FALSE(WhisperModelShape::read(cut));
    EXPECT_FALSE(WhisperModelShape::read(folder.path() / "missing.bin"));
}

// Random weights in the shapes of the standard multilingual models (narrow,
// but with their layers and heads): each loads with its alignment heads,
// which whisper.cpp refuses for heads the model does not have, and decodes.
TEST(WhisperCppEngine, AModelOfEachStandardShapeLoadsWithItsAlignmentHeadsAndDecodes) {
    quietWhisper();
    testsupport::TemporaryFolder folder;
    struct ShapeCase {
        const char* name;
        TinyWhisperModel::Shape shape;
    };
    for (const ShapeCase& c : {ShapeCase{"tiny", {24, 6, 4}}, ShapeCase{"base", {32, 8, 6}},
                               ShapeCase{"small", {24, 12, 12}}, ShapeCase{"medium", {32, 16, 24}},
                               ShapeCase{"large", {40, 20, 32}}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path() / (std::string(c.name) + ".bin");
        TinyWhisperModel::write(file, 3, c.shape);
        const std::optional<WhisperModelShape> shape = WhisperModelShape::read(file);
        ASSERT_TRUE(shape);
        EXPECT_TRUE(shape->alignmentHeads()) << "a standard shape has its heads";
        WhisperCppSettings settings = InstalledTinyModel::settings();
        settings.concurrentDecodes = 1;
        WhisperCppEngine engine(file, settings);
        std::vector<float> noise(rate * 2);
        std::mt19937 random(5);
        std::normal_distribution<float> level(0.0F, 0.1F);
        for (float& sample : noise) sample = level(random);
        const WhisperResults results = engine.decodeOne(noise, {std::string("en"), std::nullopt}, {});
        ASSERT_FALSE(results.empty()) << "random weights decode a token or two, which the warping times";
        for (const WhisperSegment& segment : results)
            for (const WhisperTimedWord& word : segment.words) {
                EXPECT_LE(word.start, word.end);
                EXPECT_LE(word.end, 30.0F);
            }
    }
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
    const auto check = WhisperModelsDependencies::live(testsupport::testEnv()).loadCheck;
    EXPECT_NO_THROW(check(model, {}));

    const fs::path text = folder.path() / "text.bin";
    testsupport::writeFile(text, "not a model\n");
    try {
        check(text, {});
        ADD_FAILURE() << "loaded a text file";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), "The model file is not one whisper.cpp can read.");
    }
}

}  // namespace WhisperCppEngineTests
}  // namespace auren
