/*
 * Checks a cache that loads one value per voice pack: callers asking for the same pack share a
 * load, its result is kept, and a failed load is forgotten. The threaded tests hold a load open on
 * a gate and wait for its `loading` flag before starting the second caller, so that caller cannot
 * be the one to arrive first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "AurenPocket/Synthesis/PackLoads.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace PackLoadsTests {

using Manager = std::shared_ptr<const std::string>;

TEST(PackLoads, TwoFirstCallersShareOneLoad) {
    PackLoads<Manager> loads;
    std::atomic<int> count{0};
    std::promise<void> release;
    // Shared so that several runs of the load could wait on it from different threads. Once
    // released it stays open, so an unwanted second load would show in `count` and not hang.
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> loading{false};
    const auto load = [&] {
        ++count;
        loading = true;
        gate.wait();
        return std::make_shared<const std::string>("english");
    };
    Manager first;
    Manager second;
    std::thread firstCaller([&] { first = loads.value(NaturalVoicePack::english, load); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return loading.load(); }));
    std::thread secondCaller([&] { second = loads.value(NaturalVoicePack::english, load); });
    // The second caller may by now be waiting on the load or not yet have asked. Either way it
    // must get the first load's value.
    release.set_value();
    firstCaller.join();
    secondCaller.join();
    EXPECT_EQ(count.load(), 1);
    ASSERT_NE(first, nullptr);
    // Compares pointers, not text: both callers must hold the same object.
    EXPECT_EQ(first, second);
    // Kept: a later call gets the same value without loading.
    EXPECT_EQ(loads.value(NaturalVoicePack::english, load), first);
    EXPECT_EQ(count.load(), 1);
}

TEST(PackLoads, PacksLoadApart) {
    PackLoads<Manager> loads;
    int count = 0;
    const auto loadOf = [&](const char* name) {
        // `name` is captured by value because the returned lambda outlives this call's parameter.
        return [&count, name] {
            ++count;
            return std::make_shared<const std::string>(name);
        };
    };
    EXPECT_EQ(*loads.value(NaturalVoicePack::english, loadOf("english")), "english");
    EXPECT_EQ(*loads.value(NaturalVoicePack::french, loadOf("french")), "french");
    EXPECT_EQ(count, 2);
}

TEST(PackLoads, AfterAFailedLoadTheNextCallLoadsAgain) {
    PackLoads<Manager> loads;
    int count = 0;
    const auto failing = [&]() -> Manager {
        ++count;
        throw std::runtime_error("no model");
    };
    EXPECT_THROW(loads.value(NaturalVoicePack::french, failing), std::runtime_error);
    const Manager loaded = loads.value(NaturalVoicePack::french, [&] {
        ++count;
        return std::make_shared<const std::string>("french");
    });
    EXPECT_EQ(*loaded, "french");
    EXPECT_EQ(count, 2);
}

TEST(PackLoads, CallersWaitingOnAFailedLoadAllFailAndTheNextLoads) {
    PackLoads<Manager> loads;
    std::atomic<int> count{0};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> loading{false};
    const auto failing = [&]() -> Manager {
        ++count;
        loading = true;
        gate.wait();
        throw std::runtime_error("no model");
    };
    std::atomic<int> failures{0};
    const auto caller = [&] {
        // Caught inside the thread, since an exception leaving a thread's function ends the
        // program.
        try {
            loads.value(NaturalVoicePack::english, failing);
        } catch (const std::runtime_error&) {
            ++failures;
        }
    };
    std::thread first(caller);
    ASSERT_TRUE(testsupport::waitUntil([&] { return loading.load(); }));
    std::thread second(caller);
    release.set_value();
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 2);
    // One or two: the second caller either joined the failing load or came after it and ran its
    // own. The last check therefore counts from this number.
    const int failedLoads = count.load();
    EXPECT_GE(failedLoads, 1);
    const Manager loaded = loads.value(NaturalVoicePack::english, [&] {
        ++count;
        return std::make_shared<const std::string>("english");
    });
    EXPECT_EQ(*loaded, "english");
    EXPECT_EQ(count.load(), failedLoads + 1);
}

}  // namespace PackLoadsTests
}  // namespace auren
