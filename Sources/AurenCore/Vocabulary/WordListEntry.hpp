#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Vocabulary/WordListSource.hpp"

namespace auren {

// One term of the word list with the ways the recognizer tends to mishear it.
struct WordListEntry {
    std::string text;  // collapsed whenever it went through the list's operations
    Date addedAt{};
    WordListSource source;
    std::optional<std::vector<std::string>> heardAs;  // in the order added; absent when there are none

    WordListEntry() = default;
    // Stores the text unchanged; an empty heard-as list becomes absent.
    WordListEntry(std::string text, Date addedAt, WordListSource source,
                  std::optional<std::vector<std::string>> heardAs = std::nullopt);

    // Texts and heard-as spellings compare as canonical equivalents, the
    // other fields exactly; an absent list differs from an empty one.
    bool operator==(const WordListEntry& other) const;
};

// {"addedAt", "heardAs" (only when present), "source", "text"}
void to_json(nlohmann::json& j, const WordListEntry& entry);
void fromJSON(const JSONReader& reader, WordListEntry& entry);

}  // namespace auren
