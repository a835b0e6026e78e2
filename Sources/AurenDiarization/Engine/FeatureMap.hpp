#pragma once

#include <cstddef>
#include <vector>

namespace auren {

// The activations of the speaker-embedding network for one piece of speech:
// `channels` planes of `bins` rows of `frames` values, frames innermost
// (values[(channel * bins + bin) * frames + frame]).
struct FeatureMap {
    std::size_t channels = 0;
    std::size_t bins = 0;
    std::size_t frames = 0;
    std::vector<float> values;

    bool operator==(const FeatureMap&) const = default;
};

}  // namespace auren
