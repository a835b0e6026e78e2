/*
 * Runs a table of raw names through SpeakerEditor::cleanName and compares the cleaned text, where
 * an absent result means that nothing usable was left.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Speakers/SpeakerEditor.hpp"

namespace auren {
namespace SpeakerEditorTests {

TEST(SpeakerEditor, CleanNameJoinsSeparatorRunsIntoOneSpace) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> cleaned;
    };
    // Separators at the ends vanish and a run of them inside counts once: "  Ada \t\n Lovelace\n"
    // becomes "Ada Lovelace". The zero-width space U+200B is not a separator and stays.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n\r\n ", std::nullopt},
        {"\x01\x7F", std::nullopt},                        // control characters
        {"  Ada \t\n Lovelace\n", "Ada Lovelace"},
        {"Ada\x1F\u00A0\u2028Byron", "Ada Byron"},         // a control, a no-break space, a line separator
        {"\u00E9mile DE LA\u200BTOUR", "\u00E9mile DE LA\u200BTOUR"},  // no folding, no normalising
        {"Zo\u00EB", "Zo\u00EB"},
        {"  Ann\t\n  Lee \n", "Ann Lee"},
        {" \t\n", std::nullopt},
        {"aNNa", "aNNa"},                                 // no case folding
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerEditor::cleanName(c.name), c.cleaned) << c.name.value_or("(absent)");
    }
}

}  // namespace SpeakerEditorTests
}  // namespace auren
