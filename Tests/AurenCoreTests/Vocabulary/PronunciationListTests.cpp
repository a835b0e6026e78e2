/*
 * Pins down how PronunciationList edits, looks up, applies and codes its entries. Each edit
 * returns a value that says what happened, and the tests compare that whole value together with
 * the list left behind. Entries are made on one date and edited on a later one, which shows that
 * an edit keeps the original date. Respelling returns the new text along with the spellings it
 * used. Decoding takes the file as it stands, without the cleaning that set does.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"
#include "Support/VocabularyLists.hpp"

namespace auren {
namespace PronunciationListTests {

using Strings = std::vector<std::string>;
using List = PronunciationList;

}  // namespace PronunciationListTests

// Declared in auren, between the two halves of the test namespace, because GoogleTest finds
// PrintTo by argument-dependent lookup in the namespace of the printed type.
void PrintTo(const PronunciationList::Respelling& respelling, std::ostream* out) {
    *out << '"' << respelling.text << "\" with";
    for (const auto& spelling : respelling.spellings) *out << " \"" << spelling << '"';
}

namespace PronunciationListTests {

using testsupport::repeated;

const Date first = testsupport::listDay;
const Date later = testsupport::listNextDay;

// The entries are dated first, which the comparisons with whole entries below rely on.
List listOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
    return testsupport::pronunciationListOf(pairs);
}

// ---- Editing ---------------------------------------------------------------------

TEST(Pronunciation, TextsCompareAsCanonicalEquivalents) {
    const Date day = dateFromUnixSeconds(1'700'000'000);
    const Pronunciation stored{"Ren\u00e9e", "ruh nay", day};
    EXPECT_EQ(stored, (Pronunciation{"Rene\u0301e", "ruh nay", day}));
    // Both texts are compared by canonical equivalence, so composed and decomposed forms may sit
    // on opposite sides.
    EXPECT_EQ((Pronunciation{"caf\u00e9", "cafe\u0301", day}), (Pronunciation{"cafe\u0301", "caf\u00e9", day}));
    EXPECT_NE(stored, (Pronunciation{"REN\u00c9E", "ruh nay", day}));
    EXPECT_NE(stored, (Pronunciation{"Ren\u00e9e", "ruh nay", dateFromUnixSeconds(1)}));
    // Neither byte is valid UTF-8. Replacing both with the same substitute character before
    // comparing would make these entries equal.
    EXPECT_NE((Pronunciation{"a\xff", "b", day}), (Pronunciation{"a\xfe", "b", day}));
}

// White space is trimmed and collapsed first, then both texts are checked for emptiness, and only
// then for length. That is why 101 letters with an empty sayAs give Empty and not TooLong. The
// limit is 100 characters as a reader counts them: 100 decomposed é are 200 code points and still
// fit.
TEST(PronunciationList, SetCleansAndChecksInOrder) {
    const std::string decomposedE = "e\u0301";
    struct Case {
        std::string written;
        std::string sayAs;
        List::SetOutcome expected;
    };
    const Case cases[] = {
        {"New   York", " noo \t york ", List::Added{{"New York", "noo york", first}}},
        {"GIF", "jif", List::Added{{"GIF", "jif", first}}},
        {" \n ", "jif", List::Empty{}},
        {"GIF", "   ", List::Empty{}},
        {repeated("w", 101), "", List::Empty{}},
        {"GIF", repeated("s", 101), List::TooLong{}},
        {repeated("w", 101), "s", List::TooLong{}},
        {"GIF", repeated("s", 100), List::Added{{"GIF", repeated("s", 100), first}}},
        {repeated(decomposedE, 100), "s", List::Added{{repeated(decomposedE, 100), "s", first}}},
        {repeated(decomposedE, 101), "s", List::TooLong{}},
    };
    for (const auto& c : cases) {
        List list;
        EXPECT_EQ(list.set(c.written, c.sayAs, first), c.expected) << c.written << " / " << c.sayAs;
        // Any outcome but Added must leave the new list untouched.
        EXPECT_EQ(list.isEmpty(), !std::holds_alternative<List::Added>(c.expected));
    }
}

TEST(PronunciationList, SetAgainKeepsPlaceAndDate) {
    List list;
    ASSERT_EQ(list.set("GIF", "jif", first), List::SetOutcome(List::Added{{"GIF", "jif", first}}));
    list.set("SQL", "sequel", first);
    // " GIF " is cleaned before it is looked up, and the later date is ignored because the entry
    // exists already.
    EXPECT_EQ(list.set(" GIF ", "jif", later), List::SetOutcome(List::Unchanged{{"GIF", "jif", first}}));
    // Changed holds the entry as it now stands, followed by the sayAs it replaced. The entry keeps
    // its first date and its place ahead of "SQL".
    EXPECT_EQ(list.set("GIF", "gif", later), List::SetOutcome(List::Changed{{"GIF", "gif", first}, "jif"}));
    EXPECT_EQ(list.entries(), (std::vector<Pronunciation>{{"GIF", "gif", first}, {"SQL", "sequel", first}}));
    // Canonically equal texts are the same text.
    EXPECT_EQ(list.set("caf\u00E9", "ka fay", first), List::SetOutcome(List::Added{{"caf\u00E9", "ka fay", first}}));
    // The result shows the stored composed form, not the decomposed one just passed in.
    EXPECT_EQ(list.set("cafe\u0301", "ka fay", later),
              List::SetOutcome(List::Unchanged{{"caf\u00E9", "ka fay", first}}));
}

// The limit applies to new written forms. "another" is refused at 1000 entries, while "word7" can
// still be changed because the count stays the same.
TEST(PronunciationList, AFullListStillChangesItsEntries) {
    List list;
    for (int i = 0; i < 1000; ++i) list.set("word" + std::to_string(i), "say", first);
    ASSERT_EQ(list.entries().size(), List::maximumEntries);
    EXPECT_EQ(list.set("another", "say", first), List::SetOutcome(List::Full{}));
    EXPECT_EQ(list.set("word7", "other", later), List::SetOutcome(List::Changed{{"word7", "other", first}, "say"}));
    EXPECT_EQ(list.entries().size(), List::maximumEntries);
}

TEST(PronunciationList, WrittenFormsAreCaseSensitive) {
    List list = listOf({{"NASA", "N A S A"}, {"nasa", "nah sah"}});
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entry("NASA")->sayAs, "N A S A");
    // "Nasa" equals neither stored form. Lookup by entry is exact in case, unlike the matching in
    // respelled, where a lower-case entry also covers "Nasa".
    EXPECT_EQ(list.entry("Nasa"), std::nullopt);
    EXPECT_EQ(list.entry("  "), std::nullopt);
    // remove returns the entry it took out. It cleans its argument as set does, so "  NASA " works
    // below, and blank or unknown text gives nullopt.
    EXPECT_EQ(list.remove("nasa"), (Pronunciation{"nasa", "nah sah", first}));
    EXPECT_EQ(list.entries(), (std::vector<Pronunciation>{{"NASA", "N A S A", first}}));
    EXPECT_EQ(list.remove("nasa"), std::nullopt);
    EXPECT_EQ(list.remove(" \t"), std::nullopt);
    EXPECT_EQ(list.remove("  NASA "), (Pronunciation{"NASA", "N A S A", first}));
    EXPECT_TRUE(list.isEmpty());
}

// One upper-case letter makes an entry match in its exact case only. Digits and full stops don't
// count as upper case, but accented capitals such as É do.
TEST(PronunciationList, MatchesAnyCaseOnlyWithoutUpperCase) {
    EXPECT_TRUE((Pronunciation{"nasa", "x", first}.matchesAnyCase()));
    EXPECT_TRUE((Pronunciation{"e.g. 42", "x", first}.matchesAnyCase()));
    EXPECT_TRUE((Pronunciation{"\u00E9t\u00E9", "x", first}.matchesAnyCase()));
    EXPECT_FALSE((Pronunciation{"Nasa", "x", first}.matchesAnyCase()));
    EXPECT_FALSE((Pronunciation{"\u00C9t\u00E9", "x", first}.matchesAnyCase()));
}

// The second "GIF" changes the sayAs of the first but keeps its place and date, so the result is
// "gif" dated first. The blank and the overlong entries are dropped without an error.
TEST(PronunciationList, InitAddsEntriesAsSetWould) {
    const List list({{"  GIF ", "jif", first},
                     {"SQL", "sequel", first},
                     {"GIF", "gif", later},
                     {" ", "nothing", later},
                     {"long", repeated("s", 101), later}});
    EXPECT_EQ(list.entries(), (std::vector<Pronunciation>{{"GIF", "gif", first}, {"SQL", "sequel", first}}));
    EXPECT_EQ(List(std::vector<Pronunciation>{}), List());
    EXPECT_EQ(List().schemaVersion(), 1);
}

// ---- Respelling ------------------------------------------------------------------------

TEST(PronunciationList, RespellsWholeWords) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string text;
        std::string expected;
        // The replacements used, each listed once, in the order in which the text first needs
        // them.
        Strings spellings;
    };
    // A match must not touch a letter or digit on either side: "sam" is replaced in "Sam's",
    // "Sam-like" and "(sam)" but not in "Samuel" or "sam2". The space in "new york" matches any
    // run of white space, a line break included, but "NewYork" has none. Text around a match is
    // copied as it is.
    const Case cases[] = {
        // An exact-case entry beats an any-case one on the same text, whatever their order.
        {{{"nasa", "nah-sah"}, {"NASA", "N.A.S.A."}}, "NASA and Nasa", "N.A.S.A. and nah-sah", {"N.A.S.A.", "nah-sah"}},
        {{{"NASA", "N.A.S.A."}, {"nasa", "nah-sah"}}, "NASA and Nasa", "N.A.S.A. and nah-sah", {"N.A.S.A.", "nah-sah"}},
        {{{"NASA", "N.A.S.A."}}, "nasa NASA", "nasa N.A.S.A.", {"N.A.S.A."}},
        // The longer match wins; the shorter one inside it is not replaced.
        {{{"York", "yoik"}, {"New York", "noo york"}}, "New York, York.", "noo york, yoik.", {"noo york", "yoik"}},
        {{{"new york", "noo york"}}, "New\nYork and NewYork and new \t york", "noo york and NewYork and noo york",
         {"noo york"}},
        {{{"e.g.", "for example"}}, "e.g. eage e.g.", "for example eage for example", {"for example"}},
        {{{"sam", "sahm"}}, "Sam's Sam-like Samuel sam2 (sam)", "sahm's sahm-like Samuel sam2 (sahm)", {"sahm"}},
        {{{"GIF", "jif"}, {"PNG", "ping"}}, "GIF, PNG, GIF", "jif, ping, jif", {"jif", "ping"}},
        // At equal ranges the entry listed first wins.
        {{{"gif", "jif"}, {"GiF", "other"}}, "gif", "jif", {"jif"}},
        // Metacharacters match only themselves.
        {{{"C++", "see plus plus"}, {"a(b", "x"}, {"1.5$", "y"}}, "C++ and a(b and 1.5$ and C+", "see plus plus and x and y and C+",
         {"see plus plus", "x", "y"}},
        // Offsets count UTF-16 units: text outside the BMP before and between matches survives.
        {{{"caf\u00E9", "ka fay"}}, "\U0001F600 CAF\u00C9 \U0001F600 caf\u00E9!", "\U0001F600 ka fay \U0001F600 ka fay!",
         {"ka fay"}},
        {{{"GIF", "jif"}}, "", "", {}},
        {{{"GIF", "jif"}}, "no match here", "no match here", {}},
        {{}, "GIF", "GIF", {}},
    };
    for (const auto& c : cases) {
        const List list = listOf(c.entries);
        // Without a match the text comes back unchanged and the spellings are empty.
        EXPECT_EQ(list.respelled(c.text), (List::Respelling{c.expected, c.spellings})) << c.text;
    }
}

// ---- Coding ------------------------------------------------------------------------------

TEST(PronunciationList, EncodesAndDecodesTheFileFormAsIs) {
    const List list = listOf({{"GIF", "jif"}});
    // Fixes the form on disk: keys in alphabetical order, an indent of two spaces, and dates in
    // UTC to the second. The compact form below must decode to the same list.
    EXPECT_EQ(AurenJSON::encode(list, true),
              "{\n"
              "  \"entries\": [\n"
              "    {\n"
              "      \"addedAt\": \"2023-11-14T22:13:20Z\",\n"
              "      \"sayAs\": \"jif\",\n"
              "      \"written\": \"GIF\"\n"
              "    }\n"
              "  ],\n"
              "  \"schemaVersion\": 1\n"
              "}");
    EXPECT_EQ(AurenJSON::decode<List>(AurenJSON::encode(list, false)), list);

    // Decoding neither cleans nor de-duplicates: the store checks the file.
    const List raw = AurenJSON::decode<List>(R"({"schemaVersion": 7, "other": 1, "entries": [
        {"written": " a  b ", "sayAs": "x", "addedAt": "2023-11-14T22:13:20Z"},
        {"written": " a  b ", "sayAs": "", "addedAt": "2023-11-14T22:13:20Z"}]})");
    // Schema 7 is kept as read, the unknown key "other" is ignored, and the repeated written form
    // and the empty sayAs both survive.
    EXPECT_EQ(raw.schemaVersion(), 7);
    EXPECT_EQ(raw.entries(), (std::vector<Pronunciation>{{" a  b ", "x", first}, {" a  b ", "", first}}));

    // In turn: no schemaVersion, no entries, no sayAs, a number for sayAs, and no addedAt. One bad
    // entry fails the whole document.
    const char* damaged[] = {
        R"({"entries": []})",
        R"({"schemaVersion": 1})",
        R"({"schemaVersion": 1, "entries": [{"written": "a", "addedAt": "2023-11-14T22:13:20Z"}]})",
        R"({"schemaVersion": 1, "entries": [{"written": "a", "sayAs": 1, "addedAt": "2023-11-14T22:13:20Z"}]})",
        R"({"schemaVersion": 1, "entries": [{"written": "a", "sayAs": "b"}]})",
    };
    for (const char* document : damaged) EXPECT_THROW(AurenJSON::decode<List>(document), JSONDecodingError) << document;
}

}  // namespace PronunciationListTests
}  // namespace auren
