#pragma once

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AurenCore/Base/ThreadBeside.hpp"

namespace auren {

// Gives back what its owner no longer needs (a large record, a replaced
// file's descriptor) on threads of its own while the owner goes on; they are
// joined when it ends. When no thread can be started, what was handed over
// is given back at once, on the caller's thread: the work it belongs to has
// succeeded all the same.
class BesideRelease {
public:
    template <class T>
    void release(T held) {
        try {
            threads_.push_back(threadBeside([held = std::move(held)]() mutable { T dropped = std::move(held); }));
        } catch (const std::system_error&) {
            // No thread to spare: given back here, as the lambda goes.
        }
    }

private:
    std::vector<std::jthread> threads_;
};

}  // namespace auren
