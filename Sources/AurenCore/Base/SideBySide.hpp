#pragma once

#include <cstddef>
#include <functional>

namespace auren {

// Runs job(0) ... job(count - 1) side by side: job 0 on the calling thread,
// every other on a thread of its own, or on the calling thread where no
// thread can be started. Every thread is joined before it returns. The jobs
// must not throw: each keeps its own result or error.
void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& job);

// The cores this process may run on, which may be fewer than the machine's;
// at least 1.
std::size_t usableCores();

}  // namespace auren
