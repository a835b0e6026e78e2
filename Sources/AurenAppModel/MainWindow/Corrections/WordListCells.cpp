/*
 * Prepares the texts of the often-heard-as cells and turns an edited cell back into the words to
 * store. Reading and comparing both go through heardAs(), so a missing list and an empty one count
 * as the same.
 */
#include "AurenAppModel/MainWindow/Corrections/WordListCells.hpp"

#include <algorithm>

#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

std::vector<std::string> WordListCells::heardAs(const WordListEntry& entry) {
    return entry.heardAs.value_or(std::vector<std::string>{});
}

std::string WordListCells::heardAsText(const WordListEntry& entry) { return joined(heardAs(entry), ", "); }

std::string WordListCells::heardAsToolTip(const std::string& term) {
    return "Words the recognizer writes for " + term + ", comma-separated.";
}

std::string WordListCells::heardAsAccessibleName(const std::string& term) { return "Often heard as, for " + term; }

std::optional<int> WordListCells::hintRow(std::size_t total, std::size_t shown, const std::vector<int>& selectedRows) {
    if (total == 0 || shown == 0) return std::nullopt;
    if (selectedRows.empty()) return 0;
    // Selected rows may come in any order: {4, 2} gives 2. The check above keeps min_element from
    // returning the end, which must not be dereferenced.
    return *std::min_element(selectedRows.begin(), selectedRows.end());
}

std::optional<std::vector<std::string>> WordListCells::heardAsChange(const std::vector<WordListEntry>& entries,
                                                                    const std::string& term,
                                                                    const std::string& typed) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&term](const WordListEntry& candidate) { return candidate.text == term; });
    if (entry == entries.end()) return std::nullopt;
    std::vector<std::string> words = WordList::heardAsList(typed);
    // Compares parsed words, not typed text. An empty list is still a result when the entry had
    // words: it clears them, while none means nothing to store.
    if (words == heardAs(*entry)) return std::nullopt;
    return words;
}

}  // namespace auren
