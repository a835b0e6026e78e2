// PulseMicrophoneEngine against a private sound server.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "AurenAudio/Capture/PulseMicrophoneEngine.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace PulseMicrophoneEngineTests {

using testsupport::PrivatePulseServer;

// What the tap received, from the engine's threads.
struct TapLog {
    std::mutex mutex;
    std::vector<std::size_t> bufferFrames;  // frames of each buffer, in order
    std::vector<std::int64_t> sampleTimes;  // first frame's stream position of each buffer
};

std::size_t framesIn(TapLog& log) {
    std::lock_guard lock(log.mutex);
    std::size_t frames = 0;
    for (const auto count : log.bufferFrames) frames += count;
    return frames;
}

// The server sends the samples of a record stream a buffer at a time, so when
// the tap is removed up to a buffer's worth captured before then is still on
// its way, and the stream may hold a partly filled buffer. Both must reach the
// tap: the audio up to the stop belongs to the recording.
TEST(PulseMicrophoneEngine, removingTheTapHandsItTheSamplesStillOnTheirWay) {
    PrivatePulseServer server;
    PulseMicrophoneEngine engine;
    const MicrophoneFormat format = engine.inputFormat();
    ASSERT_EQ(format.sampleRate, 48000);
    const auto bufferFrames = static_cast<std::uint32_t>(std::ceil(format.sampleRate * 0.1));
    auto log = std::make_shared<TapLog>();
    engine.installTap(format, bufferFrames, [log, channels = format.channels](MicrophoneTapBuffer buffer) {
        std::lock_guard lock(log->mutex);
        log->bufferFrames.push_back(buffer.samples.size() / static_cast<std::size_t>(channels));
        log->sampleTimes.push_back(buffer.time.sampleTime.value_or(-1));
    });
    engine.start();
    // Samples flow once a few buffers have come.
    ASSERT_TRUE(testsupport::waitUntil([&] { return framesIn(*log) >= 3 * bufferFrames; })) << "no audio arrived";
    const std::size_t beforeRemoval = framesIn(*log);
    engine.removeTap();
    const std::size_t afterRemoval = framesIn(*log);
    engine.stop();

    EXPECT_GE(afterRemoval - beforeRemoval, bufferFrames);
    EXPECT_EQ(framesIn(*log), afterRemoval) << "the tap was called after its removal";
    // The buffers follow each other in the stream without a gap.
    std::lock_guard lock(log->mutex);
    std::int64_t position = log->sampleTimes.front();
    for (std::size_t i = 0; i < log->bufferFrames.size(); ++i) {
        EXPECT_EQ(log->sampleTimes[i], position) << i;
        position += static_cast<std::int64_t>(log->bufferFrames[i]);
    }
}

}  // namespace PulseMicrophoneEngineTests
}  // namespace auren
