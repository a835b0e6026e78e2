/*
 * Exercises a thread that owns a bus connection and runs jobs on it one after another. async
 * queues a job, sync also waits for it, and both return false once the loop has stopped. A job
 * receives the connection, or null when there was none or it has been lost, so jobs must cope with
 * null.
 */
#include "AurenAudio/Power/SystemBusLoop.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "Support/PrivateDBus.hpp"

namespace auren {
namespace SystemBusLoopTests {

SystemBus connect(const testsupport::PrivateDBus& bus) { return SystemBusConnector::at(bus.address()).connect(); }

TEST(SystemBusLoop, RunsJobsInOrderOnItsThreadWithTheConnection) {
    testsupport::PrivateDBus privateBus;
    SystemBusLoop loop(connect(privateBus), "auren.test");
    std::vector<int> order;
    std::thread::id jobThread;
    for (int i = 0; i < 5; ++i) {
        // The vector needs no lock: the loop's thread alone writes to it, and the sync below
        // returns after the five queued jobs, before the test reads it.
        ASSERT_TRUE(loop.async([&order, i](sd_bus*) { order.push_back(i); }));
    }
    const char* uniqueName = nullptr;
    ASSERT_TRUE(loop.sync([&](sd_bus* bus) {
        jobThread = std::this_thread::get_id();
        // ASSERT_NE leaves just this lambda when it fails; the test body carries on after sync.
        ASSERT_NE(bus, nullptr);
        EXPECT_GE(sd_bus_get_unique_name(bus, &uniqueName), 0);
        // Waiting for the loop from its own thread runs the job in place.
        bool nested = false;
        EXPECT_TRUE(loop.sync([&](sd_bus*) { nested = loop.isCurrent(); }));
        EXPECT_TRUE(nested);
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_FALSE(loop.isCurrent());

    loop.stop();
    EXPECT_FALSE(loop.sync([](sd_bus*) { ADD_FAILURE() << "ran after stop"; }));
    EXPECT_FALSE(loop.async([](sd_bus*) { ADD_FAILURE() << "ran after stop"; }));
    loop.stop();
}

TEST(SystemBusLoop, DroppingTheLastReferenceOnItsOwnThreadDoesNotWaitForItself) {
    testsupport::PrivateDBus privateBus;
    auto loop = std::make_shared<SystemBusLoop>(connect(privateBus), "auren.test");
    std::promise<void> dropped;
    auto done = dropped.get_future();
    // The job holds its own reference, so the loop can outlive the test's pointer. mutable is
    // needed because the job resets what it captured.
    loop->async([last = loop, &dropped](sd_bus*) mutable {
        last.reset();  // the loop goes away on its own thread
        dropped.set_value();
    });
    loop.reset();
    // A loop joining its own thread would never reach set_value. The bounded wait makes that a
    // failed assertion, not a hung test.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(SystemBusLoop, ALostBusIsReportedOnceAndJobsStillRunWithoutIt) {
    testsupport::PrivateDBus privateBus;
    SystemBusLoop loop(connect(privateBus), "auren.test");
    std::promise<int> lost;
    auto lostError = lost.get_future();
    // A promise accepts one value, so a second report would make set_value throw.
    loop.onConnectionLost([&lost](int error) { lost.set_value(error); });
    privateBus.kill();
    ASSERT_EQ(lostError.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_LT(lostError.get(), 0);
    EXPECT_FALSE(loop.connected());
    // Starts as a non-null marker that is never dereferenced; finding null afterwards proves that
    // the job ran and was handed null.
    sd_bus* seen = reinterpret_cast<sd_bus*>(1);
    EXPECT_TRUE(loop.sync([&](sd_bus* bus) { seen = bus; }));
    EXPECT_EQ(seen, nullptr);
}

TEST(SystemBusLoop, RunsJobsWithoutAConnection) {
    SystemBusLoop loop(SystemBus{}, "auren.test");
    EXPECT_FALSE(loop.connected());
    bool ran = false;
    EXPECT_TRUE(loop.sync([&](sd_bus* bus) { ran = bus == nullptr; }));
    EXPECT_TRUE(ran);
}

}  // namespace SystemBusLoopTests
}  // namespace auren
