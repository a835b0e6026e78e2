#pragma once

#include <mutex>

namespace auren {

// The cancellation flag of one model call: set from the caller's side (its
// stop token), read on the model's queue between batches and tokens and by
// llama.cpp's abort check inside a decode. It is only ever set, never reset.
class LlamaStopFlag {
public:
    void set() noexcept {
        const std::lock_guard lock(mutex_);
        set_ = true;
    }

    bool isSet() const noexcept {
        const std::lock_guard lock(mutex_);
        return set_;
    }

private:
    mutable std::mutex mutex_;
    bool set_ = false;
};

}  // namespace auren
