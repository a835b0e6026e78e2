/*
 * Tests the one-element slot between a sender of audio and the analyzer that takes it. A send
 * waits while the slot is full, and nextInput waits while it is empty and not ended. The tests end
 * the input in three ways, by finish, by a failure and by cancelling a waiting side, and check
 * what each leaves for the other side.
 */
#include "AurenSpeech/Sessions/BoundedInput.hpp"

#include <gtest/gtest.h>

#include "SpeechTestSupport.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace auren {
namespace BoundedInputTests {

using testsupport::thrownMessage;
TEST(BoundedInput, AnElementSentBeforeTheEndIsStillDelivered) {
    BoundedInput<int> input;
    input.send(1, {});
    input.finish();
    EXPECT_EQ(input.nextInput({}), 1);
    EXPECT_EQ(input.nextInput({}), std::nullopt);
    EXPECT_EQ(thrownMessage([&] { input.send(2, {}); }), "The speech input has ended.");
}

TEST(BoundedInput, ASecondSendWaitsUntilTheFirstIsTaken) {
    BoundedInput<int> input;
    input.send(1, {});
    std::atomic<bool> secondSent{false};
    std::thread producer([&] {
        input.send(2, {});
        secondSent = true;
    });
    // Gives the producer time to reach its send. A slow start of the thread cannot fail the test,
    // since the flag is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(secondSent);  // the slot is full
    EXPECT_EQ(input.nextInput({}), 1);
    producer.join();
    EXPECT_TRUE(secondSent);
    EXPECT_EQ(input.nextInput({}), 2);
}

TEST(BoundedInput, AFailureDropsThePendingElementAndIsThrownToSenders) {
    BoundedInput<int> input;
    input.send(1, {});
    input.fail(std::make_exception_ptr(std::runtime_error("first")));
    input.fail(std::make_exception_ptr(std::runtime_error("second")));
    // A failure discards the element still waiting, where finish would let it be delivered.
    EXPECT_EQ(input.nextInput({}), std::nullopt);
    // The first failure is kept and the second ignored, so senders learn the original cause.
    EXPECT_EQ(thrownMessage([&] { input.send(2, {}); }), "first");
    EXPECT_TRUE(input.isEnded());
}

TEST(BoundedInput, CancellingAWaitingSideEndsTheInputForBoth) {
    BoundedInput<int> input;
    input.send(1, {});
    std::stop_source sender;
    std::thread producer([&] { EXPECT_THROW(input.send(2, sender.get_token()), CancellationError); });
    // The stop may come before or during the wait; the send throws in either case because the slot
    // is still full.
    sender.request_stop();
    producer.join();
    EXPECT_TRUE(input.isEnded());
    EXPECT_EQ(input.nextInput({}), 1);  // sent before the end
    EXPECT_EQ(input.nextInput({}), std::nullopt);

    BoundedInput<int> other;
    std::stop_source receiver;
    std::thread consumer([&] { EXPECT_EQ(other.nextInput(receiver.get_token()), std::nullopt); });
    receiver.request_stop();
    consumer.join();
    // A sender that did not cancel gets the ordinary message about the end, not a cancellation.
    EXPECT_EQ(thrownMessage([&] { other.send(3, {}); }), "The speech input has ended.");
}

}  // namespace BoundedInputTests
}  // namespace auren
