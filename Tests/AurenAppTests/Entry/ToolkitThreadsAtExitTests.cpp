#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Entry/ToolkitThreadsAtExit.hpp"

namespace auren {
namespace ToolkitThreadsAtExitTests {

using namespace std::chrono_literals;

// The looks at the process's threads, in turn, and a clock that only the
// pauses move.
struct FakeProcess {
    std::vector<std::vector<std::string>> looks;
    std::size_t looked = 0;
    BootClock::time_point clock{};
    std::vector<BootClock::duration> pauses;

    ToolkitThreadsAtExit::Wait wait(BootClock::duration limit) {
        return ToolkitThreadsAtExit::Wait{
            .names = {"QDBusConnection", "QXcbEventQueue"},
            .threadNames = [this] { return looks.at(std::min(looked++, looks.size() - 1)); },
            .now = [this] { return clock; },
            .pause = [this](BootClock::duration duration) {
                pauses.push_back(duration);
                clock += duration;
            },
            .step = 1ms,
            .limit = limit,
        };
    }
};

TEST(ToolkitThreadsAtExit, WaitsUntilNoThreadOfTheNamesIsLeftWithinItsLimit) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> looks;
        BootClock::duration limit;
        bool ended;
        std::size_t pauses;
    };
    const Case cases[] = {
        {"none of them runs", {{"Murmel", "auren-app"}}, 2s, true, 0},
        {"the bus thread ends after three looks",
         {{"Murmel", "QDBusConnection"}, {"Murmel", "QDBusConnection"}, {"Murmel", "QDBusConnection"}, {"Murmel"}},
         2s,
         true,
         3},
        {"each of the two must end",
         {{"Murmel", "QXcbEventQueue", "QDBusConnection"}, {"Murmel", "QXcbEventQueue"}, {"Murmel"}},
         2s,
         true,
         2},
        // A name is the whole of it, not a part.
        {"a name that only starts alike is no match", {{"Murmel", "QDBusConnectio", "QXcbEventQueue2"}}, 2s, true, 0},
        {"one that never ends is left at the limit", {{"Murmel", "QDBusConnection"}}, 5ms, false, 5},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        FakeProcess process{.looks = item.looks};
        EXPECT_EQ(ToolkitThreadsAtExit::waitUntilEnded(process.wait(item.limit)), item.ended);
        EXPECT_EQ(process.pauses.size(), item.pauses);
        EXPECT_TRUE(std::all_of(process.pauses.begin(), process.pauses.end(),
                                [](BootClock::duration pause) { return pause == 1ms; }));
    }
}

// The real look at /proc: a thread of this process that bears the name is
// seen while it runs, and the wait returns once it has ended. (A name of the
// test's own: Qt's threads may run in this program.)
TEST(ToolkitThreadsAtExit, SeesANamedThreadOfThisProcessUntilItHasEnded) {
    std::promise<void> named;
    std::promise<void> release;
    std::thread thread([&named, releasing = release.get_future()] {
        ::pthread_setname_np(::pthread_self(), "exit-wait-test");
        named.set_value();
        releasing.wait();
    });
    named.get_future().wait();
    const std::vector<std::string> running = ToolkitThreadsAtExit::processThreadNames();
    EXPECT_NE(std::find(running.begin(), running.end(), "exit-wait-test"), running.end());
    EXPECT_GE(running.size(), 2u);

    release.set_value();
    // The pause between two looks waits for the thread's end itself, so the
    // look after it must find the thread gone, however busy the machine.
    ToolkitThreadsAtExit::Wait wait = ToolkitThreadsAtExit::toolkitThreads(BootClock::now, [&thread](BootClock::duration) {
        if (thread.joinable()) thread.join();
    });
    wait.names = {"exit-wait-test"};
    wait.limit = std::chrono::hours(1);
    EXPECT_TRUE(ToolkitThreadsAtExit::waitUntilEnded(wait));
    const std::vector<std::string> after = ToolkitThreadsAtExit::processThreadNames();
    EXPECT_EQ(std::find(after.begin(), after.end(), "exit-wait-test"), after.end());
    if (thread.joinable()) thread.join();
}

}  // namespace ToolkitThreadsAtExitTests
}  // namespace auren
