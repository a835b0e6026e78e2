/*
 * Checks the word list's cell logic without any window: which row carries the hint, what an edit
 * of the heard-as words stores, and how stored words are written out. Typed text is parsed into
 * words and compared with the entry's own, and an empty optional means there is nothing to show or
 * store.
 */
#include <gtest/gtest.h>

#include "AurenAppModel/MainWindow/Corrections/WordListCells.hpp"

namespace auren {
namespace WordListCellsTests {

// The date and source are fixed; `heardAs` left out means the term has no list, which differs from
// an empty list.
WordListEntry term(std::string text, std::optional<std::vector<std::string>> heardAs = std::nullopt) {
    return WordListEntry(std::move(text), Date{}, WordListSource::user, std::move(heardAs));
}

TEST(WordListCells, TheHintSitsOnTheLowestSelectedRowElseTheFirst) {
    struct Case {
        const char* name;
        std::size_t total;
        std::size_t shown;
        std::vector<int> selected;
        std::optional<int> row;
    };
    // Selected rows may come in any order: {3, 1, 2} gives row 1, the smallest index and not the
    // first one listed. With no row shown there is no hint, even if the list itself holds 4 terms.
    const Case cases[] = {
        {"an empty list", 0, 0, {}, std::nullopt},
        {"a search that shows nothing", 4, 0, {}, std::nullopt},
        {"nothing selected", 4, 4, {}, 0},
        {"rows selected out of order", 4, 4, {3, 1, 2}, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(WordListCells::hintRow(item.total, item.shown, item.selected), item.row);
    }
}

TEST(WordListCells, AnEditStoresWordsOnlyWhenTheyChangeForATermStillListed) {
    const std::vector<WordListEntry> entries{term("Klaud"), term("Quillmark", std::vector<std::string>{"quill mark"})};
    using Words = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* term;
        const char* typed;
        std::optional<Words> stored;
    };
    // Text is split at commas, outer and repeated spaces go, and empty pieces are dropped: " quill
    // mark ," becomes "quill mark", equal to what is stored, so nothing is saved. Clearing
    // existing words does store an empty list.
    const Case cases[] = {
        {"words typed for a term without any", "Klaud", "cloud,  clot,", Words{"cloud", "clot"}},
        {"nothing typed for a term without any", "Klaud", "  ", std::nullopt},
        {"the same words spaced otherwise", "Quillmark", " quill   mark ,", std::nullopt},
        {"the words cleared", "Quillmark", "", Words{}},
        {"a term removed meanwhile", "Amber Vale", "amber", std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(WordListCells::heardAsChange(entries, item.term, item.typed), item.stored);
    }
    EXPECT_EQ(WordListCells::heardAsText(term("Klaud", Words{"cloud", "clot"})), "cloud, clot");
}

}  // namespace WordListCellsTests
}  // namespace auren
