#include "AurenCore/Base/ProcessLogSink.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

namespace {

struct BoundSinks {
    Mutex mutex;
    std::vector<std::shared_ptr<ProcessLogSink>> sinks AUREN_GUARDED_BY(mutex);
    std::atomic<int> count{0};
};

BoundSinks& boundSinks() {
    // Never destroyed: threads may still log while the process exits.
    static BoundSinks* const bound = new BoundSinks();
    return *bound;
}

// Set while this thread hands a line to the sinks.
thread_local bool deliveringLine = false;

}  // namespace

ProcessLogSink::Binding::Binding(std::shared_ptr<ProcessLogSink> sink) : sink_(std::move(sink)) {
    if (!sink_) return;
    BoundSinks& bound = boundSinks();
    MutexLock lock(bound.mutex);
    bound.sinks.push_back(sink_);
    bound.count.store(static_cast<int>(bound.sinks.size()), std::memory_order_release);
}

ProcessLogSink::Binding::~Binding() {
    if (!sink_) return;
    BoundSinks& bound = boundSinks();
    MutexLock lock(bound.mutex);
    const auto found = std::find(bound.sinks.begin(), bound.sinks.end(), sink_);
    if (found != bound.sinks.end()) bound.sinks.erase(found);
    bound.count.store(static_cast<int>(bound.sinks.size()), std::memory_order_release);
}

bool ProcessLogSink::anyBound() noexcept { return boundSinks().count.load(std::memory_order_acquire) > 0; }

void ProcessLogSink::deliver(const LogLine& line) noexcept {
    // A sink that logs while it writes would otherwise wait for itself.
    if (deliveringLine) return;
    deliveringLine = true;
    BoundSinks& bound = boundSinks();
    {
        MutexLock lock(bound.mutex);
        for (const auto& sink : bound.sinks) sink->write(line);
    }
    deliveringLine = false;
}

}  // namespace auren
