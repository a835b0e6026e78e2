#pragma once

#include <string>
#include <utility>
#include <variant>

#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphJoin.hpp"

namespace auren {

// The review window's answer to a join request.
struct ReviewJoinResolution {
    // Join: these turns take that speaker and the row joins.
    struct Join {
        ReviewParagraphJoin join;
        bool operator==(const Join&) const = default;
    };
    // The join cannot be done now; `message` says why.
    struct Refused {
        std::string message;
        bool operator==(const Refused&) const = default;
    };
    // There is nothing to join in that direction; `message` says so.
    struct Nothing {
        std::string message;
        bool operator==(const Nothing&) const = default;
    };

    std::variant<Join, Refused, Nothing> value;

    static ReviewJoinResolution join(ReviewParagraphJoin join) { return {Join{std::move(join)}}; }
    static ReviewJoinResolution refused(std::string message) { return {Refused{std::move(message)}}; }
    static ReviewJoinResolution nothing(std::string message) { return {Nothing{std::move(message)}}; }

    bool operator==(const ReviewJoinResolution&) const = default;
};

}  // namespace auren
