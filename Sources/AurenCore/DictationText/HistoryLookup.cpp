/*
 * Scans the whole list once per query, either for the newest date or for a single id prefix match,
 * and hands back the record by value or throws.
 */
#include "AurenCore/DictationText/HistoryLookup.hpp"

#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::HistoryLookup {

DictationRecord find(std::string_view query, const std::vector<DictationRecord>& records) {
    constexpr std::size_t shortestPrefix = 4;
    const std::string q = Unicode::trimmedSpacesAndTabs(query);
    const std::string lowered = Unicode::lowercased(q);
    // No UUID begins with "latest", since "l" is no hex digit, so the keyword hides no id.
    if (lowered == "latest") {
        if (records.empty()) throw AurenError::invalidInput("No dictations in the history.");
        const DictationRecord* latest = &records.front();
        for (const auto& record : records) {
            // With `>=`, dates 5, 9, 9 give the third record; `>` would give the second.
            if (record.date >= latest->date) latest = &record;
        }
        return *latest;
    }
    // An empty query also stops here; as a prefix it would match every record.
    if (Graphemes::count(q) < shortestPrefix) {
        throw AurenError::invalidInput("Give a dictation's ID (at least its first 4 characters) or latest.");
    }
    std::vector<const DictationRecord*> matches;
    for (const auto& record : records) {
        if (Unicode::lowercased(record.id.uuidString()).starts_with(lowered)) matches.push_back(&record);
    }
    if (matches.empty()) {
        throw AurenError::invalidInput("No dictation in the history has the ID " + shownInput(q) + ".");
    }
    // Records sharing one id end here too, even when the full id is given.
    if (matches.size() > 1) {
        throw AurenError::invalidInput(std::to_string(matches.size()) + " dictations have an ID starting with " +
                                       shownInput(q) + "; give more of it.");
    }
    return *matches.front();
}

}  // namespace auren::HistoryLookup
