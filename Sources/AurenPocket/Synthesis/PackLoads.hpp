#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// One load per pack, shared by every caller: the first caller for a pack
// runs the load on its own thread while later callers wait for the same
// result. A loaded value is kept; a failed load is forgotten (only while it
// is still the pack's current load), so the next call loads again.
template <typename Value>
class PackLoads {
public:
    using Load = std::function<Value()>;

    Value value(NaturalVoicePack pack, const Load& load) AUREN_EXCLUDES(mutex_) {
        std::shared_future<Value> future;
        std::uint64_t identity = 0;
        std::promise<Value> promise;
        bool mine = false;
        {
            MutexLock lock(mutex_);
            auto found = loads_.find(pack);
            if (found == loads_.end()) {
                identity = ++nextIdentity_;
                future = promise.get_future().share();
                loads_.emplace(pack, Entry{future, identity});
                mine = true;
            } else {
                future = found->second.future;
                identity = found->second.identity;
            }
        }
        if (mine) {
            try {
                promise.set_value(load());
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        }
        try {
            return future.get();
        } catch (...) {
            MutexLock lock(mutex_);
            auto found = loads_.find(pack);
            if (found != loads_.end() && found->second.identity == identity) loads_.erase(found);
            throw;
        }
    }

private:
    struct Entry {
        std::shared_future<Value> future;
        std::uint64_t identity = 0;
    };

    Mutex mutex_;
    std::map<NaturalVoicePack, Entry> loads_ AUREN_GUARDED_BY(mutex_);
    std::uint64_t nextIdentity_ AUREN_GUARDED_BY(mutex_) = 0;
};

}  // namespace auren
