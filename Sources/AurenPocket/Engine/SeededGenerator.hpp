#pragma once

#include <array>
#include <cstdint>

namespace auren {

// The engine's own random numbers: the same seed gives the same numbers on
// every machine and with every standard library. Uniform numbers come from
// xoshiro256** seeded through SplitMix64; normal numbers from Marsaglia's
// polar method over a logarithm of our own, so no platform's libm or
// distribution code takes part. Arithmetic is IEEE double (+, -, *, / and
// square root, all correctly rounded) in a fixed order.
class SeededGenerator {
public:
    explicit SeededGenerator(std::uint64_t seed);

    // The next 64 random bits.
    std::uint64_t next();
    // A double in [0, 1) with 53 random bits.
    double uniform();
    // A standard normal number (mean 0, variance 1).
    double normal();
    // `count` normal numbers scaled by the square root of `temperature`
    // (a variance of `temperature`), narrowed to float.
    void fillNormal(float* values, std::size_t count, double temperature);

    // The natural logarithm of a positive finite x, to within a few units
    // in the last place, from +, -, *, / only.
    static double logarithm(double x);

private:
    std::array<std::uint64_t, 4> state_{};
    double spareNormal_ = 0.0;
    bool hasSpareNormal_ = false;
};

}  // namespace auren
