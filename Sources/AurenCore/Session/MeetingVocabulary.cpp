/*
 * Filters vocabulary entries before they are written, and lists the record's members for its JSON
 * functions.
 */
#include "AurenCore/Session/MeetingVocabulary.hpp"

#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

std::vector<std::string> MeetingVocabulary::cleaned(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        // Counts the entries kept, not those read, so blank or overlong ones do not use up the
        // limit.
        if (result.size() == maximumEntries) break;
        std::string text = Unicode::trimmedWhitespace(entry);
        // Measured after trimming, so surrounding white space cannot make an entry too long.
        if (text.empty() || Graphemes::count(text) > maximumLength) continue;
        result.push_back(std::move(text));
    }
    return result;
}

constexpr auto meetingVocabularyFields = AUREN_JSON_FIELDS(MeetingVocabulary, schemaVersion, strings);

AUREN_JSON_TREE_FUNCTIONS(MeetingVocabulary, meetingVocabularyFields)

}  // namespace auren
