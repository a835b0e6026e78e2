#pragma once

#include <optional>
#include <string>
#include <vector>

namespace auren {

// What a click that joins a paragraph to the one before it asks for.
struct ReviewParagraphJoin {
    // The turns to give to the speaker of the paragraph before; empty when
    // the two already share a speaker.
    std::vector<std::string> reassign;
    // The speaker of the paragraph before.
    std::optional<std::string> speakerID;
    // The joined paragraph's turns; never empty.
    std::vector<std::string> turnIDs;

    // The turn the join mark is set on.
    const std::string& turnID() const { return turnIDs.front(); }

    bool operator==(const ReviewParagraphJoin&) const = default;
};

}  // namespace auren
