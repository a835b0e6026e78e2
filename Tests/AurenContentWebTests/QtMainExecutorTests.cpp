#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <thread>
#include <vector>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "OffscreenPage.hpp"

namespace auren {
namespace QtMainExecutorTests {

TEST(QtMainExecutor, RunsJobsFromAnyThreadOnTheGuiThreadInOrder) {
    QGuiApplication& application = offscreenApplication();
    const auto main = std::make_shared<QtMainExecutor>();
    std::vector<int> order;
    bool onGuiThread = true;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) {
            main->post([&, i] {
                order.push_back(i);
                onGuiThread = onGuiThread && QThread::currentThread() == application.thread();
            });
        }
    });
    poster.join();
    processEventsUntil([&] { return order.size() == 5; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onGuiThread);
}

TEST(QtMainExecutor, DroppedOnTheGuiThreadRunsNothingMore) {
    offscreenApplication();
    bool ran = false;
    auto main = std::make_shared<QtMainExecutor>();
    main->post([&] { ran = true; });
    main.reset();
    // A job posted after it lets the loop show whether the dropped one ran.
    const auto other = std::make_shared<QtMainExecutor>();
    bool later = false;
    other->post([&] { later = true; });
    processEventsUntil([&] { return later; });
    EXPECT_FALSE(ran);
}

TEST(QtMainExecutor, DroppedOnAnotherThreadLeavesItsQueueToTheGuiThread) {
    offscreenApplication();
    bool ran = false;
    auto main = std::make_shared<QtMainExecutor>();
    main->post([&] { ran = true; });
    std::thread dropper([held = std::move(main)]() mutable { held.reset(); });
    dropper.join();
    processEventsUntil([&] { return ran; });
    EXPECT_TRUE(ran);
}

}  // namespace QtMainExecutorTests
}  // namespace auren
