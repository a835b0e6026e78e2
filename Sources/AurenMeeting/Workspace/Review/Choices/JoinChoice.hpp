#pragma once

#include <utility>

#include "AurenMeeting/Workspace/Review/Choices/ReviewJoinRequest.hpp"

namespace auren {

// The join a menu item or an accessibility action carries (held by a
// shared pointer); made only with its request, which never changes.
class JoinChoice {
public:
    explicit JoinChoice(ReviewJoinRequest request) : request(std::move(request)) {}

    const ReviewJoinRequest request;
};

}  // namespace auren
