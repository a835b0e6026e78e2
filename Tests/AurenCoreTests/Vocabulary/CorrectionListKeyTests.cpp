/*
 * Checks how the heard text of a rule becomes the key that rules are compared by, and which rules
 * are fit to be stored. A phrase goes through key and normalized, a whole rule through
 * storedCorrection and entryKey, and the last test covers equality and hashing of the rule type
 * itself. All cases are independent calls on literals, with no list being edited.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "CorrectionTestPrinting.hpp"

namespace auren {
namespace {

// Both results are kept per phrase because key and normalized part ways when a space carries a
// combining mark. They are std::string, so the comparison is by bytes and a decomposed result
// would fail.
struct KeyCase {
    const char* name;
    std::string phrase;
    std::string key;
    std::string normalized;
};

TEST(CorrectionListKey, LowercasesAndCollapsesWhiteSpace) {
    // Lowercasing ignores the neighbours of a scalar: the last capital sigma becomes U+03C3, not
    // the word-final form U+03C2. One scalar may also grow into two, as U+0130 does.
    const std::vector<KeyCase> cases = {
        {"inner and outer spaces", "  New   York ", "new york", "new york"},
        {"tabs and line breaks", "\tNew\nYork\r\n", "new york", "new york"},
        {"other separators", "a\u2028b\u2029c\u0085d\u000Be", "a b c d e", "a b c d e"},
        {"no-break and wide spaces", "\u00A0Caf\u00E9\u2003Bar\u3000", "caf\u00E9 bar", "caf\u00E9 bar"},
        {"composed form", "Cafe\u0301", "caf\u00E9", "caf\u00E9"},
        {"sigma taken scalar by scalar", "\u03A3\u039F\u03A6\u039F\u03A3", "\u03C3\u03BF\u03C6\u03BF\u03C3",
         "\u03C3\u03BF\u03C6\u03BF\u03C3"},
        {"full mapping of dotted capital I", "\u0130stanbul", "i\u0307stanbul", "i\u0307stanbul"},
        {"title-case digraph", "\u01C5ungla", "\u01C6ungla", "\u01C6ungla"},
        {"sharp s has no lowercase change", "Stra\u00DFe", "stra\u00DFe", "stra\u00DFe"},
        {"zero-width space is not white space", "word\u200BJoined", "word\u200Bjoined", "word\u200Bjoined"},
        {"emoji with modifier", "\U0001F44D\U0001F3FD  OK", "\U0001F44D\U0001F3FD ok", "\U0001F44D\U0001F3FD ok"},
        // A space carrying a combining mark is one white-space character:
        // trimming removes only the space scalar, splitting drops the pair.
        {"space with combining mark", " \u0301x", "\u0301x", "x"},
        {"empty", "", "", ""},
        {"only white space", " \t\n\u00A0", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CorrectionList::key(c.phrase), c.key) << c.name;
        EXPECT_EQ(CorrectionList::normalized(c.phrase), c.normalized) << c.name;
    }
}

TEST(CorrectionListKey, StoredFormTrimsAndRefusesUnusableRules) {
    struct Case {
        Correction given;
        std::optional<Correction> stored;
    };
    // Only the ends are trimmed, so "New  York" keeps both inner spaces. Heard and meant are
    // compared after trimming and by canonical equivalence, which is why the two spellings of Café
    // are refused, while teh to Teh is a real change.
    const std::vector<Case> cases = {
        {{"  teh ", " the\n"}, Correction{"teh", "the"}},
        {{"New  York", "NYC"}, Correction{"New  York", "NYC"}},
        {{"teh", "Teh"}, Correction{"teh", "Teh"}},
        {{"Teh", "Teh"}, std::nullopt},
        {{"Caf\u00E9", " Cafe\u0301 "}, std::nullopt},
        {{"", "x"}, std::nullopt},
        {{"x", "\u2003\n"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto stored = CorrectionList::storedCorrection(c.given);
        EXPECT_EQ(stored, c.stored) << c.given.heard << " -> " << c.given.meant;
        // Both must hold a value before they are dereferenced; a mismatch has already been
        // reported by the line above.
        if (stored && c.stored) {
            EXPECT_EQ(stored->heard, c.stored->heard);  // bytes, not only equivalence
        }
    }
}

TEST(CorrectionListKey, RulesWithoutAKeyHaveNone) {
    EXPECT_EQ(CorrectionList::entryKey({"New  York", "NY"}), "new york");
    // In the last text the space and its combining mark count as one white-space character, so no
    // word is left to form a key.
    for (const char* heard : {"", "   ", "\n\t", " \u0301"}) {
        EXPECT_EQ(CorrectionList::entryKey({heard, "x"}), std::nullopt) << '"' << heard << '"';
    }
}

TEST(Correction, EqualityAndHashFollowCanonicalEquivalence) {
    const Correction composed{"caf\u00E9", "Caf\u00E9"};
    const Correction decomposed{"cafe\u0301", "Cafe\u0301"};
    EXPECT_EQ(composed, decomposed);
    // Equal values must hash alike, or an unordered_set could keep both spellings as separate
    // rules.
    EXPECT_EQ(std::hash<Correction>{}(composed), std::hash<Correction>{}(decomposed));
    EXPECT_NE(composed, (Correction{"Caf\u00E9", "Caf\u00E9"}));  // letter case counts
    EXPECT_NE(composed, (Correction{"caf\u00E9 ", "Caf\u00E9"}));  // so does spacing
    EXPECT_NE((Correction{"a", "b"}), (Correction{"b", "a"}));

    const std::unordered_set<Correction> rules{composed, decomposed, {"a", "b"}};
    // Three rules go in, but the composed and decomposed ones count as one, which leaves two.
    EXPECT_EQ(rules.size(), 2u);
}

}  // namespace
}  // namespace auren
