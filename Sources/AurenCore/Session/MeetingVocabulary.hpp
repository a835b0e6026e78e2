#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The words and phrases a meeting is transcribed with (vocabulary.json and
// the temporary file handed to the recorder). Reading neither cleans nor
// checks the strings: writers clean them first.
struct MeetingVocabulary {
    static constexpr std::size_t maximumEntries = 1000;
    static constexpr std::size_t maximumLength = 100;  // user-perceived characters

    std::int64_t schemaVersion = 1;
    std::vector<std::string> strings{};

    // Trims each entry of white space and line breaks, drops the blank ones
    // and those longer than `maximumLength` characters (never shortens one),
    // keeps order and duplicates, and keeps at most `maximumEntries`.
    static std::vector<std::string> cleaned(const std::vector<std::string>& entries);

    bool operator==(const MeetingVocabulary&) const = default;
};

void to_json(nlohmann::json& j, const MeetingVocabulary& value);
void fromJSON(const JSONReader& reader, MeetingVocabulary& value);

}  // namespace auren
