#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Vocabulary/WordListEntry.hpp"

namespace auren {

// What the word list's often-heard-as cells show and send: the words of a
// term, the cell's tool tip and spoken name, the row whose empty cell shows
// the hint, and the words an edit stores.
struct WordListCells {
    static constexpr const char* hintText = "Double-click to add, e.g. cloud, clot";

    // The entry's often-heard-as words; none when it has none.
    static std::vector<std::string> heardAs(const WordListEntry& entry);
    // The words as the cell shows them: "cloud, clot".
    static std::string heardAsText(const WordListEntry& entry);
    static std::string heardAsToolTip(const std::string& term);
    static std::string heardAsAccessibleName(const std::string& term);

    // The row that shows the hint: the lowest of `selectedRows`, else the
    // first; none when the list or the shown rows are empty.
    static std::optional<int> hintRow(std::size_t total, std::size_t shown, const std::vector<int>& selectedRows);

    // The words to store for `term` after its cell was edited to `typed`:
    // none when the term is no longer listed or the words did not change.
    static std::optional<std::vector<std::string>> heardAsChange(const std::vector<WordListEntry>& entries,
                                                                 const std::string& term, const std::string& typed);
};

}  // namespace auren
