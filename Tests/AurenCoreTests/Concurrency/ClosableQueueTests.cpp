/*
 * Checks ClosableQueue from both ends: offer adds values up to a limit, next takes them in order,
 * and close or cancel ends the stream. Values accepted before a close can still be read; after
 * them the reader gets an empty optional or the error given to close. The last test has other
 * threads make the calls that a reader may be waiting for.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ClosableQueue.hpp"

namespace auren {
namespace ClosableQueueTests {

using IntQueue = ClosableQueue<int>;

TEST(ClosableQueue, RefusesTheNewestOfferWhenFullAndEveryOfferOnceClosed) {
    IntQueue queue(2);
    EXPECT_EQ(queue.offer(1), IntQueue::Offer::accepted);
    EXPECT_EQ(queue.offer(2), IntQueue::Offer::accepted);
    EXPECT_EQ(queue.offer(3), IntQueue::Offer::full);
    EXPECT_EQ(queue.size(), 2u);
    // Taking a value frees a place, so the offer of 4 is accepted where 3 was refused.
    EXPECT_EQ(queue.next(), 1);
    EXPECT_EQ(queue.offer(4), IntQueue::Offer::accepted);
    EXPECT_TRUE(queue.close());
    EXPECT_TRUE(queue.isClosed());
    EXPECT_EQ(queue.offer(5), IntQueue::Offer::closed);
    EXPECT_EQ(queue.next(), 2);
    EXPECT_EQ(queue.next(), 4);
    // The end can be read repeatedly once the queue is closed and empty.
    EXPECT_EQ(queue.next(), std::nullopt);
    EXPECT_EQ(queue.next(), std::nullopt);
}

// Each row closes the queue twice, once plainly and once with an error, in the order failFirst
// gives. Only the first close returns true and sets the ending. A cancel afterwards drops the
// values still queued but leaves that ending as it was.
TEST(ClosableQueue, TheFirstCloseDecidesHowTheReaderEnds) {
    struct Case {
        const char* name;
        bool failFirst;
        bool cancelAfter;
        std::vector<int> read;
        bool throws;
    };
    const std::vector<Case> cases{
        {"normal close, then an error", false, false, {1, 2}, false},
        {"error, then a normal close", true, false, {1, 2}, true},
        {"normal close, then cancelled", false, true, {}, false},
        {"error, then cancelled: the error stays", true, true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntQueue queue;
        queue.offer(1);
        queue.offer(2);
        const auto error = std::make_exception_ptr(std::runtime_error("broken"));
        EXPECT_TRUE(c.failFirst ? queue.close(error) : queue.close());
        EXPECT_FALSE(c.failFirst ? queue.close() : queue.close(error));
        if (c.cancelAfter) queue.cancel();
        std::vector<int> read;
        // Reads only while values remain, because next on the drained queue may throw or return an
        // empty optional, and that ending is checked separately below.
        for (int i = 0; i < 2 && queue.size() > 0; ++i) read.push_back(*queue.next());
        EXPECT_EQ(read, c.read);
        if (c.throws) {
            EXPECT_THROW(queue.next(), std::runtime_error);
        } else {
            EXPECT_EQ(queue.next(), std::nullopt);
        }
    }
}

TEST(ClosableQueue, HoldsValuesThatOnlyMove) {
    ClosableQueue<std::unique_ptr<std::string>> queue;
    queue.offer(std::make_unique<std::string>("moved"));
    queue.close();
    // The first star opens the optional and the second the unique_ptr, which next must move out
    // since it cannot be copied.
    EXPECT_EQ(**queue.next(), "moved");
}

TEST(ClosableQueue, AWaitingReaderIsWokenByAValueACloseOrItsToken) {
    IntQueue queue;
    // The reader may arrive before or after the offer; both orders must give 7.
    std::thread writer([&] { queue.offer(7); });
    EXPECT_EQ(queue.next(), 7);
    writer.join();

    std::stop_source stop;
    std::thread stopper([&] { stop.request_stop(); });
    // The queue is open and empty here, so only the token can end this wait, and it does so with
    // an error.
    EXPECT_THROW(queue.next(stop.get_token()), CancellationError);
    stopper.join();

    std::thread closer([&] { queue.close(); });
    // The stopped token belonged to the previous call alone, so the queue is still open until this
    // close ends it normally.
    EXPECT_EQ(queue.next(), std::nullopt);
    closer.join();
}

}  // namespace ClosableQueueTests
}  // namespace auren
