#pragma once

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// The cancellation flag of one model call: set from the caller's side (its
// stop token), read on the model's queue between batches and tokens and by
// llama.cpp's abort check inside a decode. It is only ever set, never reset.
class LlamaStopFlag {
public:
    void set() noexcept {
        const MutexLock lock(mutex_);
        set_ = true;
    }

    bool isSet() const noexcept {
        const MutexLock lock(mutex_);
        return set_;
    }

private:
    mutable Mutex mutex_;
    bool set_ AUREN_GUARDED_BY(mutex_) = false;
};

}  // namespace auren
