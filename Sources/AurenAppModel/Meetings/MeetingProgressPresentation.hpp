#pragma once

#include <optional>
#include <string>

#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

namespace auren {

// How the meetings list shows a meeting's post-processing: a title naming
// the work (and the track it works on) and how far it has come.
struct MeetingProgressPresentation {
    std::string title;
    // 0 … 1; absent when the progress has no fraction or one that is not finite.
    std::optional<double> fraction;

    explicit MeetingProgressPresentation(const PostProcessingProgress& progress);

    // The fraction times 100, rounded down.
    std::optional<int> percent() const;
};

}  // namespace auren
