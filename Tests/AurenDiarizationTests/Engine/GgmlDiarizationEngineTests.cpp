/*
 * Runs the diarization engine end to end on synthetic audio, with tiny weights that are written
 * and converted once and then shared by the tests. One fixture engine and its loaded models serve
 * the suite of full runs, where samples reach the engine through an in-memory source. A second
 * source wraps the first and records the largest read, which is how the tests show that audio is
 * taken in pieces. The energy gate is tested alone on tones placed around its block bounds. The
 * load check is tested against folders whose weights are good, outdated, foreign or absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "AurenDiarization/Engine/GgmlDiarizationEngine.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Engine/EngineWeightsTestSupport.hpp"
#include "Engine/SegmentationTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace GgmlDiarizationEngineTests {

namespace fs = std::filesystem;

// Tiny engine weights written once per test process
// (testsupport::writeTinyEngineWeights), converted into
// <folder>/models/speaker-diarization/diarization.gguf.
struct EngineFixture {
    testsupport::TemporaryFolder folder;
    std::map<std::string, std::string> digests;

    // The weights have to be written before they can be converted, and both steps work in the same
    // folder. The digests that conversion returns are kept because the engine's options need them
    // as the expected sources.
    EngineFixture() {
        const auto out = folder.path();
        testsupport::writeTinyEngineWeights(out);
        digests = testsupport::convertEngineWeights(out);
    }
};

// The static local is built on the first call, so a test that needs no weights doesn't pay for
// them. It lives until the process ends, which keeps the temporary folder in place for later
// loads.
const EngineFixture& engineFixture() {
    static const EngineFixture fixture;
    return fixture;
}

// Samples in memory.
class VectorSource final : public DiarizationSampleSource {
public:
    // Takes the samples by value and moves them in, so the source owns its data and may outlive
    // the caller's vector.
    explicit VectorSource(std::vector<float> samples) : samples_(std::move(samples)) {}
    std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples_.size()); }
    // Positions outside the track are filled with zeros instead of being refused. With 10 samples,
    // offset 8 and count 4, the caller gets samples 8 and 9 and then two zeros.
    void copySamples(float* into, std::int64_t offset, std::int64_t count) const override {
        for (std::int64_t index = 0; index < count; ++index) {
            const auto at = offset + index;
            // The bounds are checked on the signed position before the cast, since a negative one
            // would turn into a huge index.
            into[index] = at >= 0 && at < sampleCount() ? samples_[static_cast<std::size_t>(at)] : 0.0f;
        }
    }

private:
    std::vector<float> samples_;
};

// The samples of another source, and the largest request made of them.
class RecordingSource final : public DiarizationSampleSource {
public:
    // Keeps a reference to the inner source, which must therefore outlive this object.
    explicit RecordingSource(const DiarizationSampleSource& inner) : inner_(inner) {}
    std::int64_t sampleCount() const override { return inner_.sampleCount(); }
    // Notes the size of the request and then passes it on unchanged, so wrapping a source does not
    // alter what the engine hears.
    void copySamples(float* into, std::int64_t offset, std::int64_t count) const override {
        auto seen = largest_.load();
        // Raises the stored maximum without a lock. When the exchange fails, seen is reloaded with
        // the current value and the test runs again, so a larger value from another thread is not
        // overwritten. With 100 stored, a request of 300 is stored and a following one of 200
        // leaves it alone.
        while (count > seen && !largest_.compare_exchange_weak(seen, count)) {
        }
        inner_.copySamples(into, offset, count);
    }
    std::int64_t largest() const { return largest_.load(); }

private:
    const DiarizationSampleSource& inner_;
    // Mutable because copySamples is const in the interface, and atomic so that reads from several
    // threads can update it.
    mutable std::atomic<std::int64_t> largest_{0};
};

// 48 s: three voices of 16 s each, pitches 110, 190 and 330 Hz with their
// harmonics, under a syllable envelope.
std::vector<float> threeVoices() {
    // 48 s at 16 kHz make 768000 samples.
    std::vector<float> samples(48 * 16000);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double t = static_cast<double>(index) / 16000;
        // The voice changes at exactly 16 s and 32 s with no pause between, so the changes have to
        // be found by sound and not by silence.
        const double pitch = t < 16 ? 110 : t < 32 ? 190 : 330;
        double voice = 0;
        // Harmonic h has amplitude 1/h. The highest one, 5 times 330 Hz, is 1650 Hz and stays well
        // below the 8 kHz limit of this sample rate.
        for (int harmonic = 1; harmonic <= 5; ++harmonic) voice += std::sin(2 * M_PI * pitch * harmonic * t) / harmonic;
        // The envelope moves between 0.6 and 1.0 and never reaches zero, so the speech has no
        // built-in gaps. The five harmonics sum to at most about 2.28, so the result stays below
        // 0.46 and cannot clip.
        samples[index] = static_cast<float>(0.2 * voice * (0.6 + 0.4 * std::fabs(std::sin(2 * M_PI * 2.1 * t))));
    }
    return samples;
}

// 5 min of a meeting: the three voices of threeVoices taking turns every
// 16 s, each 8 s of speech followed by 2 s of silence, and a break of 40 s
// from 2:00 on that no window hears.
std::vector<float> longMeeting() {
    // Starting from zeros lets the loop skip the silent stretches with a plain continue.
    std::vector<float> samples(300 * 16000, 0.0f);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double t = static_cast<double>(index) / 16000;
        // At 18.5 s the remainder is 8.5, so the sample stays silent; at 123 s the long break
        // applies. The pause that begins at 118 s runs straight into that break.
        if ((t >= 120 && t < 160) || std::fmod(t, 10.0) >= 8) continue;
        // The turn follows the clock and not the amount of speech: 50 s gives 50 / 16 = 3, and 3 %
        // 3 = 0, the 110 Hz voice again. At 170 s it is 10 % 3 = 1, the 190 Hz voice.
        const int turn = static_cast<int>(t / 16) % 3;
        const double pitch = turn == 0 ? 110 : turn == 1 ? 190 : 330;
        double voice = 0;
        for (int harmonic = 1; harmonic <= 5; ++harmonic) voice += std::sin(2 * M_PI * pitch * harmonic * t) / harmonic;
        samples[index] = static_cast<float>(0.2 * voice * (0.6 + 0.4 * std::fabs(std::sin(2 * M_PI * 2.1 * t))));
    }
    return samples;
}

// Expects exactly the digests of the fixture's own sources, so loading the fixture's file passes
// the source check. The single thread matters to the test of long tracks, whose bound on the read
// size depends on it.
GgmlDiarizationEngine engine() {
    GgmlDiarizationEngine::Options options;
    options.expectedSources = engineFixture().digests;
    options.threads = 1;
    return GgmlDiarizationEngine(options);
}

// Loads the models once for the whole suite and gives each test the same engine. The tests pass
// settings per run and leave the shared objects unchanged, so their order does not matter.
class GgmlDiarizationEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_ = new GgmlDiarizationEngine(engine());
        // The shared pointer itself sits on the heap, so the models are released in
        // TearDownTestSuite and not during the destruction of statics at process exit.
        models_ = new std::shared_ptr<const DiarizationEngineModels>(
            engine_->load(engineFixture().folder.path() / "models", {}));
    }
    // Releases the models before the engine that loaded them.
    static void TearDownTestSuite() {
        delete models_;
        delete engine_;
    }
    // Wraps a copy of the samples in a temporary source that lives until process returns. The
    // defaults mean no progress callback and a token that can never be stopped.
    static DiarizationEngineResult run(const std::vector<float>& samples, const DiarizationEngineConfig& config,
                                       const DiarizationEngine::Progress& progress = {}, std::stop_token stop = {}) {
        return engine_->process(**models_, VectorSource(samples), config, progress, stop);
    }

    static GgmlDiarizationEngine* engine_;
    static std::shared_ptr<const DiarizationEngineModels>* models_;
};

GgmlDiarizationEngine* GgmlDiarizationEngineTest::engine_ = nullptr;
std::shared_ptr<const DiarizationEngineModels>* GgmlDiarizationEngineTest::models_ = nullptr;

TEST_F(GgmlDiarizationEngineTest, silenceIsNoSpeech) {
    // Covers an empty track, one shorter than a 10 s window and one longer than a window. Each
    // must throw DiarizationNoSpeech and not return an empty result.
    for (const std::size_t seconds : {0, 1, 20}) {
        EXPECT_THROW(run(std::vector<float>(seconds * 16000, 0.0f), {}), DiarizationNoSpeech) << seconds;
    }
}

TEST_F(GgmlDiarizationEngineTest, anExactCountGivesThatManySpeakers) {
    DiarizationEngineConfig config;
    config.exactSpeakers = 3;
    config.exposeChunkEmbeddings = true;
    const auto result = run(threeVoices(), config);
    // The set folds repeated names, so neither the number nor the order of the segments affects
    // the comparison.
    std::set<std::string> speakers;
    for (const auto& segment : result.segments) speakers.insert(segment.speaker);
    EXPECT_EQ(speakers, (std::set<std::string>{"S1", "S2", "S3"}));
    ASSERT_TRUE(result.centroids.has_value());
    EXPECT_EQ(result.centroids->size(), 3u);
    for (const auto& segment : result.segments) {
        EXPECT_GE(segment.quality, 0.0f);
        EXPECT_LE(segment.quality, 1.0f);
    }
}

TEST_F(GgmlDiarizationEngineTest, chunkEmbeddingsHave256ValuesAndLieInsideTheTrack) {
    DiarizationEngineConfig config;
    config.exposeChunkEmbeddings = true;
    const auto result = run(threeVoices(), config);
    ASSERT_TRUE(result.chunkEmbeddings.has_value());
    // The checks below sit inside a loop over the chunks, so an empty list would let them pass
    // without testing anything.
    ASSERT_FALSE(result.chunkEmbeddings->empty());
    // Embedded once each: the pieces never cover more than the track.
    double covered = 0;
    for (const auto& chunk : *result.chunkEmbeddings) {
        EXPECT_EQ(chunk.embedding.size(), 256u);
        EXPECT_GE(chunk.start, 0.0f);
        EXPECT_LE(chunk.end, 48.0f);
        // A chunk lasts at least one second. The small allowance absorbs the rounding of
        // subtracting two float times, which near 48 s are about 4e-6 apart.
        EXPECT_GE(chunk.end - chunk.start, 1.0f - 1e-4f);
        // The speaker of a chunk must be a key of the centroids, so callers can look it up.
        EXPECT_TRUE(result.centroids->contains(chunk.speaker)) << chunk.speaker;
        covered += chunk.end - chunk.start;
    }
    EXPECT_LE(covered, 48.0);
    for (const auto& segment : result.segments) {
        EXPECT_GE(segment.start, 0.0f);
        EXPECT_LE(segment.end, 48.0f);
        // Strictly less, so a segment of zero length fails too.
        EXPECT_LT(segment.start, segment.end);
    }
    // With the flag off the optional must be unset, which is different from holding an empty list.
    config.exposeChunkEmbeddings = false;
    EXPECT_FALSE(run(threeVoices(), config).chunkEmbeddings.has_value());
}

TEST_F(GgmlDiarizationEngineTest, exclusiveSegmentsNeverOverlap) {
    // Three voices forced into two speakers make the engine merge voices; three speakers match the
    // signal. The segments must stay apart in both cases.
    for (const std::int64_t speakers : {2, 3}) {
        DiarizationEngineConfig config;
        config.exclusiveSegments = true;
        config.exactSpeakers = speakers;
        auto segments = run(threeVoices(), config).segments;
        // Sorting by start means that comparing neighbours is enough, whatever order the engine
        // returns.
        std::sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        for (std::size_t index = 1; index < segments.size(); ++index) {
            // Segments may touch: 0 to 5 followed by 5 to 9 passes, while 0 to 5 followed by 4.9
            // to 9 fails.
            EXPECT_GE(segments[index].start, segments[index - 1].end) << speakers << " at " << index;
        }
    }
}

TEST_F(GgmlDiarizationEngineTest, reportsProgressInOrderAndStopsWhenAsked) {
    std::vector<double> reports;
    (void)run(threeVoices(), {}, [&](double done, double total) { reports.push_back(done / total); });
    // At least one report has to fall besides the first and the last.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0.0);
    // Exact equality works because the final report has done equal to total, and a number divided
    // by itself is exactly 1.
    EXPECT_EQ(reports.back(), 1.0);
    // Repeated values are allowed; a step backwards is not.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    std::stop_source stop;
    // The stop is requested before the run starts, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(run(threeVoices(), {}, {}, stop.get_token()), CancellationError);
}

// A long track is read a stretch at a time, never whole: with one thread
// the segmentation batches six windows of 10 s, so no request is larger
// than six windows; reading in stretches gives what a plain source gives.
TEST_F(GgmlDiarizationEngineTest, readsALongTrackAStretchAtATime) {
    const auto samples = longMeeting();
    DiarizationEngineConfig config;
    config.exposeChunkEmbeddings = true;
    const VectorSource plain(samples);
    const RecordingSource recorded(plain);
    const auto read = engine_->process(**models_, recorded, config, {}, {});
    // Shows that the engine did read through the recorder; without this the upper bound could hold
    // trivially at zero.
    EXPECT_GT(recorded.largest(), 0);
    // That is 960000 samples, a fifth of the 4800000 in the track, so reading the whole track in
    // one request would fail.
    EXPECT_LE(recorded.largest(), 6 * 160000);
    const auto expected = run(samples, config);
    EXPECT_EQ(read, expected);
    // Two empty results would also be equal, so the comparison above needs this check to mean
    // something.
    EXPECT_FALSE(read.segments.empty());
}

// The energy gate reads a block at a time; its runs go on, and short gaps
// close, across the blocks' bounds as within a block.
TEST(GgmlDiarizationEngineGateTest, runsAndGapsCrossTheGatesBlocks) {
    using Range = TrackSegmentation::SpeechRange;
    const std::int64_t block = GgmlDiarizationEngine::gateBlockSamples;
    // Ranges are in samples with an exclusive end. The tones are what the test makes audible, and
    // the ranges are what the gate must report for them.
    struct Case {
        const char* what;
        std::int64_t samples;
        std::vector<Range> tones;
        std::vector<Range> ranges;
    };
    // At 16 kHz, 4800 samples are 0.3 s and 9600 are 0.6 s, so the shorter gap must close and the
    // longer one must stay. In the last case just 100 samples lie past the bound, and the range
    // must end at the track's end, not at a rounded frame.
    const std::vector<Case> cases = {
        {"one run over a bound", 2 * block, {{block - 4800, block + 4800}}, {{block - 4800, block + 4800}}},
        {"a gap of 0.3 s after a bound", 2 * block, {{0, block}, {block + 4800, 2 * block}}, {{0, 2 * block}}},
        {"a gap of 0.6 s after a bound",
         2 * block,
         {{0, block}, {block + 9600, 2 * block}},
         {{0, block}, {block + 9600, 2 * block}}},
        {"a gap of 0.3 s before a bound", 2 * block, {{0, block - 4800}, {block, 2 * block}}, {{0, 2 * block}}},
        {"a last block of part of a frame", block + 100, {{block - 960, block + 100}}, {{block - 960, block + 100}}},
    };
    for (const auto& c : cases) {
        std::vector<float> samples(static_cast<std::size_t>(c.samples), 0.0f);
        for (const auto& tone : c.tones) {
            for (auto index = tone.start; index < tone.end; ++index) {
                // The phase runs on the index within the track, so a tone crosses a block bound
                // without a jump.
                samples[static_cast<std::size_t>(index)] = static_cast<float>(0.1 * std::sin(0.05 * double(index)));
            }
        }
        const VectorSource plain(samples);
        const RecordingSource recorded(plain);
        const auto ranges = GgmlDiarizationEngine::audibleRanges(recorded);
        // Stops the test on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(ranges.size(), c.ranges.size()) << c.what;
        for (std::size_t index = 0; index < ranges.size(); ++index) {
            EXPECT_EQ(ranges[index].start, c.ranges[index].start) << c.what << " " << index;
            EXPECT_EQ(ranges[index].end, c.ranges[index].end) << c.what << " " << index;
        }
        EXPECT_LE(recorded.largest(), block) << c.what;
    }
}

// The set-up's load check loads the converted weights for real: a file
// of an older converter, one converted from other sources, a segmentation
// of other classes or no file at all fails it, so set-up installs again.
TEST(GgmlDiarizationEngineLoadTest, theLoadCheckRefusesStaleForeignOrMissingWeights) {
    const testsupport::TemporaryFolder stale;
    // Written as if by the converter version before the current one.
    testsupport::writeSegmentationModel(stale.path(),
                                        "{'pairs': 2, 'kernel': 31, 'channels': [4, 4], 'hidden': 4, 'layers': 1, "
                                        "'linear': [4], 'classes': 7}",
                                        false, 0, 0, DiarizationWeightsFormat::converterVersion - 1);
    fs::create_directories(stale.path() / "models" / "speaker-diarization");
    // The helper names its output segmentation-f32.gguf, so it is copied to the path under models
    // where the engine looks for its weights.
    fs::copy_file(stale.path() / "segmentation-f32.gguf",
                  stale.path() / "models" / "speaker-diarization" / "diarization.gguf");
    // The digest of the model's own source file is expected, so the source matches and the
    // converter's version is what must be refused.
    const auto staleDigest = SHA256::hex(testsupport::readFileBytes(stale.path() / "segmentation.pt"));
    const testsupport::TemporaryFolder fourClasses;
    // The same small network at the current converter version, but with four classes instead of
    // seven, so the class count is what must be refused.
    testsupport::writeSegmentationModel(fourClasses.path(),
                                        "{'pairs': 2, 'kernel': 31, 'channels': [4, 4], 'hidden': 4, 'layers': 1, "
                                        "'linear': [4], 'classes': 4}",
                                        false, 0, 0, DiarizationWeightsFormat::converterVersion);
    fs::create_directories(fourClasses.path() / "models" / "speaker-diarization");
    fs::copy_file(fourClasses.path() / "segmentation-f32.gguf",
                  fourClasses.path() / "models" / "speaker-diarization" / "diarization.gguf");
    const auto fourDigest = SHA256::hex(testsupport::readFileBytes(fourClasses.path() / "segmentation.pt"));
    // Starts from the right digests and changes just the plda entry, so the message has to name
    // plda although the file is the one that loads in the first case.
    auto foreign = engineFixture().digests;
    foreign["plda"] = std::string(64, '0');
    // An empty problem means the load must succeed; otherwise the text must occur in the error.
    struct Case {
        const char* what;
        fs::path folder;
        std::map<std::string, std::string> sources;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"converted by this build", engineFixture().folder.path() / "models", engineFixture().digests, ""},
        {"an older converter's file", stale.path() / "models", {{"segmentation", staleDigest}},
         "another version of the converter"},
        {"converted from other weights", engineFixture().folder.path() / "models", foreign,
         "converted from other plda weights"},
        {"a segmentation of other classes", fourClasses.path() / "models", {{"segmentation", fourDigest}},
         "not those of three speakers"},
        {"no weights", engineFixture().folder.path(), engineFixture().digests, "cannot be opened"},
    };
    // The last case passes the parent of the models folder, so the expected path below it leads to
    // no file.
    for (const auto& c : cases) {
        GgmlDiarizationEngine::Options options;
        options.expectedSources = c.sources;
        const auto check = DiarizationModels::engineLoadCheck(std::make_shared<GgmlDiarizationEngine>(options));
        // thrownMessage gives "no error" when nothing is thrown, so success and failure are both
        // compared as text.
        const auto message = testsupport::thrownMessage([&] { check(c.folder, {}); });
        if (c.problem.empty()) {
            EXPECT_EQ(message, "no error") << c.what;
        } else {
            EXPECT_NE(message.find(c.problem), std::string::npos) << c.what << ": " << message;
        }
    }
}

}  // namespace GgmlDiarizationEngineTests
}  // namespace auren

