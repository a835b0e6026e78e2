#pragma once

#include <optional>
#include <string>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"

namespace auren {

// A request to join a row of the turn list to the row before it, or the
// next row to it, as the turn list hands it to the review window.
struct ReviewJoinRequest {
    std::string paragraphID;  // the row asked from: the ID of its first turn
    bool forward = false;     // false: this row to the one before; true: the next row to this one
    // Where the request is anchored: the row's first word (menus, actions,
    // Delete in the word field) or the field's last word (Forward Delete).
    WordRef word;
    std::optional<std::string> turnID;  // the turn holding `word`
    ReviewRevision seen;                // the words shown when it was asked
    bool fromField = false;             // a key in the open word field asked

    bool operator==(const ReviewJoinRequest&) const = default;
};

}  // namespace auren
