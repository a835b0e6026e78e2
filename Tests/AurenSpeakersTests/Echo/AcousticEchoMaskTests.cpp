/*
 * Exercises a mask that gives each short audio frame a class (silence, echo or local) and an echo
 * level, and uses them to decide whether a word is echo. Masks are painted with a frame builder or
 * read from bytes, then asked about words, stretches of local speech and the frame at a given
 * time. A word's answer comes from its trusted local frames if it has sounding frames, and from
 * the median level if it is silent. The thresholds are pinned by pairs of cases on either side of
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "EchoMaskTestSupport.hpp"

namespace auren {
namespace AcousticEchoMaskTests {

using Class = AcousticEchoMask::FrameClass;
using Range = AcousticEchoMask::FrameRange;

using EchoMaskFrames::E;
using EchoMaskFrames::Frames;
using EchoMaskFrames::L;
using EchoMaskFrames::S;

// A word over frames first … end−1: from the first centre to the centre of end.
std::optional<bool> wordOver(const AcousticEchoMask& mask, std::int64_t first, std::int64_t end) {
    // Centres lie 0.016 s apart starting at 0.032 s, so frames 10 to 19 are asked for as 0.192 to
    // 0.352 s. The end is exclusive here, while the builder's set takes an inclusive last frame:
    // set(10, 19) matches a word over 10 and 20.
    return mask.isEcho(AcousticEchoMask::centre(first), AcousticEchoMask::centre(end));
}

TEST(AcousticEchoMask, AMaskOfNoFramesAnswersNothing) {
    const auto empty = AcousticEchoMask::make({}, {});
    // A mask without frames is a valid value, distinct from the empty optional that bad input
    // gives.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes().empty());
    EXPECT_EQ(AcousticEchoMask::fromBytes({}, 0), empty);
    for (const auto& [start, end] : std::vector<std::pair<double, double>>{{0, 1}, {0.032, 0.05}, {-1, -0.5}}) {
        EXPECT_EQ(empty->isEcho(start, end), std::nullopt) << start;
    }
    EXPECT_TRUE(empty->localStretches().empty());
    EXPECT_TRUE(empty->localSpeechIntervals().empty());
    EXPECT_EQ(empty->description(), "AcousticEchoMask(frames: 0, echo: 0, local: 0)");
    // The result is clamped to the frame count, which is 0 here, so it is not always the index of
    // an existing frame.
    EXPECT_EQ(empty->firstFrame(5), 0);
}

TEST(AcousticEchoMask, TheDescriptionCountsEchoAndLocalFrames) {
    // Both bounds are inclusive: 0 to 1 paints two frames and 3 to 5 paints three.
    const auto mask = Frames(7).set(0, 1, E).set(3, 5, L).mask();
    EXPECT_EQ(mask.description(), "AcousticEchoMask(frames: 7, echo: 2, local: 3)");
    std::ostringstream stream;
    stream << mask;
    EXPECT_EQ(stream.str(), mask.description());
}

TEST(AcousticEchoMask, ArraysThatCannotBeAMaskGiveNone) {
    // Three grounds for refusal: arrays of different length, a class of 3, and a class of 255.
    // Levels have no such limit, and the whole signed byte range is accepted.
    EXPECT_FALSE(AcousticEchoMask::make({0, 1}, {0}));
    EXPECT_FALSE(AcousticEchoMask::make({0, 3}, {0, 0}));
    EXPECT_FALSE(AcousticEchoMask::make({255}, {0}));
    EXPECT_TRUE(AcousticEchoMask::make({0, 1, 2}, {-128, 0, 127}));
}

TEST(AcousticEchoMask, StoredBytesAreCheckedAgainstTheCount) {
    const std::vector<std::uint8_t> seven{0, 1, 2, 0, 0, 0, 0};
    const std::vector<std::uint8_t> eight{0, 1, 2, 0, 0x80, 0x7F, 0x00, 0xF6};
    const std::vector<std::uint8_t> badClass{0, 3, 2, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        // A reference, so the vectors named in the rows must outlive the table. The temporary
        // behind the empty braces lives as long as the array, because brace initialisation of an
        // aggregate extends it.
        const std::vector<std::uint8_t>& bytes;
        std::int64_t count;
        bool accepted;
    };
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // A mask of n frames takes exactly 2n bytes. Seven bytes must fail for 3, which halving with
    // truncation would let through, and for 4, which rounding up would. Doubling the largest count
    // overflows, so the check has to hold without relying on that product.
    const Case cases[] = {
        {"odd length, count 3", seven, 3, false},
        {"odd length, count 4", seven, 4, false},
        {"odd length, half rounded up", seven, 4, false},
        {"count too small", eight, 3, false},
        {"count too large", eight, 5, false},
        {"negative count", eight, -4, false},
        {"largest count", eight, huge, false},
        {"largest count over no bytes", {}, huge, false},
        {"class byte 3", badClass, 4, false},
        {"matching count", eight, 4, true},
    };
    for (const auto& c : cases) {
        const auto mask = AcousticEchoMask::fromBytes(c.bytes, c.count);
        EXPECT_EQ(mask.has_value(), c.accepted) << c.name;
        if (mask) {
            EXPECT_EQ(mask->bytes(), c.bytes) << c.name;
        }
    }
    // The first four bytes are the classes and the last four the levels of the same frames; 0xF6
    // read as a signed byte is −10, or −5 dB.
    const auto mask = AcousticEchoMask::fromBytes(eight, 4);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->classes(), (std::vector<std::uint8_t>{0, 1, 2, 0}));
    // Levels are two's complement half decibels: 0x80 is −64 dB, 0x7F +63.5 dB.
    EXPECT_EQ(mask->echoLevels(), (std::vector<std::int8_t>{-128, 127, 0, -10}));
    EXPECT_EQ(mask->frameClass(0), Class::silence);
    EXPECT_EQ(mask->frameClass(1), Class::echo);
    EXPECT_EQ(mask->frameClass(2), Class::local);
}

TEST(AcousticEchoMask, RawClassValuesAboveTwoAreNoClass) {
    EXPECT_EQ(AcousticEchoMask::frameClassFromRawValue(0), Class::silence);
    EXPECT_EQ(AcousticEchoMask::frameClassFromRawValue(1), Class::echo);
    EXPECT_EQ(AcousticEchoMask::frameClassFromRawValue(2), Class::local);
    EXPECT_EQ(AcousticEchoMask::frameClassFromRawValue(3), std::nullopt);
}

TEST(AcousticEchoMask, FirstFrameCentredAtOrAfterATime) {
    const auto mask = Frames(10).mask();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        std::int64_t frame;
    };
    // The answer is clamped to 0 through 10, where 10 means that no frame is centred that late.
    // NaN gives 0, and 1e300 and infinity must be caught before conversion to an integer, which is
    // undefined for values out of range.
    const Case cases[] = {
        {0.032, 0},  {0.0321, 1}, {0.048, 1},          {0.0, 0},  {-3, 0},  {-inf, 0},
        {nan, 0},    {AcousticEchoMask::centre(9), 9},  {AcousticEchoMask::centre(9) + 1e-9, 10},  {0.5, 10}, {1e300, 10}, {inf, 10},
    };
    for (const auto& c : cases) EXPECT_EQ(mask.firstFrame(c.seconds), c.frame) << c.seconds;
    // Every centre, computed as the mask computes it, finds its own frame
    // however the division rounds.
    const auto hour = Frames(225'000).mask();
    // 225,000 frames of 0.016 s make an hour, and steps of 997 sample it throughout. A centre must
    // give its own frame, and the very next double after it the following one, so a rounding
    // tolerance in the search would fail the second check.
    for (std::int64_t f = 0; f < 225'000; f += 997) {
        EXPECT_EQ(hour.firstFrame(AcousticEchoMask::centre(f)), f) << f;
        EXPECT_EQ(hour.firstFrame(std::nextafter(AcousticEchoMask::centre(f), 1e9)), f + 1) << f;
    }
}

TEST(AcousticEchoMask, WordsTheMaskCannotJudgeGiveNone) {
    const auto mask = Frames(10).set(0, 9, E).mask();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Besides times that are not finite, a word starting at 0.177 s has no frame to judge, as the
    // last centre is at 0.176 s.
    for (const auto& [start, end] :
         std::vector<std::pair<double, double>>{{nan, 0.1}, {0.1, nan}, {-inf, 0.1}, {0.1, inf}, {0.177, 0.3}}) {
        EXPECT_EQ(mask.isEcho(start, end), std::nullopt) << start << " " << end;
    }
    // The last frame's centre itself still has its frame.
    EXPECT_EQ(mask.isEcho(AcousticEchoMask::centre(9), 0.3), true);
}

TEST(AcousticEchoMask, AWordEndingBeforeItStartsJudgesItsFirstFrame) {
    // 0.05 … 0.04 s: frame 2 (centred at 0.064 s) alone.
    const auto echoAtTwo = Frames(6).set(0, 5, L, -20).set(2, 2, E).mask();
    // The neighbours have the opposite class in each mask, so judging a frame other than 2 would
    // flip the answer.
    const auto localAtTwo = Frames(6).set(0, 5, E).set(2, 2, L, -20).mask();
    EXPECT_EQ(echoAtTwo.isEcho(0.05, 0.04), true);
    EXPECT_EQ(localAtTwo.isEcho(0.05, 0.04), false);
}

TEST(AcousticEchoMask, AWordIsLocalWhenAtLeastThreeTenthsOfItsSoundingFramesAreTrusted) {
    struct Case {
        const char* name;
        Frames frames;
        std::int64_t first, end;
        bool echo;
    };
    // Local frames at −20 dB are trusted by themselves; 0 dB local frames far
    // from any evidence are not.
    const Case cases[] = {
        {"3 trusted of 10 sounding", Frames(40).set(10, 19, E).set(10, 12, L, -20), 10, 20, false},
        {"2 trusted of 10 sounding", Frames(40).set(10, 19, E).set(10, 11, L, -20), 10, 20, true},
        {"silence does not count", Frames(40).set(10, 19, E).set(10, 11, L, -20).set(14, 19, S), 10, 20, false},
        {"one echo frame", Frames(40).set(20, 20, E), 20, 21, true},
        {"one trusted local frame", Frames(40).set(20, 20, L, -20), 20, 21, false},
        {"one untrusted local frame", Frames(40).set(20, 20, L, 0), 20, 21, true},
        {"untrusted local frames", Frames(40).set(10, 12, L, 0), 10, 13, true},
    };
    for (const auto& c : cases) EXPECT_EQ(wordOver(c.frames.mask(), c.first, c.end), c.echo) << c.name;
}

TEST(AcousticEchoMask, WordsFindTheirTrustedStretchesAmongMany) {
    // Trusted: 12 … 13 and 17 … 31 (0 dB frames 10 and 11 are not).
    const auto mask = Frames(60).set(10, 12, L, 0).set(17, 30, L, -1.5).mask();
    struct Case {
        std::int64_t first, end;
        bool echo;
    };
    const Case cases[] = {
        {10, 12, true},   // 2 sounding, none trusted
        {10, 13, false},  // 3 sounding, 1 trusted
        {11, 13, false},  // 2 sounding, 1 trusted
        {5, 20, false},   // 6 sounding, 4 trusted
        {13, 17, true},   // silence that the echo explains (0 dB)
        {25, 40, false},  // 6 trusted
    };
    for (const auto& c : cases) EXPECT_EQ(wordOver(mask, c.first, c.end), c.echo) << c.first << " … " << c.end;
    // Many stretches: every other frame trusted, so each word lands among them.
    Frames comb(400);
    // Local and echo frames alternate, so a word of ten frames holds five trusted ones out of ten
    // and is local wherever it begins.
    for (std::int64_t f = 0; f < 400; f += 2) comb.set(f, f, L, -20).set(f + 1, f + 1, E);
    const auto combMask = comb.mask();
    for (std::int64_t first = 0; first < 390; first += 7) EXPECT_EQ(wordOver(combMask, first, first + 10), false) << first;
}

TEST(AcousticEchoMask, SilentWordsAreEchoWhenTheMedianLevelIsAtLeastMinusFiveDecibels) {
    struct Case {
        std::vector<double> levels;
        bool echo;
    };
    // An even number of levels takes the mean of the middle two: −6 and −4 give −5, which is still
    // echo, while −6 and −5 give −5.5, which is not.
    const Case cases[] = {
        {{-6, -4}, true},     // median −5
        {{-6, -5}, false},    // median −5.5
        {{-4, -6}, true},     // order does not matter
        {{-10, 0, -4}, true}, // the middle one
        {{-10, -6, 0}, false},
        {{-64}, false},
        {{63.5}, true},
    };
    for (const auto& c : cases) {
        Frames frames(20);
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            // Each level gets one silent frame from frame 5 on, so the word has no sounding frames
            // and the median alone decides.
            frames.set(5 + static_cast<std::int64_t>(i), 5 + static_cast<std::int64_t>(i), S, c.levels[i]);
        }
        EXPECT_EQ(wordOver(frames.mask(), 5, 5 + static_cast<std::int64_t>(c.levels.size())), c.echo)
            << ::testing::PrintToString(c.levels);
    }
}

TEST(AcousticEchoMask, LocalRunsCloserThanThreeTenthsOfASecondAreOneStretch) {
    using Stretch = AcousticEchoMask::LocalStretch;
    // Three evidence frames, a gap, two more.
    const auto joined = Frames(60).set(0, 2, L, -8).set(21, 22, L, -8).mask();
    // Frames 3 to 20 lie between the runs: 18 × 0.016 = 0.288 s, so they join. One more frame
    // makes 0.304 s and keeps them apart. The range is half open, and the number after it counts
    // the evidence frames, 3 + 2.
    EXPECT_EQ(joined.localStretches(), (std::vector<Stretch>{{Range{0, 23}, 5}}));
    const auto apart = Frames(60).set(0, 2, L, -8).set(22, 23, L, -8).mask();
    EXPECT_EQ(apart.localStretches(), (std::vector<Stretch>{{Range{0, 3}, 3}, {Range{22, 24}, 2}}));
    // Only levels below −6 dB are evidence.
    const auto weak = Frames(60).set(10, 14, L, -6).set(12, 12, L, -6.5).mask();
    EXPECT_EQ(weak.localStretches(), (std::vector<Stretch>{{Range{10, 15}, 1}}));

    // The first stretch plays from 0 (its lead would start before the track)
    // to 0.208 s after its last centre; the second has too little evidence.
    const auto intervals = apart.localSpeechIntervals();
    ASSERT_EQ(intervals.size(), 1u);
    EXPECT_EQ(intervals[0].start, 0.0);
    EXPECT_NEAR(intervals[0].end, AcousticEchoMask::centre(2) + 0.208, 1e-12);
    // Two evidence frames are too few and the first stretch's three are enough. The stretch itself
    // reaches half a frame, 0.008 s, beyond its outer centres.
    const Stretch stretch{Range{22, 24}, 2};
    EXPECT_FALSE(stretch.hasEvidence());
    EXPECT_NEAR(stretch.start(), AcousticEchoMask::centre(22) - 0.008, 1e-12);
    EXPECT_NEAR(stretch.end(), AcousticEchoMask::centre(23) + 0.008, 1e-12);

    const auto later = Frames(100).set(50, 53, L, -8).mask().localSpeechIntervals();
    ASSERT_EQ(later.size(), 1u);
    // The interval is wider than the stretch, by 0.064 s before and 0.2 s after, on top of the
    // half frame at each end. Here the lead fits, so nothing is cut off at 0.
    EXPECT_NEAR(later[0].start, AcousticEchoMask::centre(50) - 0.072, 1e-12);
    EXPECT_NEAR(later[0].end, AcousticEchoMask::centre(53) + 0.208, 1e-12);
}

TEST(AcousticEchoMask, CountingEveryLocalFrameTrustsWhatTheWordRuleDoesNot) {
    // Local frames above −1 dB: none is trusted.
    const auto mask = Frames(40).set(5, 9, L, 0).set(12, 14, L, 0).mask();
    const auto everyFrame = mask.countingEveryLocalFrame();
    // The word has eight local frames and no other sounding ones. Under the usual rule none is
    // trusted and it counts as echo; with each of them counted it is local.
    EXPECT_EQ(wordOver(mask, 5, 15), true);
    EXPECT_EQ(wordOver(everyFrame, 5, 15), false);
    EXPECT_EQ(everyFrame.classes(), mask.classes());
    EXPECT_EQ(everyFrame.echoLevels(), mask.echoLevels());
    // Classes, levels and bytes agree, yet the masks differ, so equality also covers which frames
    // are trusted. The bytes do not carry that, and a mask stored and read back loses the choice.
    EXPECT_NE(mask, everyFrame);
    EXPECT_EQ(everyFrame.bytes(), mask.bytes());
    // The original mask is left as it was, since the call returns a new one.
    EXPECT_EQ(mask, Frames(40).set(5, 9, L, 0).set(12, 14, L, 0).mask());
    // One run of trusted frames is the same stretch either way.
    const auto trusted = Frames(40).set(5, 9, L, -20).mask();
    EXPECT_EQ(trusted.countingEveryLocalFrame(), trusted);
}

}  // namespace AcousticEchoMaskTests
}  // namespace auren
