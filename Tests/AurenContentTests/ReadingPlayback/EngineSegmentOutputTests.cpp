/*
 * Checks the segment output by rendering offline: buffers of one constant sample value are queued,
 * `renderOffline` pulls the sound, and the values heard show which buffer was playing at which
 * frame. Two things are followed besides the samples: `playedFrames`, which moves as frames are
 * rendered, and the completion reports, which are posted to a `ManualExecutor` and run when the
 * test pumps it. A test therefore renders first and calls `runUntilIdle` before it expects a name
 * in `played`.
 */
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"

namespace auren {
namespace EngineSegmentOutputTests {

// A mono or multi-channel buffer whose every sample is `value`.
std::shared_ptr<const PCMBuffer> filled(std::int64_t frames, float value, double rate = 24000, int channels = 1) {
    auto buffer = PCMBuffer::make(*AudioFormat::standard(rate, channels), frames);
    buffer->setFrameLength(frames);
    for (int channel = 0; channel < channels; ++channel) {
        for (auto& sample : buffer->floatPlane(channel)) sample = value;
    }
    return std::make_shared<const PCMBuffer>(std::move(*buffer));
}

// Renders `frames` frames in the largest calls the output allows.
std::vector<float> renderMono(EngineSegmentOutput& output, std::int64_t frames) {
    std::vector<float> samples;
    // A call may give fewer frames than asked, so the count falls by what came back. The loop
    // relies on silence being returned as frames too, or it would not end on an empty queue.
    while (frames > 0) {
        const PCMBuffer rendered = output.renderOffline(frames);
        const auto plane = rendered.floatPlane(0);
        samples.insert(samples.end(), plane.begin(), plane.begin() + rendered.frameLength());
        frames -= rendered.frameLength();
    }
    return samples;
}

// `main` stands before `output` because members are initialised in order of declaration and
// `output` is built from it. The reports capture `this`, so a rig must not be moved while one can
// still run.
struct Rig {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<EngineSegmentOutput> output = EngineSegmentOutput::make({main, true});
    std::vector<std::string> played;

    void schedule(std::int64_t frames, float value, const std::string& name) {
        output->schedule(filled(frames, value), [this, name] { played.push_back(name); });
    }
};

TEST(EngineSegmentOutput, PlayBeforeAnyBufferDoesNothing) {
    Rig rig;
    EXPECT_NO_THROW(rig.output->play());
    EXPECT_FALSE(rig.output->isRunning());
    EXPECT_EQ(rig.output->playedFrames(), 0);
    // With no buffer scheduled yet, rendering is an error and not silence.
    EXPECT_THROW(rig.output->renderOffline(16), AurenError);
}

TEST(EngineSegmentOutput, BuffersPlayBackToBackAndEachIsReportedOnceOnTheMainExecutor) {
    Rig rig;
    rig.schedule(5000, 0.25F, "first");
    rig.schedule(3000, 0.5F, "second");
    rig.output->play();

    const auto samples = renderMono(*rig.output, 9000);
    ASSERT_EQ(samples.size(), 9000U);
    EXPECT_EQ(samples[0], 0.25F);
    EXPECT_EQ(samples[4999], 0.25F);
    EXPECT_EQ(samples[5000], 0.5F);  // no frame between the two
    EXPECT_EQ(samples[7999], 0.5F);
    EXPECT_EQ(samples[8000], 0.0F);  // silence once the queue is empty
    EXPECT_TRUE(rig.played.empty());  // reports wait for the main executor
    rig.main->runUntilIdle();
    EXPECT_EQ(rig.played, (std::vector<std::string>{"first", "second"}));
    // Silence rendered while playing counts too: 5000 + 3000 queued frames and 1000 silent ones.
    EXPECT_EQ(rig.output->playedFrames(), 9000);
    // Rendering on with an empty queue must not report a buffer a second time.
    renderMono(*rig.output, 4096);
    rig.main->runUntilIdle();
    EXPECT_EQ(rig.played.size(), 2U);
}

TEST(EngineSegmentOutput, ABufferOfAnotherFormatIsRefusedAndTheFirstFormatStays) {
    struct Case {
        std::string name;
        double rate;
        int channels;
    };
    const std::vector<Case> cases{{"another rate", 16000, 1}, {"another channel count", 24000, 2}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Rig rig;
        // This buffer sets the format, 24 kHz mono, that the next one is held against.
        rig.schedule(100, 0.25F, "first");
        try {
            rig.output->schedule(filled(100, 0.5F, testCase.rate, testCase.channels), [] {});
            ADD_FAILURE() << "a buffer of another format was scheduled";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::io);
            EXPECT_STREQ(error.what(), "The reading's parts do not share one audio format.");
        }
        EXPECT_EQ(rig.output->format(), AudioFormat::standard(24000, 1));
        rig.output->play();
        const auto samples = renderMono(*rig.output, 200);
        EXPECT_EQ(samples[99], 0.25F);
        EXPECT_EQ(samples[100], 0.0F);  // the refused buffer was not queued
    }
}

TEST(EngineSegmentOutput, AReportOnItsWayWhenTheOutputStopsIsDroppedAndTheCountStartsAgain) {
    Rig rig;
    rig.schedule(1000, 0.25F, "before stop");
    rig.output->play();
    renderMono(*rig.output, 1500);  // its report is posted, not yet run
    rig.output->stop();
    rig.main->runUntilIdle();
    EXPECT_TRUE(rig.played.empty());
    EXPECT_EQ(rig.output->playedFrames(), 0);

    rig.schedule(600, 0.5F, "after stop");
    rig.output->play();
    const auto samples = renderMono(*rig.output, 600);
    EXPECT_EQ(samples[0], 0.5F);  // the flushed buffer does not come back
    rig.main->runUntilIdle();
    EXPECT_EQ(rig.played, (std::vector<std::string>{"after stop"}));
    // Counted from the stop: 600, not 1500 + 600.
    EXPECT_EQ(rig.output->playedFrames(), 600);
}

TEST(EngineSegmentOutput, PausedItKeepsItsCountAndPlaysOnFromWhereItStood) {
    Rig rig;
    rig.schedule(3000, 0.25F, "only");
    rig.output->play();
    renderMono(*rig.output, 1000);
    rig.output->pause();
    EXPECT_EQ(rig.output->playedFrames(), 1000);
    // A paused output still renders, but its silent frames neither count nor use up the buffer.
    const auto quiet = renderMono(*rig.output, 500);
    EXPECT_EQ(quiet[0], 0.0F);
    EXPECT_EQ(rig.output->playedFrames(), 1000);

    rig.output->play();
    const auto rest = renderMono(*rig.output, 2000);
    // Frame 2999 of the buffer, its last. Had the 500 quiet frames used it up, 1500 would be left
    // and this sample would be silent.
    EXPECT_EQ(rest[1999], 0.25F);
    rig.main->runUntilIdle();
    EXPECT_EQ(rig.played, (std::vector<std::string>{"only"}));
    EXPECT_EQ(rig.output->playedFrames(), 3000);
}

}  // namespace EngineSegmentOutputTests
}  // namespace auren
