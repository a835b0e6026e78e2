/*
 * Checks how a track is cut into windows, which of them count as heard, and what the network then
 * makes of them. The plan test works on sample counts alone, without a model. The other two share
 * one small network, built on first use through tinyNetwork, and feed it the tones of tinyTrack.
 * Segmenting in batches is compared with running each heard window by itself; the last test covers
 * stopping and settings that do not fit the network.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenDiarization/Engine/TrackSegmentation.hpp"
#include "Support/ThrownMessage.hpp"

#include "AurenCore/Base/SHA256.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsConverter.hpp"
#include "AurenDiarization/Engine/DiarizationWeightsFormat.hpp"
#include "Engine/EngineTestSupport.hpp"
#include "Engine/SegmentationTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TrackSegmentationTests {

using Range = TrackSegmentation::SpeechRange;
using Starts = std::vector<std::int64_t>;

// At 16 kHz a 10 s window is 160000 samples, and a step ratio of 0.2 puts the starts 32000 apart.
// In 496000 samples the whole window at 320000 ends at 480000, so samples are left over and one
// more window starts at 352000, reaching 16000 past the end.
TEST(TrackSegmentationTest, plansWindowsEveryStepAndKeepsThoseThatOverlapSpeech) {
    struct Case {
        const char* what;
        std::int64_t samples;
        double windowSeconds, stepRatio;
        // Ranges are half-open: a window is kept when it starts before a range's end and ends
        // after its start. Speech from 100000 to 120000 keeps the window at 96000 and drops the
        // one at 128000; speech from 0 to 32000 drops the window at 32000.
        std::vector<Range> speech;
        Starts starts;
    };
    const Starts everyTwoSeconds = {0, 32000, 64000, 96000, 128000, 160000, 192000, 224000, 256000, 288000, 320000};
    Starts withLast = everyTwoSeconds;
    withLast.push_back(352000);
    const std::vector<Case> cases = {
        {"30 s of speech: whole windows only", 480000, 10, 0.2, {{0, 480000}}, everyTwoSeconds},
        {"31 s: a last padded window a step on", 496000, 10, 0.2, {{0, 496000}}, withLast},
        {"a track shorter than a window", 64000, 10, 0.2, {{0, 64000}}, {0}},
        {"speech in the middle", 480000, 10, 0.2, {{100000, 120000}}, {0, 32000, 64000, 96000}},
        {"speech only where the last window reaches", 496000, 10, 0.2, {{490000, 496000}}, {352000}},
        {"speech ending where a window starts", 480000, 10, 0.2, {{0, 32000}}, {0}},
        {"no speech", 480000, 10, 0.2, {}, {}},
        {"an empty range", 480000, 10, 0.2, {{50000, 50000}}, {}},
        {"windows end to end", 480000, 10, 1, {{0, 480000}}, {0, 160000, 320000}},
        {"an empty track", 0, 10, 0.2, {{0, 10}}, {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        TrackSegmentation::Options options;
        options.windowSeconds = each.windowSeconds;
        options.stepRatio = each.stepRatio;
        const auto plan = TrackSegmentation::plan(each.samples, 16000, options, each.speech);
        EXPECT_EQ(plan.windowSamples, std::llround(each.windowSeconds * 16000));
        EXPECT_EQ(plan.starts, each.starts);
    }
    // A ratio of 1 is accepted above, while 1.5 would leave gaps between windows and is refused.
    // 1e12 s is 1.6e16 samples, which still fits 64 bits, so that row needs an upper limit and not
    // just an overflow check.
    for (const auto& [seconds, ratio] : std::vector<std::pair<double, double>>{
             {0, 0.2}, {-1, 0.2}, {NAN, 0.2}, {1e12, 0.2}, {10, 0}, {10, 1.5}, {10, NAN}}) {
        TrackSegmentation::Options options;
        options.windowSeconds = seconds;
        options.stepRatio = ratio;
        EXPECT_EQ(testsupport::thrownMessage([&] { TrackSegmentation::plan(480000, 16000, options, {{0, 1}}); }),
                  "The speaker segmentation's window settings are out of range.")
            << seconds << " s, ratio " << ratio;
    }
}

// The tiny segmentation model (F16 matrices), written and converted once.
struct TinySegmentation {
    TinySegmentation();

    testsupport::TemporaryFolder folder;
    std::unique_ptr<SegmentationNetwork> network;
};

TinySegmentation::TinySegmentation() {
    // Three speakers with at most two at once give 1 silent class, 3 single ones and 3 pairs,
    // which is the 7 in 'classes'. PowersetDecoding(3, 2) in the tests below has to agree with it.
    testsupport::writeSegmentationModel(folder.path(),
                                        "{'pairs': 3, 'kernel': 33, 'channels': [3, 3], 'hidden': 8, 'layers': 2, "
                                        "'linear': [8, 8], 'classes': 7, 'gain': 5}",
                                        false, 0, 0, DiarizationWeightsFormat::converterVersion);
    const auto checkpoint = folder / "segmentation.pt";
    DiarizationWeightsConverter::convert({{"segmentation", checkpoint, DiarizationWeightSource::Format::torchCheckpoint}},
                                         folder / "segmentation.gguf", testsupport::testEnv());
    // The expected hash is computed from the checkpoint just written, not stored as a constant, so
    // it follows whatever bytes the writer gives.
    network = SegmentationNetwork::load(DiarizationWeights::load(
        folder / "segmentation.gguf", {{"segmentation", SHA256::hex(testsupport::readFileBytes(checkpoint))}}));
}

const SegmentationNetwork& tinyNetwork() {
    // A local static is built on the first call and kept to the end of the program, so the
    // conversion is paid for once. If the constructor throws, the next call tries again.
    static const TinySegmentation model;
    return *model.network;
}

// Stretches of 0.15 s in turn: a low tone, a high tone, both, near silence.
std::vector<float> tinyTrack(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        const double t = static_cast<double>(index) / 16000;
        // 2400 samples are 0.15 s, so the pattern repeats every 9600. Windows at 0, 32000 and
        // 40000 start 0, 3200 and 1600 samples into it and so hear different sequences.
        const auto stretch = (index / 2400) % 4;
        const double low = stretch == 0 || stretch == 2 ? 0.4 * std::sin(2 * M_PI * 190 * t) : 0;
        const double high = stretch == 1 || stretch == 2 ? 0.3 * std::sin(2 * M_PI * 2300 * t) : 0;
        samples[index] = static_cast<float>(low + high + 0.001 * std::sin(2 * M_PI * 5000 * t));
    }
    return samples;
}

TEST(TrackSegmentationTest, runsTheHeardWindowsInBatchesAsEachWouldRunAlone) {
    const PowersetDecoding decoding(3, 2);
    const auto track = tinyTrack(52800);  // 3.3 s: whole 1 s windows every 0.5 s up to 2 s, then one padded at 2.5 s
    // Of the six starts 0, 8000 and so on to 40000, the first range touches only the window at 0.
    // The second begins at 44000, after the window at 24000 has ended, and overlaps those at 32000
    // and 40000.
    const std::vector<Range> speech = {{0, 4000}, {44000, 50000}};
    TrackSegmentation::Options options;
    options.windowSeconds = 1;
    options.stepRatio = 0.5;
    options.threads = 1;
    // The three heard windows go as 1 + 1 + 1, as 2 + 1 and as one batch of 3, so batches that are
    // not full are run as well.
    for (const std::size_t batch : {1u, 2u, 8u}) {
        SCOPED_TRACE("batches of " + std::to_string(batch));
        options.batchWindows = batch;
        const auto windows = TrackSegmentation::segment(tinyNetwork(), decoding, track, speech, options);
        ASSERT_EQ(windows.size(), 3u);
        const Starts expected = {0, 32000, 40000};
        for (std::size_t index = 0; index < windows.size(); ++index) {
            EXPECT_EQ(windows[index].start, expected[index]);
            // Zeros from the start, so the copy below leaves the padding in place: the window at
            // 40000 gets 52800 - 40000 = 12800 samples and keeps 3200 zeros.
            std::vector<float> alone(16000, 0.0f);
            const auto available = std::min<std::size_t>(16000, track.size() - expected[index]);
            std::copy_n(track.begin() + expected[index], available, alone.begin());
            const auto reference = decoding.hard(tinyNetwork().run({alone}, 1)[0]);
            EXPECT_EQ(windows[index].activity.frames, tinyNetwork().frames().count(16000));
            EXPECT_EQ(windows[index].activity.width, 3);
            EXPECT_EQ(windows[index].activity.values, reference.values) << "window at " << expected[index];
        }
        // The windows hear different things, so a window's place in its batch shows.
        EXPECT_NE(windows[0].activity.values, windows[1].activity.values);
        EXPECT_NE(windows[1].activity.values, windows[2].activity.values);
    }
}

TEST(TrackSegmentationTest, stopsBeforeABatchWhenAskedAndRefusesWhatTheNetworkCannotRun) {
    const auto track = tinyTrack(32000);
    TrackSegmentation::Options options;
    options.windowSeconds = 1;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(TrackSegmentation::segment(tinyNetwork(), PowersetDecoding(3, 2), track, {{0, 32000}}, options,
                                            stop.get_token()),
                 CancellationError);
    // Nothing heard: no batch at all, so nothing to stop.
    EXPECT_TRUE(TrackSegmentation::segment(tinyNetwork(), PowersetDecoding(3, 2), track, {}, options, stop.get_token())
                    .empty());

    EXPECT_EQ(testsupport::thrownMessage([&] {
                  // PowersetDecoding(2, 2) has 1 + 2 + 1 = 4 classes against the network's 7.
                  TrackSegmentation::segment(tinyNetwork(), PowersetDecoding(2, 2), track, {{0, 32000}}, options);
              }),
              "The speaker segmentation's classes do not match its network.");
    options.windowSeconds = 0.04;  // 640 samples: the network sees 773
    // The expected sentence is about the network and not the one plan gives for settings out of
    // range: 0.04 s is a valid window in itself, just too short for this model.
    EXPECT_EQ(testsupport::thrownMessage([&] {
                  TrackSegmentation::segment(tinyNetwork(), PowersetDecoding(3, 2), track, {{0, 32000}}, options);
              }),
              "The speaker segmentation's windows are shorter than the network can see.");
}

}  // namespace TrackSegmentationTests
}  // namespace auren
