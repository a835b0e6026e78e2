/*
 * Checks that an in-memory audio track can be read over any range of samples, with zeros standing
 * in where the track has none. Each case reads into a prefilled buffer, so it also shows how many
 * samples were written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "AurenSpeakers/Echo/InMemoryEchoAudio.hpp"

namespace auren {
namespace InMemoryEchoAudioTests {

// Differs from every track sample below and from zero, so a slot that read did not write stands
// out.
constexpr float untouched = 9.0f;

// What a read of `count` samples from `from` leaves in a buffer of 12
// samples that starts out untouched.
std::vector<float> readInto(const InMemoryEchoAudio& source, std::int64_t from, std::int64_t count) {
    std::vector<float> buffer(12, untouched);
    // The pointer carries no length, so a case may not ask for more than the 12 samples.
    source.read(from, count, buffer.data());
    return buffer;
}

TEST(InMemoryEchoAudio, ReadsOutsideTheTrackGiveZeros) {
    const InMemoryEchoAudio abc({1.0f, 2.0f, 3.0f});
    const InMemoryEchoAudio nothing({});
    const float u = untouched;
    struct Case {
        const char* name;
        const InMemoryEchoAudio& source;
        std::int64_t from, count;
        std::vector<float> expected;
    };
    // From -5, a count of 10 covers indices -5 to 4: five zeros, the three samples, two zeros. In
    // the case near the int64 maximum, from + count would overflow.
    const Case cases[] = {
        {"around the track", abc, -5, 10, {0, 0, 0, 0, 0, 1, 2, 3, 0, 0, u, u}},
        {"inside", abc, 1, 2, {2, 3, u, u, u, u, u, u, u, u, u, u}},
        {"before it", abc, -8, 3, {0, 0, 0, u, u, u, u, u, u, u, u, u}},
        {"past its end", abc, 3, 4, {0, 0, 0, 0, u, u, u, u, u, u, u, u}},
        {"far past its end", abc, 1'000'000, 2, {0, 0, u, u, u, u, u, u, u, u, u, u}},
        {"at the last index there is", abc, std::numeric_limits<std::int64_t>::max() - 1, 2,
         {0, 0, u, u, u, u, u, u, u, u, u, u}},
        {"a count of 0", abc, 0, 0, std::vector<float>(12, u)},
        {"a negative count", abc, 0, -3, std::vector<float>(12, u)},
        {"an empty track", nothing, -1, 3, {0, 0, 0, u, u, u, u, u, u, u, u, u}},
    };
    for (const auto& c : cases) EXPECT_EQ(readInto(c.source, c.from, c.count), c.expected) << c.name;
    EXPECT_EQ(abc.sampleCount(), 3);
    EXPECT_EQ(nothing.sampleCount(), 0);
}

}  // namespace InMemoryEchoAudioTests
}  // namespace auren
