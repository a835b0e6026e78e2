#pragma once

#include <optional>
#include <string>
#include <utility>

namespace auren {

// A stretch of words the user deleted in the review, which can be restored.
struct ReviewDeletedWords {
    std::string segmentID;
    std::string text;
    double start = 0;  // seconds
    double end = 0;    // seconds
    std::optional<std::string> track;  // the segment's track, when known

    // Without `end`, the stretch ends where it starts.
    ReviewDeletedWords(std::string segmentID, std::string text, double start, std::optional<double> end = std::nullopt,
                       std::optional<std::string> track = std::nullopt)
        : segmentID(std::move(segmentID)),
          text(std::move(text)),
          start(start),
          end(end.value_or(start)),
          track(std::move(track)) {}

    bool operator==(const ReviewDeletedWords&) const = default;
};

}  // namespace auren
