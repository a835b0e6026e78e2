#include "AurenAudio/Capture/CaptureReceiver.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace CaptureReceiverTests {

PCMFrame frameAt(double start) { return PCMFrame(std::vector<float>(480, 0.5F), 48000, 1, start); }

std::vector<CapturedAudio> drain(CapturedAudioStream& stream) {
    std::vector<CapturedAudio> frames;
    while (stream.queued() > 0) frames.push_back(*stream.next());
    return frames;
}

TEST(CaptureReceiver, dropAndCountLosesTheNewestFrameAndFlagsTheTracksNextQueuedFrame) {
    auto stream = std::make_shared<CapturedAudioStream>(2);
    CaptureReceiver receiver(0, stream, CaptureOverflow::dropAndCount);
    receiver.emit("mic", frameAt(0.0));
    receiver.emit("mic", frameAt(0.01));
    receiver.emit("mic", frameAt(0.02));  // full: dropped
    EXPECT_EQ(receiver.droppedBuffers(), 1);
    EXPECT_EQ(receiver.droppedBuffers("mic"), 1);
    EXPECT_EQ(receiver.droppedBuffers("system"), 0);

    auto first = drain(*stream);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].frame.startTime(), 0.01);
    EXPECT_FALSE(first[0].followsDrop);
    EXPECT_FALSE(first[1].followsDrop);

    // Another track with nothing dropped is not flagged meanwhile.
    receiver.emit("system", frameAt(0.03));
    receiver.emit("mic", frameAt(0.04));
    receiver.emit("mic", frameAt(0.05));  // full again: dropped
    receiver.emit("system", frameAt(0.06));  // dropped too
    EXPECT_EQ(receiver.droppedBuffers(), 3);
    EXPECT_EQ(receiver.droppedBuffers("system"), 1);
    auto second = drain(*stream);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].track, "system");
    EXPECT_FALSE(second[0].followsDrop);
    EXPECT_EQ(second[1].track, "mic");
    EXPECT_TRUE(second[1].followsDrop);  // the first mic frame queued after the drop

    receiver.emit("mic", frameAt(0.07));
    receiver.emit("mic", frameAt(0.08));
    auto third = drain(*stream);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_TRUE(third[0].followsDrop);  // the first mic frame after the second drop
    EXPECT_FALSE(third[1].followsDrop);
    EXPECT_FALSE(stream->isFinished());
}

TEST(CaptureReceiver, failDeliversTheQueuedFramesThenTheOverflowError) {
    auto stream = std::make_shared<CapturedAudioStream>(2);
    CaptureReceiver receiver(0, stream, CaptureOverflow::fail);
    for (int i = 0; i < 4; ++i) receiver.emit("mic", frameAt(i * 0.01));
    EXPECT_TRUE(receiver.isEnded());
    EXPECT_EQ(receiver.droppedBuffers(), 0);
    EXPECT_EQ(stream->next()->frame.startTime(), 0.0);
    EXPECT_EQ(stream->next()->frame.startTime(), 0.01);
    try {
        stream->next();
        FAIL() << "no error";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::incomplete);
        EXPECT_EQ(error.message(),
                  "The audio recording queue overflowed. Capture stopped to avoid an unreported gap.");
    }
}

TEST(CaptureReceiver, onlyTheFirstEndingCounts) {
    auto stream = std::make_shared<CapturedAudioStream>(4);
    CaptureReceiver receiver(0, stream, CaptureOverflow::fail);
    receiver.emit("mic", frameAt(0));
    receiver.end(AurenError::incomplete("first"));
    receiver.end(AurenError::incomplete("second"));
    receiver.finish();
    receiver.emit("mic", frameAt(0.01));  // discarded after the end
    EXPECT_TRUE(stream->next().has_value());
    EXPECT_THROW(
        {
            try {
                stream->next();
            } catch (const AurenError& error) {
                EXPECT_EQ(error.message(), "first");
                throw;
            }
        },
        AurenError);

    auto normal = std::make_shared<CapturedAudioStream>(4);
    CaptureReceiver stopped(0, normal, CaptureOverflow::fail);
    stopped.finish();
    stopped.end(AurenError::incomplete("late"));
    EXPECT_EQ(normal->next(), std::nullopt);
}

}  // namespace CaptureReceiverTests
}  // namespace auren
