/*
 * Produces a reproducible stream of random bits and derives uniform and normal numbers from it.
 * Each number depends on how many were drawn before, so changing the order or count of draws
 * changes all that follow.
 */
#include "AurenPocket/Engine/SeededGenerator.hpp"

#include <cmath>
#include <cstddef>

namespace auren {

namespace {

std::uint64_t seededGeneratorSplitMix(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// bits must lie from 1 to 63, as shifting a 64-bit value by 64 is undefined.
constexpr std::uint64_t seededGeneratorRotate(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

}  // namespace

SeededGenerator::SeededGenerator(std::uint64_t seed) {
    std::uint64_t mix = seed;
    // Four successive outputs are always distinct, so the state is never all zero, from which
    // xoshiro could not move; a seed of 0 works too.
    for (auto& word : state_) word = seededGeneratorSplitMix(mix);
}

std::uint64_t SeededGenerator::next() {
    // The result and the shifted word both need state_[1] as it was before the exclusive-ors
    // below.
    const std::uint64_t result = seededGeneratorRotate(state_[1] * 5, 7) * 9;
    const std::uint64_t shifted = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= shifted;
    state_[3] = seededGeneratorRotate(state_[3], 45);
    return result;
}

double SeededGenerator::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double SeededGenerator::logarithm(double x) {
    // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); log m = 2 atanh(s) with
    // s = (m - 1) / (m + 1), |s| < 0.172, summed to far below one ulp.
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent);  // exact: [0.5, 1)
    if (mantissa < 0.70710678118654752440) {
        // For x = 8, frexp gives 0.5 and 4, which become 1.0 and 3; s is then 0 and the result 3 *
        // ln 2.
        mantissa *= 2.0;
        exponent -= 1;
    }
    const double s = (mantissa - 1.0) / (mantissa + 1.0);
    const double s2 = s * s;
    double sum = 0.0;
    // Horner's scheme for 1 + s2/3 + s2^2/5 and so on, starting from the smallest term.
    for (int k = 39; k >= 1; k -= 2) sum = sum * s2 + 1.0 / static_cast<double>(k);
    constexpr double ln2High = 6.93147180369123816490e-01;  // 0x3FE62E42FEE00000: exact times any exponent
    constexpr double ln2Low = 1.90821492927058770002e-10;
    const double e = static_cast<double>(exponent);
    return e * ln2High + (2.0 * s * sum + e * ln2Low);
}

double SeededGenerator::normal() {
    if (hasSpareNormal_) {
        hasSpareNormal_ = false;
        return spareNormal_;
    }
    while (true) {
        const double u = 2.0 * uniform() - 1.0;
        const double v = 2.0 * uniform() - 1.0;
        const double s = u * u + v * v;
        // Zero would break the logarithm and the division. With u = v = 0.5, s is 0.5, the factor
        // about 1.665, and both normals about 0.833.
        if (s <= 0.0 || s >= 1.0) continue;
        const double factor = std::sqrt(-2.0 * logarithm(s) / s);
        spareNormal_ = v * factor;
        hasSpareNormal_ = true;
        return u * factor;
    }
}

// A spare normal carries over between calls, so filling 3 and then 1 gives the same numbers as
// filling 4.
void SeededGenerator::fillNormal(float* values, std::size_t count, double temperature) {
    const double scale = std::sqrt(temperature);
    for (std::size_t index = 0; index < count; ++index) values[index] = static_cast<float>(normal() * scale);
}

}  // namespace auren
