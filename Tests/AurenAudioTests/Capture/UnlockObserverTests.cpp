/*
 * Counts the handler calls of an UnlockObserver connected to a private bus with fake login
 * services. An unlock signal and a locked hint turning false each count as an unlock, while
 * locking does not. Without a bus or a session the observer is still constructed but observes
 * nothing.
 */
#include "AurenAudio/Capture/UnlockObserver.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "FakeCapturePlatform.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"

namespace auren {
namespace UnlockObserverTests {

using testsupport::FakeLoginServices;
using testsupport::PrivateDBus;

TEST(UnlockObserver, hearsTheSessionUnlockedButNotLocked) {
    PrivateDBus bus;
    FakeLoginServices services(bus);
    std::atomic<int> unlocks{0};
    UnlockObserver observer([&] { ++unlocks; }, SystemBusConnector::at(bus.address()));
    ASSERT_TRUE(observer.isObserving());

    services.emitLock();
    services.setLockedHint(true);
    services.emitUnlock();  // signals from one sender arrive in order: the two above came first
    ASSERT_TRUE(testsupport::waitUntil([&] { return unlocks >= 1; }));
    EXPECT_EQ(unlocks, 1);
    // The hint was set to true above, so this is a real change to false and takes the count from 1
    // to 2.
    services.setLockedHint(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return unlocks >= 2; }));

    observer.remove();
    observer.remove();
    services.emitUnlock();
    services.setLockedHint(false);
    EXPECT_EQ(unlocks, 2);
}

TEST(UnlockObserver, observesNothingWithoutABusOrASession) {
    // A bus is started and destroyed again to get an address where nothing listens any more.
    std::optional<PrivateDBus> gone(std::in_place);
    const std::string address = gone->address();
    gone.reset();
    UnlockObserver noBus([] {}, SystemBusConnector::at(address));
    EXPECT_FALSE(noBus.isObserving());
    noBus.remove();

    PrivateDBus bus;  // no logind on it
    UnlockObserver noSession([] {}, SystemBusConnector::at(bus.address()));
    EXPECT_FALSE(noSession.isObserving());
}

TEST(UnlockObserver, mayBeRemovedFromItsOwnHandler) {
    PrivateDBus bus;
    FakeLoginServices services(bus);
    std::atomic<int> unlocks{0};
    // The handler captures this pointer by reference, so it is declared first, and the unlock is
    // emitted only after the assignment. A call before that would dereference null.
    std::unique_ptr<UnlockObserver> observer;
    observer = std::make_unique<UnlockObserver>(
        [&] {
            ++unlocks;
            observer->remove();
        },
        SystemBusConnector::at(bus.address()));
    services.emitUnlock();
    ASSERT_TRUE(testsupport::waitUntil([&] { return unlocks >= 1; }));
    services.emitUnlock();
    // Destroying an observer that its own handler has removed must work too.
    observer.reset();
    EXPECT_EQ(unlocks, 1);
}

}  // namespace UnlockObserverTests
}  // namespace auren
