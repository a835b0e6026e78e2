#pragma once

#include <utility>

#include "AurenMeeting/Workspace/Review/Choices/ReviewSplitRequest.hpp"

namespace auren {

// The split a menu item or an accessibility action carries (held by a
// shared pointer); made only with its request, which never changes.
class SplitChoice {
public:
    explicit SplitChoice(ReviewSplitRequest request) : request(std::move(request)) {}

    const ReviewSplitRequest request;
};

}  // namespace auren
