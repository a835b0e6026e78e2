#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace auren {

// Voices a review is to learn for one person (ReviewSession::EnrollRequest).
struct ReviewEnrollRequest {
    // The people store's forget epoch when the learning was asked (0 when it
    // has none): a forget since then cancels the request.
    std::int64_t epoch = 0;
    // The edit batches that asked for it; `earlierReview` for a request
    // carried over from an earlier review of the meeting.
    std::set<std::string> batches;

    static constexpr const char* earlierReview = "earlier-review";

    bool operator==(const ReviewEnrollRequest&) const = default;
};

}  // namespace auren
