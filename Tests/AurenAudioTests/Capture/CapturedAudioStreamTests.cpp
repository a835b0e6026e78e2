/*
 * Checks how CapturedAudioStream passes frames from a producer to a reader in order and within a
 * fixed capacity. offer() tells what became of a frame, next() waits for one, and frames queued
 * before finish() are still read before the end.
 */
#include "AurenAudio/Capture/CapturedAudioStream.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {
namespace CapturedAudioStreamTests {

CapturedAudio frame(double start) { return {"mic", PCMFrame(std::vector<float>{0.1F}, 48000, 1, start)}; }

TEST(CapturedAudioStream, refusesTheNewestFrameWhenFullAndEverythingAfterTheEnd) {
    CapturedAudioStream stream(2);
    EXPECT_EQ(stream.offer(frame(0)), CapturedAudioStream::Offer::accepted);
    EXPECT_EQ(stream.offer(frame(1)), CapturedAudioStream::Offer::accepted);
    // Frames 0 and 1 fill the capacity of 2, so 2 is turned away; reading 0 makes room for 3,
    // which leaves 1 and 3 to read.
    EXPECT_EQ(stream.offer(frame(2)), CapturedAudioStream::Offer::full);
    EXPECT_EQ(stream.next()->frame.startTime(), 0);
    EXPECT_EQ(stream.offer(frame(3)), CapturedAudioStream::Offer::accepted);
    EXPECT_TRUE(stream.finish());
    // The first finish wins: this late error is not kept, so next() ends with nullopt instead of
    // throwing.
    EXPECT_FALSE(stream.finish(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_EQ(stream.offer(frame(4)), CapturedAudioStream::Offer::terminated);
    EXPECT_EQ(stream.next()->frame.startTime(), 1);
    EXPECT_EQ(stream.next()->frame.startTime(), 3);
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(CapturedAudioStream, wakesAWaitingReaderAndStopsWaitingWhenCancelled) {
    CapturedAudioStream stream(4);
    std::jthread producer([&stream] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stream.offer(frame(7));
    });
    EXPECT_EQ(stream.next()->frame.startTime(), 7);

    // The stream is empty and unfinished from here on, so the token alone can end the wait.
    std::stop_source cancel;
    std::jthread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel.request_stop();
    });
    EXPECT_THROW(stream.next(cancel.get_token()), CancellationError);
}

}  // namespace CapturedAudioStreamTests
}  // namespace auren
