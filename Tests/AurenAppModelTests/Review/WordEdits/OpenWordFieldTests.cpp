/*
 * Checks when the text of an open word field counts as an edit. The typed text is compared with
 * the text shown, ignoring differences in spacing, and a real change comes back with the words,
 * the typed text and the revision seen.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Review/WordEdits/OpenWordField.hpp"

namespace auren {
namespace OpenWordFieldTests {

TEST(OpenWordField, AnOpenWordEditIsHandedOverOnlyWhenItsTextChangedMoreThanItsSpacing) {
    const ReviewRevision seen{.moves = 2, .wordsEpoch = 1, .runID = "R1"};
    const std::vector<ReviewWord> words{ReviewWord(WordRef{"seg-T00", 1}, " the", 0, std::nullopt, false),
                                        ReviewWord(WordRef{"seg-T00", 2}, " dashboards", 0.4, std::nullopt, false)};
    struct Case {
        std::string typed;
        bool handedOver;
    };
    // Extra spaces and a line break are no change, but a capital letter is. An empty text is
    // handed over too, as it differs from the words shown.
    const std::vector<Case> cases{
        {"the dashboards", false},
        {"  the   dashboards ", false},
        {"the\ndashboards", false},
        {"The dashboards", true},
        {"the dashboard", true},
        {"", true},
    };
    for (const Case& c : cases) {
        const std::optional<TypedWordEdit> typed = openFieldEdit(words, "the dashboards", c.typed, seen);
        EXPECT_EQ(typed.has_value(), c.handedOver) << "'" << c.typed << "'";
        if (typed) EXPECT_EQ(*typed, (TypedWordEdit{words, c.typed, seen})) << "'" << c.typed << "'";
    }
}

}  // namespace OpenWordFieldTests
}  // namespace auren
