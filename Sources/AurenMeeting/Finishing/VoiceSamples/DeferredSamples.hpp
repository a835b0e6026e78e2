#pragma once

#include <optional>
#include <set>
#include <string>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// Handed to a linking operation by a caller that runs the voice sample sync
// itself later. The operation leaves here the ids of the people its batch
// named (when the batch was saved, found in place, or written but not
// finished); one instance serves one operation, a second one replaces the
// value. Safe to read from another thread while an operation writes it.
class DeferredSamples {
public:
    std::optional<std::set<std::string>> linkedPeople() const {
        const MutexLock lock(mutex_);
        return value_;
    }
    void setLinkedPeople(std::set<std::string> people) {
        const MutexLock lock(mutex_);
        value_ = std::move(people);
    }

private:
    mutable Mutex mutex_;
    std::optional<std::set<std::string>> value_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
