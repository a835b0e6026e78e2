#include "AurenSpeakers/Echo/InMemoryEchoAudio.hpp"

#include <algorithm>
#include <cstddef>

namespace auren {

void InMemoryEchoAudio::read(std::int64_t from, std::int64_t count, float* destination) const {
    if (count <= 0) return;
    std::fill(destination, destination + count, 0.0f);
    // A read wholly past the end is all zeros; otherwise `from` is below the
    // sample count, so `from + count` cannot overflow.
    if (from >= sampleCount()) return;
    const std::int64_t begin = std::max<std::int64_t>(from, 0);
    const std::int64_t end = std::min<std::int64_t>(from + count, sampleCount());
    if (begin >= end) return;
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end),
              destination + (begin - from));
}

}  // namespace auren
