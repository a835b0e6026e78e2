/*
 * Tests the list as a container of rules: adding, removing, setting and replacing entries, then
 * looking them up, comparing lists and reading what a meeting taught. Editing goes through one
 * table whose rows start from asStored, because that keeps duplicates and blank rules that the
 * constructor would drop. Two notions of sameness run through the cases: rules are equal when both
 * texts are canonically equivalent, whereas the key also ignores letter case and the amount of
 * white space. The closing tests check how keys and stored forms are made.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "CorrectionTestPrinting.hpp"

namespace auren {
namespace CorrectionListTests {

using Rules = std::vector<Correction>;

// Heard texts compared byte for byte, so that a test also sees which of two
// equivalent spellings was kept.
std::vector<std::string> heardTexts(const Rules& rules) {
    std::vector<std::string> result;
    for (const auto& rule : rules) result.push_back(rule.heard);
    return result;
}

// One row of the editing table. The edit returns a bool so that operations with a result and those
// without can share the same loop.
struct EditCase {
    const char* name;
    Rules start;  // as a decoded file holds them
    std::function<bool(CorrectionList&)> edit;
    Rules expected;
    // Rows leave this out unless the edit has to be refused.
    bool expectedResult = true;
};

// Gives add the signature the table needs. The constant true says nothing about whether the rule
// was accepted; that shows in the expected entries.
bool add(CorrectionList& list, Correction c) {
    list.add(c);
    return true;
}

TEST(CorrectionList, Operations) {
    // A rule that add accepts goes to the end, after every entry of its key is removed: "Ice
    // Cream" and "ice cream" share a key, so the old entry goes, b moves up and the new one comes
    // last. A rule that is blank or unchanged after trimming leaves the list as it was, and so
    // does not remove entries of its key either.
    const std::vector<EditCase> cases = {
        {"add ignores an empty heard", {{"a", "1"}}, [](auto& l) { return add(l, {"", "x"}); }, {{"a", "1"}}},
        {"add ignores a blank meant", {{"a", "1"}}, [](auto& l) { return add(l, {"b", " \n\u2003"}); }, {{"a", "1"}}},
        {"add ignores heard equal to meant", {}, [](auto& l) { return add(l, {"Teh", "Teh"}); }, {}},
        {"add ignores canonically equal texts", {}, [](auto& l) { return add(l, {"Caf\u00E9", "Cafe\u0301"}); }, {}},
        {"add keeps a change of letter case", {}, [](auto& l) { return add(l, {"teh", "Teh"}); }, {{"teh", "Teh"}}},
        {"add trims both texts", {}, [](auto& l) { return add(l, {"  teh ", " the\n"}); }, {{"teh", "the"}}},
        {"add moves a key to the end",
         {{"Ice  Cream", "icecream"}, {"b", "2"}},
         [](auto& l) { return add(l, {"ice cream", "ice-cream"}); },
         {{"b", "2"}, {"ice cream", "ice-cream"}}},
        {"add keeps inner spacing",
         {{"new york", "New York"}},
         [](auto& l) { return add(l, {"New  York", "NYC"}); },
         {{"New  York", "NYC"}}},
        {"add removes every decoded duplicate",
         {{"foo", "a"}, {"x", "1"}, {"Foo", "b"}},
         [](auto& l) { return add(l, {"FOO", "c"}); },
         {{"x", "1"}, {"FOO", "c"}}},
        {"add leaves rules without a key alone",
         {{"", "a"}, {"x", "1"}},
         [](auto& l) { return add(l, {"y", "2"}); },
         {{"", "a"}, {"x", "1"}, {"y", "2"}}},
        {"remove needs both fields exactly",
         {{"teh", "the"}, {"Teh", "the"}, {"teh ", "the"}},
         [](auto& l) {
             // Removal compares both texts and not the key. "teh" and "teh " have the same key as
             // "Teh" but are different rules, so they stay.
             l.remove({"Teh", "the"});
             return true;
         },
         {{"teh", "the"}, {"teh ", "the"}}},
        {"remove takes every equal entry and equivalent spellings",
         {{"caf\u00E9", "x"}, {"b", "2"}, {"cafe\u0301", "x"}},
         [](auto& l) {
             // Equality is canonical, so the decomposed spelling in the third entry is removed
             // along with the composed one.
             l.remove({"caf\u00E9", "x"});
             return true;
         },
         {{"b", "2"}}},
        {"set without a rule removes the key",
         {{"new york", "a"}, {"other", "c"}, {"New  York", "b"}},
         [](auto& l) {
             // The second argument is a key, not a phrase. Here key turns " New York" into "new
             // york", which covers both the single-spaced and the double-spaced entry.
             l.set(std::nullopt, CorrectionList::key(" New York"));
             return true;
         },
         {{"other", "c"}}},
        {"set replaces every entry of the key",
         {{"a", "1"}, {"A", "2"}, {"b", "3"}},
         [](auto& l) {
             // Both "a" and "A" are cleared and the new rule is appended after b. Unlike replace,
             // set does not keep the old position.
             l.set(Correction{"a", "9"}, "a");
             return true;
         },
         {{"b", "3"}, {"a", "9"}}},
        {"set with another heard leaves nothing under the key",
         {{"a", "1"}, {"b", "2"}},
         [](auto& l) {
             // The key to clear and the key of the new rule differ: everything under a goes, and
             // the rule is stored under c.
             l.set(Correction{"c", "3"}, "a");
             return true;
         },
         {{"b", "2"}, {"c", "3"}}},
        {"set of an unknown key only adds",
         {{"a", "1"}},
         [](auto& l) {
             // No entry has the key b, so nothing is removed. The given texts are trimmed as they
             // are by add.
             l.set(Correction{" b ", "2"}, "b");
             return true;
         },
         {{"a", "1"}, {"b", "2"}}},
        {"replace appends a rule that is not in the list",
         {{"a", "1"}},
         [](auto& l) { return l.replace({"z", "0"}, {"b", "2"}); },
         {{"a", "1"}, {"b", "2"}}},
        {"replace edits in place and drops the key's other entries",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         [](auto& l) { return l.replace({"b", "2"}, {"A", "4"}); },
         {{"A", "4"}, {"c", "3"}}},
        {"replace keeps the position under the same key",
         {{"x", "1"}, {"b", "2"}, {"B", "3"}},
         [](auto& l) { return l.replace({"b", "2"}, {"b", "9"}); },
         {{"x", "1"}, {"b", "9"}}},
        {"replace takes the first equal entry",
         {{"b", "2"}, {"x", "1"}, {"b", "2"}},
         [](auto& l) { return l.replace({"b", "2"}, {" y ", "\t5"}); },
         {{"y", "5"}, {"x", "1"}, {"b", "2"}}},
        {"replace refuses a blank heard",
         {{"a", "1"}},
         [](auto& l) { return l.replace({"a", "1"}, {"  ", "1"}); },
         {{"a", "1"}},
         false},
        {"replace refuses heard equal to meant",
         {{"a", "1"}},
         [](auto& l) { return l.replace({"a", "1"}, {"b", " b"}); },
         {{"a", "1"}},
         false},
    };
    // In the replace rows the first entry equal to the old rule is overwritten where it stands,
    // and other entries of the new key are dropped: turning b into "A" removes the earlier "a" and
    // leaves "A" before c. If the old rule is not found, the new one is appended. A new rule that
    // cannot be stored returns false and changes nothing.
    for (const auto& c : cases) {
        // The start rules are taken as they are. Building the list with the constructor would
        // remove the duplicates and blank rules that several rows depend on.
        CorrectionList list = CorrectionList::asStored(c.start);
        EXPECT_EQ(c.edit(list), c.expectedResult) << c.name;
        EXPECT_EQ(list.entries(), c.expected) << c.name;
        // The comparison above treats both spellings of é as equal, so this one checks the bytes
        // of the heard texts as well.
        EXPECT_EQ(heardTexts(list.entries()), heardTexts(c.expected)) << c.name;
        // The list starts without a taught map, and no edit in the table may create one, not even
        // an empty one.
        EXPECT_FALSE(list.reviewTaught()) << c.name;
    }
}

TEST(CorrectionList, InitialiserAddsEachRuleInOrder) {
    // "X" has the key x, so it removes the first rule and goes to the end, which leaves y in
    // front.
    EXPECT_EQ(CorrectionList(Rules{{"x", "1"}, {"y", "2"}, {"X", "3"}}).entries(), (Rules{{"y", "2"}, {"X", "3"}}));
    // The first rule is blank and the second changes nothing, so only the third is kept, trimmed
    // at both ends.
    EXPECT_EQ(CorrectionList(Rules{{" ", "1"}, {"a", "a"}, {" b", "2 "}}).entries(), (Rules{{"b", "2"}}));
    EXPECT_FALSE(CorrectionList(Rules{{"a", "1"}}).reviewTaught());
}

TEST(CorrectionList, EntryForKeyFindsTheLastEntryOfTheKey) {
    const auto list = CorrectionList::asStored({{"New  York", "NY"}, {"b", "1"}, {"B", "2"}, {"caf\u00E9", "x"}});
    // The stored heard text keeps its capitals and double space; the match is made on the key
    // derived from it.
    EXPECT_EQ(list.entry("new york"), (Correction{"New  York", "NY"}));
    EXPECT_EQ(list.entry("New York"), std::nullopt);  // the argument is compared as given
    // With two entries under b the later one is returned, the same choice that applying the rules
    // makes.
    EXPECT_EQ(list.entry("b"), (Correction{"B", "2"}));
    // The argument is not lowercased or trimmed, but a canonically equivalent spelling still finds
    // the entry.
    EXPECT_EQ(list.entry("cafe\u0301"), (Correction{"caf\u00E9", "x"}));
    EXPECT_EQ(list.entry("missing"), std::nullopt);
}

TEST(CorrectionList, ConflictsListTheOtherRulesOfTheNewKey) {
    const auto list = CorrectionList::asStored({{"a", "1"}, {"b", "2"}, {"A", "3"}, {"c", "4"}});
    // The new heard text is reduced to its key first, so " a " meets both "a" and "A". They are
    // listed in the order of the entries.
    EXPECT_EQ(list.conflicts({"b", "2"}, {" a ", "9"}), (Rules{{"a", "1"}, {"A", "3"}}));
    // The rule being replaced is never listed, even under the new key.
    EXPECT_EQ(list.conflicts({"a", "1"}, {"A", "9"}), (Rules{{"A", "3"}}));
    // No entry has the key d, and the rule being replaced does not conflict with its own
    // successor.
    EXPECT_TRUE(list.conflicts({"c", "4"}, {"d", "9"}).empty());
}

TEST(CorrectionList, RulesWithoutAKeyAreNeverFoundOrListed) {
    // A damaged or hand-edited file may hold rules whose heard text has no
    // words; they would stand for the empty phrase.
    const auto list = CorrectionList::asStored({{"", "a"}, {"   ", "b"}, {" \u0301", "c"}, {"x", "1"}});
    // Three stored rules have no words in their heard text, yet the empty key must not lead to
    // them.
    EXPECT_EQ(list.entry(""), std::nullopt);
    EXPECT_EQ(list.entry(CorrectionList::key("\t")), std::nullopt);
    EXPECT_TRUE(list.conflicts({"x", "1"}, {" ", "2"}).empty());
    EXPECT_TRUE(list.conflicts({"x", "1"}, {"\u0301", "2"}).empty());
    EXPECT_EQ(list.entry("x"), (Correction{"x", "1"}));
}

TEST(CorrectionList, TaughtByMeeting) {
    // Asking a list that has no taught map gives an empty result, not an error.
    EXPECT_TRUE(CorrectionList(Rules{{"a", "1"}}).taught("M1").empty());

    const CorrectionList::TaughtMap taught{{"M1", {{"a", "1"}, {"b", "2"}}}, {"r\u00E9union", {{"c", "3"}}}};
    const auto list = CorrectionList::asStored({}, taught);
    EXPECT_EQ(list.taught("M1"), (Rules{{"a", "1"}, {"b", "2"}}));
    // Meeting names are matched by canonical equivalence, so the decomposed é finds the composed
    // one.
    EXPECT_EQ(list.taught("re\u0301union"), (Rules{{"c", "3"}}));
    EXPECT_TRUE(list.taught("M2").empty());
    // Letter case counts in meeting names, unlike in the keys of rules.
    EXPECT_TRUE(list.taught("m1").empty());
}

TEST(CorrectionList, EqualityComparesEntriesInOrderAndTheTaughtMap) {
    const Rules rules{{"a", "1"}, {"b", "2"}};
    const auto plain = CorrectionList::asStored(rules);
    // These rules are already trimmed and have different keys, so adding them one by one gives the
    // same list as storing them directly.
    EXPECT_EQ(plain, CorrectionList(rules));
    // The same rules in another order make a different list.
    EXPECT_NE(plain, CorrectionList::asStored({{"b", "2"}, {"a", "1"}}));
    EXPECT_NE(plain, CorrectionList::asStored(rules, CorrectionList::TaughtMap{}));  // absent is not empty
    // Keys of the taught map compare by canonical equivalence too, so the two spellings of Mé
    // count as one meeting.
    EXPECT_EQ(CorrectionList::asStored(rules, CorrectionList::TaughtMap{{"M\u00E9", {{"x", "y"}}}}),
              CorrectionList::asStored(rules, CorrectionList::TaughtMap{{"Me\u0301", {{"x", "y"}}}}));
    EXPECT_NE(CorrectionList::asStored(rules, CorrectionList::TaughtMap{{"M", {{"x", "y"}}}}),
              CorrectionList::asStored(rules, CorrectionList::TaughtMap{{"M", {{"x", "z"}}}}));

    // An edit that changes nothing leaves an equal list.
    auto edited = plain;
    // " b " is trimmed to the rule that is already last, so removing and appending it leaves the
    // order a, b.
    edited.add({" b ", "2"});
    edited.add({"a", "1"});
    EXPECT_NE(edited, plain);  // "a" moved to the end
    // Replacing a rule with itself keeps its position. The list stays b, a, where an add would
    // have moved b to the end.
    edited.replace({"b", "2"}, {"b", "2"});
    EXPECT_EQ(edited, CorrectionList::asStored({{"b", "2"}, {"a", "1"}}));
}

// A phrase with the two texts made from it. Being plain strings, they are compared by bytes, so
// the expected é has to be in composed form.
struct KeyCase {
    const char* name;
    std::string phrase;
    std::string key;
    std::string normalized;
};

TEST(CorrectionList, LowercasesAndCollapsesWhiteSpace) {
    // In the first row the outer spaces go, each inner run shrinks to one space and the letters
    // are lowered. The same happens to line and paragraph separators, no-break spaces and wide
    // spaces, but the zero-width space stays part of the word.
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

TEST(CorrectionList, StoredFormTrimsAndRefusesUnusableRules) {
    struct Case {
        Correction given;
        std::optional<Correction> stored;
    };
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
        // Reached only when both hold a value, since reading an empty optional is undefined.
        if (stored && c.stored) {
            EXPECT_EQ(stored->heard, c.stored->heard);  // bytes, not only equivalence
        }
    }
}

TEST(CorrectionList, RulesWithoutAKeyHaveNone) {
    // The key is lowercased and has single spaces, although the stored form of this heard text
    // would keep both.
    EXPECT_EQ(CorrectionList::entryKey({"New  York", "NY"}), "new york");
    // A missing value, not an empty string, marks a rule without words, so such rules cannot be
    // grouped under a shared empty key.
    for (const char* heard : {"", "   ", "\n\t", " \u0301"}) {
        EXPECT_EQ(CorrectionList::entryKey({heard, "x"}), std::nullopt) << '"' << heard << '"';
    }
}

}  // namespace CorrectionListTests
}  // namespace auren
