#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace auren {

// Handed to a linking operation by a caller that runs the voice sample sync
// itself later. The operation leaves here the ids of the people its batch
// named (when the batch was saved, found in place, or written but not
// finished); one instance serves one operation, a second one replaces the
// value. Safe to read from another thread while an operation writes it.
class DeferredSamples {
public:
    std::optional<std::set<std::string>> linkedPeople() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    void setLinkedPeople(std::set<std::string> people) {
        const std::lock_guard lock(mutex_);
        value_ = std::move(people);
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::set<std::string>> value_;
};

}  // namespace auren
