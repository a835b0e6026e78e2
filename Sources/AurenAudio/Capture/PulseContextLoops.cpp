/*
 * Two maps behind one mutex lead from a context to its threaded loop: the loop is recorded under
 * its API pointer first, a context made on that pointer then gets the same loop, and a teardown
 * looks it up by context.
 */
#include "AurenAudio/Capture/PulseContextLoops.hpp"

namespace auren {

void PulseContextLoops::apiOf(pa_threaded_mainloop* loop, const pa_mainloop_api* api) {
    if (loop == nullptr || api == nullptr) return;
    const std::lock_guard lock(mutex_);
    loops_[api] = loop;
}

void PulseContextLoops::contextMade(const pa_context* context, const pa_mainloop_api* api) {
    if (context == nullptr) return;
    const std::lock_guard lock(mutex_);
    if (const auto loop = loops_.find(api); loop != loops_.end()) {
        contexts_[context] = loop->second;
    } else {
        // Without this, a reused address would still lead to the earlier context's loop.
        contexts_.erase(context);
    }
}

void PulseContextLoops::loopFreed(pa_threaded_mainloop* loop) {
    const std::lock_guard lock(mutex_);
    std::erase_if(loops_, [loop](const auto& entry) { return entry.second == loop; });
    std::erase_if(contexts_, [loop](const auto& entry) { return entry.second == loop; });
}

pa_threaded_mainloop* PulseContextLoops::loopToLock(const pa_context* context,
                                                    const InLoopThread& inLoopThread) const {
    pa_threaded_mainloop* loop = nullptr;
    {
        const std::lock_guard lock(mutex_);
        const auto found = contexts_.find(context);
        if (found == contexts_.end()) return nullptr;
        loop = found->second;
    }
    // Asked only after mutex_ is released, so the callback runs without holding up other users of
    // the record.
    return inLoopThread(loop) ? nullptr : loop;
}

PulseContextLoops& PulseContextLoops::process() {
    static auto* loops = new PulseContextLoops;
    return *loops;
}

}  // namespace auren
