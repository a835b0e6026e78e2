#pragma once

#include <cstdint>
#include <map>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The descriptors of logind's sleep delay locks that the power monitor holds.
// logind waits, before each sleep, until every delay lock is closed (or its
// own time limit passes), so closing a lock is how a sleep is acknowledged.
//
// One lock is ready for the next sleep; when logind announces the sleep it
// becomes that sleep's, under the sleep's token, until acknowledged. Once
// closed for good (teardown), every lock is closed and later calls do
// nothing. Any thread may call; descriptors are closed outside the lock.
class SleepDelayLocks {
public:
    // Keeps `lock` ready for the next sleep (closed at once after closeAll()).
    void offer(UniqueFD lock);
    // Whether a lock is ready.
    bool hasReady() const;
    // The ready lock, if any, becomes the sleep's with this token.
    void assign(std::int64_t token);
    // Closes the lock of the sleep with this token; nothing when it has none.
    void acknowledge(std::int64_t token);
    // Closes every lock; later offers are closed at once.
    void closeAll();

private:
    mutable Mutex mutex_;
    bool closed_ AUREN_GUARDED_BY(mutex_) = false;
    UniqueFD ready_ AUREN_GUARDED_BY(mutex_);
    std::map<std::int64_t, UniqueFD> held_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
