#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace auren {

// One word as the engine timed it: its text as decoded (as a rule with a
// leading space), its tokens, its start and end in seconds from the start of
// the decoded samples and the mean probability of its tokens.
struct WhisperTimedWord {
    std::string text;
    std::vector<std::int32_t> tokens;
    float start = 0;
    float end = 0;
    float probability = 0;

    bool operator==(const WhisperTimedWord&) const = default;
};

}  // namespace auren
