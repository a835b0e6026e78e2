/*
 * Builds a vocabulary entry, compares entries and generates their JSON functions from one field
 * list.
 */
#include "AurenCore/Vocabulary/WordListEntry.hpp"

#include <algorithm>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"

namespace auren {

WordListEntry::WordListEntry(std::string text, Date addedAt, WordListSource source,
                             std::optional<std::vector<std::string>> heardAs)
    : text(std::move(text)), addedAt(addedAt), source(std::move(source)), heardAs(std::move(heardAs)) {
    // The parameter hides the member and has been moved from, so `this->` is needed to test the
    // stored list.
    if (this->heardAs && this->heardAs->empty()) this->heardAs.reset();
}

bool WordListEntry::operator==(const WordListEntry& other) const {
    if (!Correction::sameText(text, other.text) || addedAt != other.addedAt || source != other.source) return false;
    if (heardAs.has_value() != other.heardAs.has_value()) return false;
    if (!heardAs) return true;
    // Passing both ends makes lists of different lengths unequal; the same spellings in another
    // order also differ.
    return std::equal(heardAs->begin(), heardAs->end(), other.heardAs->begin(), other.heardAs->end(),
                      &Correction::sameText);
}

constexpr auto wordListEntryFields = AUREN_JSON_FIELDS(WordListEntry, text, addedAt, source, heardAs);

AUREN_JSON_TREE_FUNCTIONS(WordListEntry, wordListEntryFields)

}  // namespace auren
