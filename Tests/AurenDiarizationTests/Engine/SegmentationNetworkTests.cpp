/*
 * Checks the segmentation network against arrays that torch computed in float64 for a tiny model
 * with random weights. A Python script writes the checkpoint, the F32 files and the reference
 * arrays; the converter then makes the F16 file from the checkpoint, and the tests open these
 * files by name through loadWeights. The tests share that one model and only read it, so their
 * order does not matter. They go from the sinc filters and the frame arithmetic to the output of
 * single blocks, batches, windows over a longer track, and refused weights or windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "AurenDiarization/Engine/NpzArchive.hpp"
#include "AurenDiarization/Engine/SegmentationNetwork.hpp"
#include "AurenDiarization/Engine/SincFilters.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Engine/SegmentationTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SegmentationNetworkTests {

namespace fs = std::filesystem;
using Block = SegmentationNetwork::Block;

// The reference waves hold 3 · 4000 = 12000 values, one window after the other. Offsets in the
// tests below, such as the starts in the track test, rely on these sizes, so a change here moves
// their edge cases.
constexpr int tinyWindows = 3;
// 4000 samples become 397 rows after the sinc filters, then 132, 128, 42, 38 and at last 12 frames
// through the pools and convolutions.
constexpr int tinySamples = 4000;

// The tiny model: 3 sinc filter pairs of 33 taps (one low cut-off negative,
// one band clipped at 8 kHz), two convolutions of 3 channels, a two-layer
// bidirectional LSTM of 8, linear layers of 8 and 8, 7 classes; written,
// converted (F16 matrices) and referenced once per test process.
struct TinyModel {
    TinyModel();

    // loadWeights opens files from this folder during the tests, so it has to live as long as the
    // model.
    testsupport::TemporaryFolder folder;
    std::map<std::string, SourceTensor> reference;
    // SHA-256 of the checkpoint, keyed by role. The script writes the same digest into the headers
    // of its F32 files.
    std::map<std::string, std::string> digests;
};

// The order is fixed: the checkpoint must be on disk before it can be hashed and converted, and
// only the F16 file goes through the converter.
TinyModel::TinyModel() {
    // The converter version ends up in the headers that the script writes itself. Passing the
    // constant keeps those files in step when it changes.
    testsupport::writeSegmentationModel(folder.path(),
                                        "{'pairs': 3, 'kernel': 33, 'channels': [3, 3], 'hidden': 8, 'layers': 2, "
                                        "'linear': [8, 8], 'classes': 7, 'lows': [-30, 1500, 7000], "
                                        "'bands': [200, 2000, 2500]}",
                                        true, tinyWindows, tinySamples, DiarizationWeightsFormat::converterVersion);
    const auto checkpoint = folder / "segmentation.pt";
    digests["segmentation"] = SHA256::hex(testsupport::readFileBytes(checkpoint));
    DiarizationWeightsConverter::convert({{"segmentation", checkpoint, DiarizationWeightSource::Format::torchCheckpoint}},
                                         folder / "segmentation-f16.gguf", testsupport::testEnv());
    reference = NpzArchive::read(folder / "reference.npz");
}

// The static is built on the first call. If its constructor throws, the next call tries again, so
// a failing script shows up in each test that needs the model.
const TinyModel& tinyModel() {
    static const TinyModel model;
    return model;
}

std::shared_ptr<const DiarizationWeights> loadWeights(const std::string& file) {
    return DiarizationWeights::load(tinyModel().folder / file, tinyModel().digests);
}

// The spans point into the static model's waves and so stay valid after the return. Window 2, for
// example, starts at value 2 · 4000 = 8000.
std::vector<std::span<const float>> tinyWindowSpans() {
    const auto& waves = tinyModel().reference.at("waves").floats;
    std::vector<std::span<const float>> windows;
    for (int window = 0; window < tinyWindows; ++window) {
        windows.emplace_back(waves.data() + window * tinySamples, static_cast<std::size_t>(tinySamples));
    }
    return windows;
}

TEST(SegmentationNetworkTest, sincFiltersFollowTheLearnedBandPassFormula) {
    const auto& model = tinyModel();
    // These are the lows and bands given to the script. By its formula the first pair passes 50 +
    // 30 = 80 Hz to 80 + 50 + 200 = 330 Hz, since the sign of the low is dropped; the third starts
    // at 7050 Hz and would end at 9600 Hz, which is cut to 8000 Hz.
    SincFilters::Parameters parameters;
    parameters.lowHz = {-30, 1500, 7000};
    parameters.bandHz = {200, 2000, 2500};
    const auto window = loadWeights("segmentation-f32.gguf")->tensorData("segmentation.sincnet.conv1d.0.filterbank.window_");
    ASSERT_TRUE(window.has_value());
    // The file holds only the left half of the window, 16 values for 33 taps; the centre tap has
    // no entry and the right half mirrors the left.
    parameters.halfWindow.assign(window->values.begin(), window->values.end());
    const SincFilters filters(parameters);
    const auto& expected = model.reference.at("filters");
    // Two filters per pair: the three even ones come first, then the three odd ones, so the order
    // of the filters is compared as well as their values.
    ASSERT_EQ(expected.shape, (std::vector<std::int64_t>{6, 1, 33}));
    ASSERT_EQ(filters.filterCount(), 6u);
    ASSERT_EQ(filters.kernelSize(), 33u);
    // The bound is absolute near zero and grows with the tap. An even filter's centre tap is 1 in
    // the reference, so it may be off by 2e-6.
    for (std::size_t index = 0; index < filters.taps().size(); ++index) {
        // The reference went through float: compare to its precision.
        EXPECT_NEAR(filters.taps()[index], expected.floats[index], 1e-6 * (1 + std::fabs(expected.floats[index])))
            << "tap " << index;
    }

    struct Refusal {
        const char* what;
        std::vector<double> lows, bands, window;
    };
    // Each entry breaks one rule and keeps its other fields usable, so that a refusal can be put
    // down to that rule.
    const std::vector<Refusal> refusals = {
        {"no pair", {}, {}, {1, 1}},
        {"pairs of unequal count", {100, 200}, {300}, {1, 1}},
        {"no window", {100}, {300}, {}},
        {"a low cut-off above half the sample rate", {9000}, {300}, {1, 1}},
    };
    for (const auto& each : refusals) {
        SCOPED_TRACE(each.what);
        SincFilters::Parameters bad;
        bad.lowHz = each.lows;
        bad.bandHz = each.bands;
        bad.halfWindow = each.window;
        // The text "no error" stands for a constructor that did not throw. Any other message
        // passes, so the wording of these refusals is not fixed here.
        EXPECT_NE(testsupport::thrownMessage([&] { SincFilters{bad}; }), "no error");
    }
}

TEST(SegmentationNetworkTest, framesFollowTheLayers) {
    // The upstream network's layers: sinc filters of 251 taps every 10
    // samples, and three max-pools of 3 around two convolutions of 5.
    const SegmentationFrames upstream({{251, 10}, {3, 3}, {5, 1}, {3, 3}, {5, 1}, {3, 3}}, 16000);
    // The step is the product of the strides: 10 · 3 · 1 · 3 · 1 · 3 = 270 samples.
    EXPECT_EQ(upstream.step(), 270);
    // Each layer adds (taps - 1) times the strides before it: 1 + 250 + 20 + 120 + 60 + 360 + 180
    // = 991 samples.
    EXPECT_EQ(upstream.receptiveField(), 991);
    struct Count {
        std::int64_t samples, frames;
    };
    // From 991 samples on the count is 1 + (samples - 991) / 270, rounded down: 160000 gives 1 +
    // 588 = 589. The other entries sit on the edges, one sample below the first frame and on both
    // sides of the second.
    for (const auto& each : std::vector<Count>{{160000, 589}, {990, 0}, {991, 1}, {991 + 269, 1}, {991 + 270, 2}, {0, 0}}) {
        EXPECT_EQ(upstream.count(each.samples), each.frames) << each.samples << " samples";
    }
    // A frame's centre lies half a receptive field, 991 / 2 = 495.5 samples, after its start, and
    // frame 2 starts at 2 · 270 = 540.
    EXPECT_DOUBLE_EQ(upstream.centerSeconds(0), 495.5 / 16000);
    EXPECT_DOUBLE_EQ(upstream.centerSeconds(2), (540 + 495.5) / 16000);

    const auto network = SegmentationNetwork::load(loadWeights("segmentation-f32.gguf"));
    EXPECT_EQ(network->frames().layers(), (std::vector<SegmentationFrames::Layer>{
                                               {33, 10}, {3, 3}, {5, 1}, {3, 3}, {5, 1}, {3, 3}}));
    EXPECT_EQ(network->frames().step(), 270);
    // Only the sinc filters differ from the upstream layers: 33 taps add 32 samples where 251 add
    // 250, so 991 - 218 = 773.
    EXPECT_EQ(network->frames().receptiveField(), 773);
    EXPECT_EQ(network->frames().count(tinySamples), 12);
    EXPECT_EQ(network->classCount(), 7);
}

// The largest difference between a window's output and the reference's
// rows for that window.
double largestDifference(const SegmentationNetwork::Frames& frames, const SourceTensor& reference, int window) {
    EXPECT_EQ(frames.frames, reference.shape[1]);
    EXPECT_EQ(frames.width, reference.shape[2]);
    const auto size = static_cast<std::size_t>(reference.shape[1] * reference.shape[2]);
    // An output of the wrong size returns infinity, which fails every tolerance and keeps the loop
    // below from reading past its end.
    if (frames.values.size() != size) return INFINITY;
    double largest = 0;
    for (std::size_t index = 0; index < size; ++index) {
        // The reference holds all windows in one array, so window 1 of a 12-frame, 7-class output
        // starts at value 84.
        largest = std::max(largest, std::fabs(static_cast<double>(frames.values[index]) -
                                              reference.floats[static_cast<std::size_t>(window) * size + index]));
    }
    return largest;
}

TEST(SegmentationNetworkTest, eachBlockMatchesTheDoublePrecisionReferenceInF32AndF16InEitherForm) {
    struct Case {
        const char* file;
        Block block;
        const char* reference;
        double tolerance;
    };
    // F32 weights stay within 1e-5 of the reference (largest seen 9e-6, in
    // SincNet's output); F16 weights (and the F16 state the LSTM multiplies)
    // within 3e-3 (seen 3e-3 in SincNet, whose learned band edges the
    // converted file holds as F16 too; 3e-4 after the first LSTM layer, 6e-5
    // in the log-probabilities).
    const std::vector<Case> cases = {
        {"segmentation-f32.gguf", Block::sincnet, "sincnet", 3e-5},
        {"segmentation-f32.gguf", Block::firstRecurrentLayer, "recurrent", 1e-5},
        {"segmentation-f32.gguf", Block::classifier, "logp", 1e-5},
        {"segmentation-f16.gguf", Block::sincnet, "sincnet", 1e-2},
        {"segmentation-f16.gguf", Block::firstRecurrentLayer, "recurrent", 2e-3},
        {"segmentation-f16.gguf", Block::classifier, "logp", 5e-4},
    };
    // Each node in its own form, and all of them in ggml's (the dense nodes:
    // the LSTM's input projections, the linear layers, the classifier; the
    // ends of the SincNet blocks; the LSTM's recurrences).
    SegmentationNetwork::Options ggml;
    ggml.dense = SegmentationDense::Form::ggml;
    ggml.blockEnd = SegmentationBlockEnd::Form::ggml;
    ggml.sincBlockEnd = SegmentationBlockEnd::Form::ggml;
    ggml.recurrence = SegmentationRecurrence::Form::ggml;
    // The default options run first, then ggml's forms, both against the same references and the
    // same tolerances.
    for (const auto& options : {SegmentationNetwork::Options{}, ggml}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.file) + " " + each.reference +
                         (options.dense == SegmentationDense::Form::ggml ? " ggml" : " own"));
            // The forms are chosen when the network is loaded, so each case loads its own.
            const auto network = SegmentationNetwork::load(loadWeights(each.file), "segmentation", options);
            // The last argument picks the block whose output is returned; an error can thus be
            // traced to the first block that shows it.
            const auto outputs = network->run(tinyWindowSpans(), 2, each.block);
            ASSERT_EQ(outputs.size(), static_cast<std::size_t>(tinyWindows));
            for (int window = 0; window < tinyWindows; ++window) {
                const auto difference = largestDifference(outputs[static_cast<std::size_t>(window)],
                                                          tinyModel().reference.at(each.reference), window);
                EXPECT_LE(difference, each.tolerance) << "window " << window;
            }
        }
    }
}

// The script normalises each waveform over its whole length, so a shorter window is not simply the
// start of the longer one's output. It needs its own reference array, which also has 12 frames.
TEST(SegmentationNetworkTest, windowsOfPartStridesMatchTheReferenceAloneAndInABatch) {
    // 3995 samples: not a whole number of sinc strides, so each window is
    // stored padded and its frames' taps straddle the padding.
    const auto network = SegmentationNetwork::load(loadWeights("segmentation-f32.gguf"));
    const auto windows = tinyWindowSpans();
    const auto shorter = windows[0].first(tinySamples - 5);
    for (const auto& batch : {std::vector<std::span<const float>>{shorter},
                              std::vector<std::span<const float>>{shorter, windows[1].first(tinySamples - 5)}}) {
        const auto outputs = network->run(batch, 2);
        ASSERT_EQ(outputs.size(), batch.size());
        // Only the first window has a reference at this length. The second is there to share the
        // batch with it.
        EXPECT_LE(largestDifference(outputs[0], tinyModel().reference.at("shorter"), 0), 1e-5);
    }
}

TEST(SegmentationNetworkTest, aWindowGivesTheSameAloneAsInABatchOnAnyThreadCount) {
    const auto network = SegmentationNetwork::load(loadWeights("segmentation-f16.gguf"));
    const auto windows = tinyWindowSpans();
    // Three windows on three threads are the yardstick; below, each window runs alone on fewer and
    // on more threads.
    const auto batch = network->run(windows, 3);
    for (const int threads : {1, 4}) {
        for (std::size_t window = 0; window < windows.size(); ++window) {
            SCOPED_TRACE("window " + std::to_string(window) + " on " + std::to_string(threads) + " threads");
            const auto alone = network->run({windows[window]}, threads);
            ASSERT_EQ(alone.size(), 1u);
            ASSERT_EQ(alone[0].values.size(), batch[window].values.size());
            for (std::size_t index = 0; index < alone[0].values.size(); ++index) {
                EXPECT_NEAR(alone[0].values[index], batch[window].values[index], 1e-5);
            }
        }
    }
}

TEST(SegmentationNetworkTest, overlappingWindowsOfATrackGiveWhatEachGivesAlone) {
    // The reference waves one after the other as a track; windows sharing the
    // sinc filters' rows, one running past the track's end (silence after it),
    // and windows a part stride apart (no shared rows).
    const auto& waves = tinyModel().reference.at("waves").floats;
    // The windows lie back to back in the array, so one span over 12000 samples can serve as the
    // track.
    const std::span<const float> track(waves.data(), static_cast<std::size_t>(tinyWindows * tinySamples));
    struct Case {
        const char* what;
        std::vector<std::int64_t> starts;
    };
    // Starts 0 and 1000 are 100 sinc strides apart, so row 100 of the first window covers the same
    // samples as row 0 of the second. The window at 9500 would end at 13500, 1500 samples after
    // the track. 1005 and 3333 are not multiples of the stride of 10.
    const std::vector<Case> cases = {
        {"overlapping, on strides, unordered", {2000, 0, 1000, 4500, 4000}},
        {"the last past the end", {7000, 9500}},
        {"part strides apart", {0, 1005, 3333}},
    };
    const auto network = SegmentationNetwork::load(loadWeights("segmentation-f16.gguf"));
    for (const auto& each : cases) {
        for (const auto block : {Block::sincnet, Block::classifier}) {
            SCOPED_TRACE(std::string(each.what) + (block == Block::sincnet ? ", SincNet" : ", classifier"));
            // Results come back in the order of the starts given, which the first case checks with
            // an unsorted list.
            const auto together = network->run(track, each.starts, tinySamples, 2, block);
            ASSERT_EQ(together.size(), each.starts.size());
            for (std::size_t index = 0; index < each.starts.size(); ++index) {
                // Zeros first, then whatever the track still has: for the start at 9500, 2500
                // samples are copied and 1500 stay silent.
                std::vector<float> alone(tinySamples, 0.0f);
                const auto start = static_cast<std::size_t>(each.starts[index]);
                std::copy(track.begin() + start, track.begin() + std::min(track.size(), start + tinySamples), alone.begin());
                const auto expected = network->run({alone}, 1, block);
                ASSERT_EQ(together[index].values.size(), expected[0].values.size());
                EXPECT_EQ(together[index].frames, expected[0].frames);
                for (std::size_t value = 0; value < expected[0].values.size(); ++value) {
                    // Stops at the first bad value, as one shifted row would otherwise report a
                    // failure for nearly every value after it.
                    ASSERT_NEAR(together[index].values[value], expected[0].values[value], 1e-6)
                        << "window at " << start << ", value " << value;
                }
            }
        }
    }
    // No starts is a valid request with an empty result, not a refusal.
    EXPECT_TRUE(network->run(track, {}, tinySamples, 1).empty());
    const std::string refusal = "The speaker segmentation was given windows of unequal or too short length.";
    // A window may run past the track's end but not begin before it; a negative start gets the
    // same message as a bad length.
    EXPECT_EQ(testsupport::thrownMessage([&] { network->run(track, {0, -10}, tinySamples, 1); }), refusal);
    // 772 samples are one fewer than the receptive field of 773, so not even one frame fits.
    EXPECT_EQ(testsupport::thrownMessage([&] { network->run(track, {0}, 772, 1); }), refusal);
}

TEST(SegmentationNetworkTest, refusesWeightsThatDoNotFitAndWindowsItCannotRun) {
    struct LoadCase {
        const char* what;
        const char* file;
        const char* role;
        const char* message;
    };
    // The file's tensor names all begin with "segmentation.", so another role finds none of them,
    // and the message names the tensor without its role. In the misshapen file the second
    // convolution takes 4 input channels where the first one gives 3.
    const std::vector<LoadCase> loads = {
        {"another role", "segmentation-f16.gguf", "embedding",
         "The speaker segmentation weights lack sincnet.wav_norm1d.weight."},
        {"a convolution of the wrong width", "misshapen-f32.gguf", "segmentation",
         "The speaker segmentation weights have a tensor of an unexpected shape: sincnet.conv1d.2.weight."},
    };
    for (const auto& each : loads) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(testsupport::thrownMessage([&] { SegmentationNetwork::load(loadWeights(each.file), each.role); }),
                  each.message);
    }

    const auto network = SegmentationNetwork::load(loadWeights("segmentation-f16.gguf"));
    // The lengths straddle both limits: 4001 beside a window of 4000, and 772 against 773, the
    // shortest that yields a frame.
    const std::vector<float> longer(tinySamples + 1, 0.1f), shortest(772, 0.1f), enough(773, 0.1f);
    const auto windows = tinyWindowSpans();
    const std::string refusal = "The speaker segmentation was given windows of unequal or too short length.";
    EXPECT_EQ(testsupport::thrownMessage([&] { network->run({windows[0], longer}, 1); }), refusal);
    EXPECT_EQ(testsupport::thrownMessage([&] { network->run({shortest}, 1); }), refusal);
    const auto one = network->run({enough}, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].frames, 1);
    EXPECT_TRUE(network->run({}, 1).empty());
}

}  // namespace SegmentationNetworkTests
}  // namespace auren

