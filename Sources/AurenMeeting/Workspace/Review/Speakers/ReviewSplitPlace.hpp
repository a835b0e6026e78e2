#pragma once

#include <string>
#include <utility>
#include <variant>

#include "AurenCore/Speakers/WordRef.hpp"

namespace auren {

// Where a split of a turn at the word the user chose falls.
struct ReviewSplitPlace {
    // Inside the turn: its second part begins at `word`.
    struct Inside {
        std::string turnID;
        WordRef word;
        bool operator==(const Inside&) const = default;
    };
    // Before the turn's first word: nothing to split inside it.
    struct TurnStart {
        std::string turnID;
        bool operator==(const TurnStart&) const = default;
    };
    // After the turn's last word.
    struct TurnEnd {
        std::string turnID;
        bool operator==(const TurnEnd&) const = default;
    };

    std::variant<Inside, TurnStart, TurnEnd> value;

    static ReviewSplitPlace inside(std::string turnID, WordRef word) {
        return {Inside{std::move(turnID), std::move(word)}};
    }
    static ReviewSplitPlace turnStart(std::string turnID) { return {TurnStart{std::move(turnID)}}; }
    static ReviewSplitPlace turnEnd(std::string turnID) { return {TurnEnd{std::move(turnID)}}; }

    bool operator==(const ReviewSplitPlace&) const = default;
};

}  // namespace auren
