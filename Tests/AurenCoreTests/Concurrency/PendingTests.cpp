#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"

namespace auren {
namespace PendingTests {

Task<std::string> describe(Pending<int> pending) {
    try {
        const int value = co_await std::move(pending);
        co_return std::to_string(value);
    } catch (const CancellationError&) {
        co_return "cancelled";
    } catch (const std::runtime_error& error) {
        co_return error.what();
    }
}

std::string outcomeOf(Pending<int> pending) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto task = launch(main, describe(std::move(pending)));
    main->runUntilIdle();
    return task.isFinished() ? task.get() : "waiting";
}

TEST(Pending, TheFirstDecisionWins) {
    auto made = makePending<int>();
    const Resolver<int> copy = made.first;
    EXPECT_TRUE(copy.resolve(1));
    EXPECT_FALSE(made.first.resolve(2));
    EXPECT_FALSE(made.first.fail(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_FALSE(made.first.weak().resolve(3));
    EXPECT_EQ(outcomeOf(std::move(made.second)), "1");

    auto failed = makePending<int>();
    EXPECT_TRUE(failed.first.fail(std::make_exception_ptr(std::runtime_error("refused"))));
    EXPECT_EQ(outcomeOf(std::move(failed.second)), "refused");

    auto delivered = makePending<int>();
    delivered.first.deliver([]() -> int { throw std::runtime_error("thrown by the work"); });
    EXPECT_EQ(outcomeOf(std::move(delivered.second)), "thrown by the work");
}

TEST(Pending, DroppingEveryResolverIsACancellation) {
    auto made = makePending<int>();
    const WeakResolver<int> weak = made.first.weak();
    {
        const Resolver<int> copy = made.first;
        made.first = makePending<int>().first;
        EXPECT_FALSE(made.second.isDecided());  // a copy still holds it open
    }
    EXPECT_TRUE(made.second.isDecided());
    EXPECT_FALSE(weak.resolve(4));
    EXPECT_EQ(outcomeOf(std::move(made.second)), "cancelled");

    // A weak resolver decides while a resolver lives, but does not keep the
    // result open.
    auto open = makePending<int>();
    EXPECT_TRUE(open.first.weak().resolve(5));
    EXPECT_EQ(outcomeOf(std::move(open.second)), "5");
}

TEST(Pending, AWaitingTaskGoesOnWhenTheResultComes) {
    const auto main = std::make_shared<ManualExecutor>();
    auto made = makePending<int>();
    const auto task = launch(main, describe(std::move(made.second)));
    main->runUntilIdle();
    EXPECT_FALSE(task.isFinished());
    made.first.resolve(9);
    main->runUntilIdle();
    EXPECT_EQ(task.get(), "9");
}

// An error whose end is seen.
struct Witnessed : std::runtime_error {
    explicit Witnessed(std::shared_ptr<bool> ended) : std::runtime_error("witnessed"), ended(std::move(ended)) {}
    Witnessed(const Witnessed&) = default;
    ~Witnessed() override { *ended = true; }
    std::shared_ptr<bool> ended;
};

TEST(Pending, TheWaiterTakesTheErrorAwaySoItEndsOnTheWaitersSide) {
    // The resolver, still held by the worker that failed the result, keeps
    // no copy of the error once the waiter took it: the waiter's last copy
    // ends it, on the waiter's thread, rather than whichever thread lets go
    // of the result last.
    auto made = makePending<int>();
    const auto ended = std::make_shared<bool>(false);
    EXPECT_TRUE(made.first.fail(std::make_exception_ptr(Witnessed(ended))));
    *ended = false;  // the temporary the error was copied from
    EXPECT_EQ(outcomeOf(std::move(made.second)), "witnessed");
    EXPECT_TRUE(*ended);
}

}  // namespace PendingTests
}  // namespace auren
