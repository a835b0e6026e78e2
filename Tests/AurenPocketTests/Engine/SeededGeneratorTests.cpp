/*
 * Checks SeededGenerator from its raw 64-bit numbers up to the normal numbers, and its own
 * logarithm against std::log. Raw numbers must match exactly, while values compared with
 * floating-point references get a small tolerance. Seeds are fixed, so even the statistical test
 * gives the same result on every run of the same build.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "AurenPocket/Engine/SeededGenerator.hpp"

namespace auren {
namespace SeededGeneratorTests {

struct BitsCase {
    std::uint64_t seed;
    std::vector<std::uint64_t> first;
};

// The published xoshiro256** over SplitMix64 seeding, worked out apart from
// this code: a change of algorithm or seeding changes every voice's sound.
TEST(SeededGenerator, GivesThePublishedXoshiroSequence) {
    const std::vector<BitsCase> cases{
        {0, {0x99ec5f36cb75f2b4ull, 0xbf6e1f784956452aull, 0x1a5f849d4933e6e0ull}},
        {0x4D55524D454C5F31ull, {0x8669bb8854d0ea35ull, 0x3062172ec4bb2706ull}},
    };
    for (const auto& row : cases) {
        SeededGenerator generator(row.seed);
        for (const std::uint64_t expected : row.first) EXPECT_EQ(generator.next(), expected) << row.seed;
    }
}

TEST(SeededGenerator, NormalNumbersAreTheSameForASeedAndDifferForAnother) {
    // Polar-method pairs of seed 42, as a double-precision reference with the
    // platform's log works them out; ours agree to rounding.
    const std::vector<double> reference{-0.7262191382447857, -0.21119691823195985, 0.2216227015035933,
                                        0.5227716877560146, 0.46417731016247366};
    SeededGenerator first(42);
    SeededGenerator again(42);
    SeededGenerator other(43);
    // Five values are an odd count, so the loop ends on the first number of a third pair and also
    // covers the step from one pair to the next.
    for (const double expected : reference) {
        const double value = first.normal();
        EXPECT_NEAR(value, expected, 1e-14);
        // Two generators with one seed run the same arithmetic, so these must be equal to the last
        // bit, without a tolerance.
        EXPECT_EQ(again.normal(), value);
    }
    EXPECT_NEAR(other.normal(), 0.07574180118668693, 1e-14);
}

TEST(SeededGenerator, NormalNumbersHaveUnitVarianceAndTemperatureScalesIt) {
    SeededGenerator generator(7);
    std::vector<float> values(40000);
    // The last argument is a variance, not a standard deviation: 0.7 spreads the values by about
    // 0.837, its square root.
    generator.fillNormal(values.data(), values.size(), 0.7);
    double sum = 0.0;
    double squares = 0.0;
    for (const float value : values) {
        sum += value;
        squares += static_cast<double>(value) * value;
    }
    const double mean = sum / static_cast<double>(values.size());
    const double variance = squares / static_cast<double>(values.size()) - mean * mean;
    // With 40000 values the mean strays by about sqrt(0.7 / 40000) = 0.004 and the variance by
    // about 0.005, so both limits leave several times that room.
    EXPECT_NEAR(mean, 0.0, 0.02);
    EXPECT_NEAR(variance, 0.7, 0.03);
}

TEST(SeededGenerator, OwnLogarithmMatchesTheReferenceAcrossRanges) {
    for (const double x : {1e-300, 4.9e-324, 1e-17, 0.0625, 0.5, 0.7071067811865475, 0.99999999, 1.0, 1.0000001,
                           1.4142135623730951, 2.0, 10.0, 12345.678, 1e300}) {
        const double expected = std::log(x);
        // The tolerance is relative: for x = 10 it is about 9e-16, roughly two rounding steps of
        // the result. At x = 1 the logarithm is zero and only the 1e-300 remains, so the result
        // must be practically exact there.
        EXPECT_NEAR(SeededGenerator::logarithm(x), expected, std::abs(expected) * 4e-16 + 1e-300) << x;
    }
}

}  // namespace SeededGeneratorTests
}  // namespace auren
