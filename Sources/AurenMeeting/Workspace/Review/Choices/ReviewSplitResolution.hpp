#pragma once

#include <string>
#include <utility>
#include <variant>

#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphSplit.hpp"

namespace auren {

// The review window's answer to a split request.
struct ReviewSplitResolution {
    // A turn split at a word, or a row break before a turn.
    struct Split {
        ReviewParagraphSplit split;
        bool operator==(const Split&) const = default;
    };
    // The split cannot be done; `message` says why.
    struct Refused {
        std::string message;
        bool operator==(const Refused&) const = default;
    };

    std::variant<Split, Refused> value;

    static ReviewSplitResolution split(ReviewParagraphSplit split) { return {Split{std::move(split)}}; }
    static ReviewSplitResolution refused(std::string message) { return {Refused{std::move(message)}}; }

    bool operator==(const ReviewSplitResolution&) const = default;
};

}  // namespace auren
