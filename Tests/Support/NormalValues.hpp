#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace auren::testsupport {

// `count` values drawn from a normal distribution of `mean` and `spread`
// (its standard deviation), the same for the same `seed` on every run.
inline std::vector<float> normalValues(std::size_t count, unsigned seed, float mean, float spread) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(mean, spread);
    std::vector<float> values(count);
    for (auto& value : values) value = normal(random);
    return values;
}

// The same around 0.
inline std::vector<float> normalValues(std::size_t count, unsigned seed, float spread = 1.0f) {
    return normalValues(count, seed, 0.0f, spread);
}

}  // namespace auren::testsupport
