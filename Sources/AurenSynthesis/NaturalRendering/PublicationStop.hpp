#pragma once

#include <atomic>

namespace auren {

// The one flag a render shares with its task's stop callback, which may run
// on any thread: set once the render is cancelled, read by the publication
// before its rename and between the chunks of a copy. Starts unset.
class PublicationStop {
public:
    void set() noexcept { flag_.store(true); }
    bool isSet() const noexcept { return flag_.load(); }

private:
    std::atomic<bool> flag_{false};
};

}  // namespace auren
