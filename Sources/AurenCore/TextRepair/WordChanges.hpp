#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Text/TextOffsets.hpp"

// Where a new text differs in its words from an old one, ignoring
// punctuation, case, spacing, line breaks and the kind of apostrophe. Places
// are UTF-16 offsets into the new text, so an editor can mark them directly.
namespace auren::WordChanges {

struct Word {
    std::string word;  // lower-cased, typographic apostrophes made straight
    UTF16Range range;  // its place in the text
    bool operator==(const Word&) const = default;
};

// One changed stretch of the new text and the old text it replaces.
struct Change {
    std::int64_t location = 0;  // UTF-16 offset in the new text
    std::int64_t length = 0;    // 0 when words were only removed
    std::string removed;        // from the first removed word to the last; empty when words were only added
    bool operator==(const Change&) const = default;
};

// {"length", "location", "removed"}, all required.
void to_json(nlohmann::json& j, const Change& value);
void fromJSON(const JSONReader& reader, Change& value);

std::vector<Word> words(std::string_view text);

// A shortest edit script between two word lists (Myers' greedy forward
// search; on a tie the path continues from the diagonal above): the removed
// positions of `a` and the inserted positions of `b`, ascending.
struct EditScript {
    std::vector<std::size_t> removals;
    std::vector<std::size_t> insertions;
    bool operator==(const EditScript&) const = default;
};
EditScript editScript(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The changes that turn the words of `old` into those of `changed`, in text
// order, from a shortest edit script (Myers' greedy algorithm): a run of
// removed words and a run of added words at the same place are one change.
std::vector<Change> between(std::string_view old, std::string_view changed);

}  // namespace auren::WordChanges
