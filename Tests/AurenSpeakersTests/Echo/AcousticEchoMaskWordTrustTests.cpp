/*
 * Checks which local frames of an echo mask are trusted, given the classes and levels of the
 * frames around them. The `trusted` helper turns short lists of local frames into the two byte
 * columns that the mask code reads, and hands back the trusted frames as ranges. The last test
 * takes the same rule through a mask read from bytes and sees it change the answer for a word.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

namespace auren {
namespace AcousticEchoMaskWordTrustTests {

using Range = AcousticEchoMask::FrameRange;

// Local frames at the given levels (decibels) in a mask of `count` frames,
// every other frame silence at 0 dB.
struct Local {
    std::vector<std::int64_t> frames;
    double db;
};

std::vector<Range> trusted(std::size_t count, const std::vector<Local>& locals) {
    std::vector<std::uint8_t> classes(count, 0);
    std::vector<std::int8_t> levels(count, 0);
    for (const auto& local : locals) {
        for (const auto f : local.frames) {
            // Class 2 is local. Levels are stored in half decibels, so -19.5 dB becomes -39 and
            // -20 dB becomes -40. A frame listed twice keeps the later level.
            classes[static_cast<std::size_t>(f)] = 2;
            levels[static_cast<std::size_t>(f)] = static_cast<std::int8_t>(std::lround(local.db * 2));
        }
    }
    return AcousticEchoMask::trustedWordFrames(classes, levels);
}

std::vector<std::int64_t> run(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> frames;
    for (std::int64_t f = first; f <= last; ++f) frames.push_back(f);
    return frames;
}

TEST(AcousticEchoMaskWordTrust, LocalFramesAreTrustedOnlyWithSupportFromTheLevels) {
    struct Case {
        const char* name;
        std::vector<Local> locals;
        std::vector<Range> expected;
    };
    std::vector<std::int64_t> everyFourth;
    std::vector<Range> eachAlone;
    // Neighbours have three frames between them, the widest gap that still joins one utterance.
    // The frames in the gaps are silence, so each trusted range is a single frame long.
    for (std::int64_t f = 0; f < 60; f += 4) {
        everyFourth.push_back(f);
        eachAlone.push_back(Range{f, f + 1});
    }
    // Ranges exclude their end. Frames 10 and 28 are 18 apart and support each other; 10 and 29
    // are 19 apart, so only frame 20 still has both others near it. In the sustained case the four
    // frames 13 … 16 split two utterances. Within 18 frames, frame 12 has all 14 quiet frames 17 …
    // 30, frame 11 only 13.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"a lone frame at -20 dB", {{{30}, -20}}, {{30, 31}}},
        {"a lone frame at -19.5 dB", {{{30}, -19.5}}, {}},
        {"three evidence frames within reach of each other", {{{10, 20, 28}, -7}}, {{10, 11}, {20, 21}, {28, 29}}},
        {"the third one frame too far", {{{10, 20, 29}, -7}}, {{20, 21}}},
        {"five quiet frames", {{run(20, 24), -2}}, {{20, 25}}},
        {"two quiet frames", {{run(20, 21), -2}}, {}},
        {"three frames between, one utterance", {{{10, 11, 15}, -2}}, {{10, 12}, {15, 16}}},
        {"four frames between, two utterances", {{{10, 11, 16}, -2}}, {}},
        {"exactly -1 dB is not quiet", {{run(20, 22), -1}}, {}},
        {"half quiet is not enough", {{{20, 21}, -1.5}, {{22, 23}, -1}}, {}},
        {"three of four quiet", {{{20, 21, 22}, -1.5}, {{23}, -1}}, {{20, 24}}},
        {"the sustained window alone", {{run(10, 12), 0}, {run(17, 30), -1.5}}, {{12, 13}, {17, 31}}},
        {"every fourth frame, one utterance", {{everyFourth, -1.5}}, eachAlone},
    };
    for (const auto& c : cases) EXPECT_EQ(trusted(60, c.locals), c.expected) << c.name;
}

TEST(AcousticEchoMaskWordTrust, OnlyLocalFramesAreEverTrusted) {
    // Echo and silence frames at any level stay untrusted, and count as
    // neither evidence nor quiet frames of the local ones around them.
    std::vector<std::uint8_t> classes(60, 1);
    // -128 stands for -64 dB, far below the limits in the cases above. Frame 30 itself is at 0 dB,
    // so it could gain trust only from its neighbours.
    std::vector<std::int8_t> levels(60, -128);
    for (std::size_t f = 0; f < 60; f += 2) classes[f] = 0;
    classes[30] = 2;
    levels[30] = 0;
    EXPECT_TRUE(AcousticEchoMask::trustedWordFrames(classes, levels).empty());
    EXPECT_TRUE(AcousticEchoMask::trustedWordFrames({}, {}).empty());
}

TEST(AcousticEchoMaskWordTrust, TheMaskKeepsTheTrustedFramesItWasBuiltWith) {
    // Read back from bytes, a mask trusts the same frames: a word over frames
    // 10 … 14 is local with them and echo without.
    std::vector<std::uint8_t> bytes(120, 0);
    // The 60 classes come first, then the 60 levels. The byte 252 reads back as -4, which is -2
    // dB, quiet enough for all five frames.
    for (std::size_t f = 10; f < 15; ++f) {
        bytes[f] = 2;
        bytes[60 + f] = static_cast<std::uint8_t>(-4);
    }
    const auto mask = AcousticEchoMask::fromBytes(bytes, 60);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->isEcho(AcousticEchoMask::centre(10), AcousticEchoMask::centre(15)), false);
    // Only two of the five frames stay quiet, so none is trusted and the word becomes echo
    // although its frames are still classed local.
    bytes[60 + 12] = 0;
    bytes[60 + 13] = 0;
    bytes[60 + 14] = 0;
    const auto louder = AcousticEchoMask::fromBytes(bytes, 60);
    ASSERT_TRUE(louder);
    EXPECT_EQ(louder->isEcho(AcousticEchoMask::centre(10), AcousticEchoMask::centre(15)), true);
}

}  // namespace AcousticEchoMaskWordTrustTests
}  // namespace auren
