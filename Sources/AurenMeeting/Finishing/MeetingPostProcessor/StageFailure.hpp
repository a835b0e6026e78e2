#pragma once

#include <string>

namespace auren {

// The failure side of a speaker-labelling stage's result: a sentence for the
// user that becomes the later stages' skip text and the run's problem.
// Carries nothing else and is never thrown.
struct StageFailure {
    std::string message;

    bool operator==(const StageFailure&) const = default;
};

}  // namespace auren
