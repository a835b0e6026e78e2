#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

// Where the changes of the reading preferences are told: each listener is
// called after the new value was written, on the writer's thread. One for
// the process.
class ReadingPreferenceChanges {
public:
    using Listener = std::function<void()>;

    // Calls `listener` after every change from now on, until `forget` is
    // given the number returned.
    std::uint64_t listen(Listener listener);
    void forget(std::uint64_t listening);
    void post() const;

private:
    mutable Mutex mutex_;
    std::uint64_t last_ AUREN_GUARDED_BY(mutex_) = 0;
    std::map<std::uint64_t, Listener> listeners_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
