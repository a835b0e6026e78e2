/*
 * Checks what a reader of the queue gets: results in the order pushed, then the ending, and a
 * wake-up from a blocked read by a result or by a stop request.
 */
#include "AurenSpeech/Engine/SpeechResultQueue.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "AurenCore/Base/CancellationError.hpp"

namespace auren {
namespace SpeechResultQueueTests {

// One final result from 0 to 1 with a single piece of text, enough to tell results apart.
SpeechResult result(const std::string& text) { return SpeechResult{{{{text, std::nullopt, std::nullopt}}}, {0, 1}, 0, true}; }

TEST(SpeechResultQueue, DeliversResultsInOrderThenTheEnding) {
    SpeechResultQueue queue;
    queue.push(result("a"));
    queue.push(result("b"));
    // The error waits behind the two queued results; it does not overtake them.
    queue.fail(std::make_exception_ptr(std::runtime_error("broken")));
    queue.finish();       // the first ending counts
    queue.push(result("late"));
    EXPECT_EQ(queue.next({})->text.characters(), "a");
    EXPECT_EQ(queue.next({})->text.characters(), "b");
    EXPECT_THROW(queue.next({}), std::runtime_error);

    SpeechResultQueue cancelled;
    cancelled.push(result("dropped"));
    // Unlike finish and fail, cancel discards what is queued.
    cancelled.cancel();
    EXPECT_EQ(cancelled.next({}), std::nullopt);
}

TEST(SpeechResultQueue, AWaitingReaderIsWokenByAResultOrItsToken) {
    SpeechResultQueue queue;
    // The push may land before or during the read; either order must deliver it.
    std::thread writer([&] { queue.push(result("later")); });
    EXPECT_EQ(queue.next({})->text.characters(), "later");
    writer.join();

    std::stop_source stop;
    std::thread stopper([&] { stop.request_stop(); });
    EXPECT_THROW(queue.next(stop.get_token()), CancellationError);
    stopper.join();
}

}  // namespace SpeechResultQueueTests
}  // namespace auren
