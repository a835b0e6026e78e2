#include "AurenSpeakers/Echo/InMemoryEchoAudio.hpp"

#include <algorithm>
#include <cstddef>

namespace auren {

void InMemoryEchoAudio::read(std::int64_t from, std::int64_t count, float* destination) const {
    if (count <= 0) return;
    std::fill(destination, destination + count, 0.0f);
    const std::int64_t begin = std::max<std::int64_t>(from, 0);
    // `from + count` cannot overflow in a read the caller can hold in memory;
    // the end is clamped before it is used.
    const std::int64_t end = std::min<std::int64_t>(from + count, sampleCount());
    if (begin >= end) return;
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end),
              destination + (begin - from));
}

}  // namespace auren
