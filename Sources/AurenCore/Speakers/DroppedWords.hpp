#pragma once

#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"

namespace auren {

// A group of words left out of every turn of a run, with the reason.
struct DroppedWords {
    std::vector<WordSpan> spans;
    std::string reason;  // free text; the builder writes "echo"

    bool operator==(const DroppedWords&) const = default;
};

void to_json(nlohmann::json& j, const DroppedWords& value);
void fromJSON(const JSONReader& reader, DroppedWords& value);

}  // namespace auren
