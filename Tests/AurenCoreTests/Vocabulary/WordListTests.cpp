/*
 * Covers WordList from single edits to its file form. Terms and spellings are collapsed before
 * they are stored, and they are matched by a key that ignores case, spacing and the choice between
 * composed and decomposed characters. Edits report their outcome as a value, with texts in their
 * stored spelling. The same rules are applied again when a list is built from entries or decoded,
 * so a list read from a file obeys the limits that add enforces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "CorrectionTestPrinting.hpp"
#include "Support/VocabularyLists.hpp"

namespace auren {
namespace WordListTests {

using nlohmann::json;

using Strings = std::vector<std::string>;

using testsupport::repeated;

const Date day = testsupport::listDay;

WordList listOf(const Strings& terms) { return testsupport::wordListOf(terms); }

// Filled to maximumTerms with terms such as "term 7".
WordList fullList() { return testsupport::numberedWordList(1000); }

// ---- Adding, removing, querying ------------------------------------------------

TEST(WordList, AddCollapsesAndCountsCharactersNotBytes) {
    const std::string decomposedE = "e\u0301";  // one character, two scalars
    struct Case {
        std::string text;
        WordList::AddOutcome expected;
    };
    // Length is measured after collapsing: the last text has 107 characters as typed but 50 + 1 +
    // 49 = 100 once collapsed, so it fits. A family emoji is five code points joined into one
    // character, and 100 of them fit as well.
    const Case cases[] = {
        {" \t  \t", WordList::Empty{}},
        {"", WordList::Empty{}},
        {"  New \t York\n", WordList::Added{"New York"}},
        {repeated("a", 100), WordList::Added{repeated("a", 100)}},
        {repeated("a", 101), WordList::TooLong{}},
        {repeated(decomposedE, 100), WordList::Added{repeated(decomposedE, 100)}},
        {repeated(decomposedE, 101), WordList::TooLong{}},
        {repeated("👩‍👩‍👧", 100), WordList::Added{repeated("👩‍👩‍👧", 100)}},
        {"  " + repeated("b", 50) + "    " + repeated("c", 49) + "  ", WordList::Added{repeated("b", 50) + " " + repeated("c", 49)}},
    };
    for (const auto& c : cases) {
        WordList list;
        EXPECT_EQ(list.add(c.text, WordListSource::review, day), c.expected) << c.text;
        const bool added = std::holds_alternative<WordList::Added>(c.expected);
        // Stops the test here on a wrong count, because entries()[0] below needs an element.
        ASSERT_EQ(list.count(), added ? 1u : 0u) << c.text;
        if (added) {
            EXPECT_EQ(list.entries()[0],
                      WordListEntry(std::get<WordList::Added>(c.expected).text, day, WordListSource::review));
        }
    }
}

TEST(WordList, DuplicatesAreFoundByTermKeyEvenOnAFullList) {
    WordList list = listOf({"new york"});
    // Duplicate carries the stored spelling, not the one just typed, and the stored term is left
    // as it was.
    EXPECT_EQ(list.add("New  York", WordListSource::user, day), WordList::AddOutcome(WordList::Duplicate{"new york"}));
    EXPECT_EQ(list.count(), 1u);

    WordList full = fullList();
    ASSERT_EQ(full.count(), WordList::maximumTerms);
    // The search for a duplicate comes before the check for space, so a full list reports
    // Duplicate for a term it has and Full for a new one.
    EXPECT_EQ(full.add("TERM   7", WordListSource::user, day), WordList::AddOutcome(WordList::Duplicate{"term 7"}));
    EXPECT_EQ(full.add("something new", WordListSource::user, day), WordList::AddOutcome(WordList::Full{}));
    EXPECT_EQ(full.count(), WordList::maximumTerms);
}

TEST(WordList, TermKeysUseFullLowerCasingAndCanonicalEquivalence) {
    WordList list = listOf({"caf\u00E9 M\u00FCller"});  // precomposed
    EXPECT_EQ(list.add("CAFE\u0301 MU\u0308LLER", WordListSource::user, day),  // decomposed, upper case
              WordList::AddOutcome(WordList::Duplicate{"caf\u00E9 M\u00FCller"}));
    EXPECT_TRUE(list.contains("Caf\u00C9   m\u00FCller"));
    // Lower-casing may lengthen the text: İ becomes i followed by a combining dot. The Σ at the
    // end of the word becomes the plain σ, not the final form ς, so a key does not depend on where
    // the letter stands.
    EXPECT_EQ(WordList::termKey("  \u0130stanbul  \u03A3\u039F\u03A3 "), "i\u0307stanbul \u03C3\u03BF\u03C3");
    // Blank text has an empty key, which matches no term; contains and remove rely on this below.
    EXPECT_EQ(WordList::termKey(" \t\n"), "");
}

TEST(WordList, HundredFiftyTermsAreAllKeptInOrderForTheRecognizersFirstHundred) {
    WordList list;
    Strings added;
    for (int i = 0; i < 150; ++i) {
        added.push_back("Term" + std::to_string(i));
        // The terms run from Term0 to Term149, and each must be accepted: more than a recognizer
        // takes, but far below the list's own limit.
        ASSERT_EQ(list.add(added.back(), WordListSource::user, day), WordList::AddOutcome(WordList::Added{added.back()}));
    }
    EXPECT_EQ(list.count(), 150u);
    const Strings terms = list.terms();
    EXPECT_EQ(terms, added);
    // The recognizer takes the vocabulary from the front of `terms`: the
    // first hundred are the first hundred added.
    EXPECT_EQ(Strings(terms.begin(), terms.begin() + 100), Strings(added.begin(), added.begin() + 100));
}

TEST(WordList, RemoveAndQueriesMatchByTermKey) {
    WordList list = listOf({"alpha", "new york", "beta"});
    // Returns the stored spelling of the removed term, and the others keep their order.
    EXPECT_EQ(list.remove("NEW   YORK"), "new york");
    EXPECT_EQ(list.terms(), (Strings{"alpha", "beta"}));

    const WordList before = list;
    EXPECT_EQ(list.remove("gamma"), std::nullopt);
    EXPECT_EQ(list.remove("   "), std::nullopt);
    // A removal that finds nothing must leave the list exactly as it was.
    EXPECT_EQ(list, before);

    EXPECT_TRUE(list.contains(" ALPHA "));
    EXPECT_FALSE(list.contains(" \t "));
    EXPECT_FALSE(list.isEmpty());
    // An empty list means that the term exists without spellings; nullopt means that there is no
    // such term.
    EXPECT_EQ(list.heardAs("Alpha"), Strings{});
    EXPECT_EQ(list.heardAs("gamma"), std::nullopt);
}

// ---- Heard-as spellings ------------------------------------------------------------

TEST(WordList, IsHeardAsRefusesTheTermItselfOverlongAndMarkOnlyPhrases) {
    struct Case {
        std::string phrase;
        bool accepted;
    };
    // A phrase needs a letter or number, at most 100 characters, and a key other than the term's.
    // "KUBER   netes" passes because its key "kuber netes" keeps a space. Digits and "½" count as
    // numbers.
    const Case cases[] = {
        {"cubernetes", true},      {"  KUBER   netes ", true}, {"Kubernetes", false}, {" kubernetes  ", false},
        {"KUBERNETES", false},     {"?!, --", false},          {"", false},           {"   ", false},
        {repeated("k", 100), true}, {repeated("k", 101), false}, {"42", true},         {"\u00BD", true},
    };
    for (const auto& c : cases) EXPECT_EQ(WordList::isHeardAs(c.phrase, "Kubernetes"), c.accepted) << c.phrase;
    // The length counts the phrase before collapsing.
    EXPECT_FALSE(WordList::isHeardAs(" " + repeated("k", 99) + "  ", "x"));
}

TEST(WordList, AddHeardAsReportsAddedUnchangedAndRefused) {
    WordList list = listOf({"Kubernetes"});
    const auto change =
        list.addHeardAs({"cube so", " cube  netties ", "", "CUBE So", "kubernetes", "...", "cube so"}, "KUBERNETES");
    ASSERT_TRUE(change);
    // The fields are the term, then the added, removed, unchanged and refused phrases, then the
    // full list afterwards. "CUBE So" and the last "cube so" repeat a phrase added earlier in the
    // same call, so they are unchanged. "kubernetes" is the term itself and "..." has no letter,
    // so both are refused. The empty phrase is not reported at all.
    EXPECT_EQ(*change, (WordList::HeardAsChange{"Kubernetes", {"cube so", "cube netties"}, {}, {"CUBE So", "cube so"},
                                                {"kubernetes", "..."}, {"cube so", "cube netties"}}));
    EXPECT_EQ(list.heardAs("kubernetes"), (Strings{"cube so", "cube netties"}));
    EXPECT_EQ(list.addHeardAs({"x"}, "unknown"), std::nullopt);
    EXPECT_EQ(list.addHeardAs({"x"}, "  "), std::nullopt);
}

TEST(WordList, AddHeardAsStopsAtTwentySpellings) {
    WordList list = listOf({"term"});
    Strings phrases;
    for (int i = 0; i < 20; ++i) phrases.push_back("spelling " + std::to_string(i));
    ASSERT_EQ(list.addHeardAs(phrases, "term")->added.size(), 20u);
    // At 20 spellings a new one is refused, but "spelling 3" is found first and counts as
    // unchanged.
    const auto change = list.addHeardAs({"one more", "spelling 3"}, "term");
    EXPECT_EQ(change->refused, Strings{"one more"});
    EXPECT_EQ(change->unchanged, Strings{"spelling 3"});
    EXPECT_EQ(change->phrases, phrases);
}

TEST(WordList, RemovingTheLastSpellingLeavesNoHeardAsKey) {
    WordList list = listOf({"term"});
    list.addHeardAs({"Turm", "tern"}, "term");
    const auto change = list.removeHeardAs({"TURM", "missing", " ", "tern"}, "Term");
    ASSERT_TRUE(change);
    // Matching ignores case and the report gives the stored "Turm". A phrase that was not there
    // counts as unchanged, and the blank one is left out of the report.
    EXPECT_EQ(*change, (WordList::HeardAsChange{"term", {}, {"Turm", "tern"}, {"missing"}, {}, {}}));
    // The list becomes absent, not empty. The two compare as different and are written
    // differently: an absent list has no key in the JSON.
    EXPECT_EQ(list.entries()[0].heardAs, std::nullopt);
    EXPECT_FALSE(json(list)["entries"][0].contains("heardAs"));
    EXPECT_EQ(list.removeHeardAs({"x"}, "other"), std::nullopt);
}

TEST(WordList, SetHeardAsReportsAgainstTheOldList) {
    WordList list = listOf({"term"});
    list.addHeardAs({"alpha", "beta", "gamma"}, "term");

    // Only case changes: stored in the new form, reported as neither added nor removed.
    auto change = list.setHeardAs({"ALPHA", "Beta", "gamma"}, "term");
    EXPECT_EQ(*change, (WordList::HeardAsChange{"term", {}, {}, {}, {}, {"ALPHA", "Beta", "gamma"}}));
    EXPECT_EQ(list.heardAs("term"), (Strings{"ALPHA", "Beta", "gamma"}));

    change = list.setHeardAs({"gamma", "delta", "delta", "TERM", "alpha"}, "term");
    // Compared with the old ALPHA, Beta, gamma: "delta" is new and its repeat is dropped, "Beta"
    // is gone, and "TERM" is refused as the term itself. "alpha" matches "ALPHA", so it is neither
    // added nor removed, but it is stored in the new case. The order is that of the new list.
    EXPECT_EQ(*change, (WordList::HeardAsChange{"term", {"delta"}, {"Beta"}, {}, {"TERM"}, {"gamma", "delta", "alpha"}}));

    // An empty list clears every spelling and reports them as removed.
    change = list.setHeardAs({}, "term");
    EXPECT_EQ(change->removed, (Strings{"gamma", "delta", "alpha"}));
    EXPECT_EQ(list.entries()[0].heardAs, std::nullopt);
    EXPECT_EQ(list.setHeardAs({"x"}, "other"), std::nullopt);
}

// Pairs follow the order of the terms and, within a term, that of its spellings. The meant side is
// the stored term, "Quinoa", although the call named "QUINOA". "plain" has no spellings and adds
// no pair.
TEST(WordList, HeardAsPairsMapEachSpellingToItsTermInOrder) {
    WordList list = listOf({"Kubernetes", "plain", "Quinoa"});
    list.addHeardAs({"cube so", "Cube Netties"}, "kubernetes");
    list.addHeardAs({"keen wa"}, "QUINOA");
    EXPECT_EQ(list.heardAsPairs(), (std::vector<Correction>{{"cube so", "Kubernetes"},
                                                            {"Cube Netties", "Kubernetes"},
                                                            {"keen wa", "Quinoa"}}));
    EXPECT_TRUE(WordList().heardAsPairs().empty());
    EXPECT_TRUE(listOf({"term"}).heardAsPairs().empty());
}

// ---- Text helpers -----------------------------------------------------------------------

TEST(WordList, TermWordStripsMarksAroundAWord) {
    // A final full stop goes from "Dr." but stays when the word has another dot inside, as in
    // "e.g." and "3.14.", and also on "C++.". Words made up entirely of full stops or of "?!" come
    // back whole, while those of brackets, quotes and commas become empty. Apostrophes and hyphens
    // inside a word stay.
    const std::pair<std::string, std::string> cases[] = {
        {"(word),", "word"},
        {"Dr.", "Dr"},
        {"e.g.", "e.g."},
        {"3.14.", "3.14."},
        {"...", "..."},
        {"?!", "?!"},
        {"(\u201C[", ""},
        {"\u201CQuoted.\u201D", "Quoted"},
        {"\"end\".", "end"},
        {"wow!?", "wow"},
        {"C++.", "C++."},
        {"it's.", "it's"},
        {"\u00BFQu\u00E9?", "Qu\u00E9"},
        {"well-known,", "well-known"},
        {"),", ""},
        {"plain", "plain"},
        {"(a).", "a"},
        {"\u00AB\u00E9t\u00E9\u00BB\u2026", "\u00E9t\u00E9"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(WordList::termWord(word), expected) << word;
}

TEST(WordList, TypedTermNeedsALetterOrNumber) {
    // Marks are stripped word by word and words left empty are dropped. "?!" and "..." come
    // through that step, so the whole text must also hold a letter or number to be a term.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Hello, world!", "Hello world"},
        {"  ?!  ... ", std::nullopt},
        {"(\u201C \u201D)", std::nullopt},
        {"", std::nullopt},
        {"  \"Acme   Corp.\"  ", "Acme Corp"},
        {"iOS 17.", "iOS 17"},
        {"--", std::nullopt},
        {"e.g. (sic)", "e.g. sic"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(WordList::typedTerm(text), expected) << text;
}

TEST(WordList, TypedListsCollapseAndKeepOrderAndRepeats) {
    // Commas separate the phrases and blank parts are dropped, but the repeated "a" stays:
    // removing repeats is left to the calls that store the phrases.
    EXPECT_EQ(WordList::heardAsList("a, , b ,a"), (Strings{"a", "b", "a"}));
    EXPECT_EQ(WordList::heardAsList(" ,, "), Strings{});
    // A carriage return with its line feed is one break. Either alone, the Unicode line and
    // paragraph separators and the next-line character break as well. Blank lines disappear.
    EXPECT_EQ(WordList::lines("one\r\ntwo\rthree\nfour\u2028five\u2029six\u0085seven\n\n  \r\n  eight   8 \n"),
              (Strings{"one", "two", "three", "four", "five", "six", "seven", "eight 8"}));
    EXPECT_EQ(WordList::lines("same\nsame\n"), (Strings{"same", "same"}));
    // No-break, em and ideographic spaces count as white space, like tabs and plain spaces.
    EXPECT_EQ(WordList::cleaned("\u00A0 a\u2003\tb \u3000"), "a b");
    EXPECT_EQ(WordList::cleaned(" \n\t"), std::nullopt);
}

// ---- Normalising and coding ------------------------------------------------------------

TEST(WordList, NormalisingDropsWhatBreaksTheRules) {
    Strings many;
    // Five more than the 20 spellings a term may hold.
    for (int i = 0; i < 25; ++i) many.push_back("spelling " + std::to_string(i));
    std::vector<WordListEntry> given = {
        WordListEntry("  First   term ", day, WordListSource::user, Strings{"", "first TERM", "furst", "FURST", "!!"}),
        WordListEntry("FIRST TERM", day, WordListSource::review),
        WordListEntry(" ", day, WordListSource::user),
        WordListEntry(repeated("x", 101), day, WordListSource::user),
        WordListEntry("many", day, WordListSource{"imported"}, many),
        WordListEntry("none", day, WordListSource::user),
    };
    given.back().heardAs = Strings{};
    const WordList list(given);
    // The first entry collapses to "First term", which makes "FIRST TERM" a repeat; the blank text
    // and the one of 101 characters are dropped.
    ASSERT_EQ(list.terms(), (Strings{"First term", "many", "none"}));
    // Of the five spellings, the blank one, the term itself, the repeat "FURST" and the marks "!!"
    // go.
    EXPECT_EQ(list.entries()[0].heardAs, Strings{"furst"});
    EXPECT_EQ(list.entries()[1].heardAs, Strings(many.begin(), many.begin() + 20));
    // A source with an unfamiliar name is kept as written, so it is not lost when the list is
    // saved again.
    EXPECT_EQ(list.entries()[1].source.rawValue, "imported");
    EXPECT_EQ(list.entries()[2].heardAs, std::nullopt);

    std::vector<WordListEntry> tooMany;
    for (int i = 0; i < 1001; ++i) tooMany.emplace_back(std::to_string(i) + "t", day, WordListSource::user);
    // One entry above the limit is cut off without an error.
    EXPECT_EQ(WordList(tooMany).count(), WordList::maximumTerms);
}

TEST(WordList, EncodesTheFileForm) {
    WordList list = listOf({"Kubernetes", "Quinoa"});
    list.addHeardAs({"cube so"}, "kubernetes");
    // "heardAs" is written only for the term that has spellings. Keys are in alphabetical order,
    // so the same list gives the same text.
    EXPECT_EQ(AurenJSON::encode(list, true),
              "{\n"
              "  \"entries\": [\n"
              "    {\n"
              "      \"addedAt\": \"2023-11-14T22:13:20Z\",\n"
              "      \"heardAs\": [\n"
              "        \"cube so\"\n"
              "      ],\n"
              "      \"source\": \"user\",\n"
              "      \"text\": \"Kubernetes\"\n"
              "    },\n"
              "    {\n"
              "      \"addedAt\": \"2023-11-14T22:13:20Z\",\n"
              "      \"source\": \"user\",\n"
              "      \"text\": \"Quinoa\"\n"
              "    }\n"
              "  ],\n"
              "  \"schemaVersion\": 1\n"
              "}");
    EXPECT_EQ(AurenJSON::decode<WordList>(AurenJSON::encode(list, false)), list);
}

TEST(WordList, DecodingRefusesANewerSchemaAndNormalises) {
    // Caught by hand, not with EXPECT_THROW, because the kind and the message are checked too.
    // FAIL ends the test if nothing is thrown.
    try {
        AurenJSON::decode<WordList>(R"({"schemaVersion": 2, "entries": []})");
        FAIL() << "a newer schema was read";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_STREQ(error.what(), "words.json was written by a newer Murmel (schema 2).");
    }

    // Schema 0 is accepted and becomes 1, the unknown key "extra" is ignored, and a null heardAs
    // counts as absent. " ALPHA " is dropped as a repeat and the blank text as empty.
    const WordList old = AurenJSON::decode<WordList>(R"({"schemaVersion": 0, "extra": true, "entries": [
        {"text": "Alpha", "addedAt": "2023-11-14T22:13:20Z", "source": "user", "heardAs": null},
        {"text": " ALPHA ", "addedAt": "2023-11-14T22:13:20Z", "source": "review"},
        {"text": "  ", "addedAt": "2023-11-14T22:13:20Z", "source": "user"},
        {"text": "beta  gamma", "addedAt": "2023-11-14T23:13:20+01:00", "source": "later", "heardAs": ["bita"]}
    ]})");
    EXPECT_EQ(old.schemaVersion(), 1);
    ASSERT_EQ(old.terms(), (Strings{"Alpha", "beta gamma"}));
    // 23:13:20 at +01:00 is 22:13:20 in UTC, the same instant as day.
    EXPECT_EQ(old.entries()[1], WordListEntry("beta gamma", day, WordListSource{"later"}, Strings{"bita"}));
}

TEST(WordList, DecodingFailsOnMissingKeysAndWrongTypes) {
    // The rows cover missing keys, wrong types, a schema version that is not a whole number and a
    // date that can't be read. Each gives a JSONDecodingError, whereas a newer schema gives an
    // AurenError of kind unavailable.
    const char* documents[] = {
        R"({"entries": []})",
        R"({"schemaVersion": 1})",
        R"({"schemaVersion": "1", "entries": []})",
        R"({"schemaVersion": 1.5, "entries": []})",
        R"({"schemaVersion": 1, "entries": {}})",
        R"({"schemaVersion": 1, "entries": [{"addedAt": "2023-11-14T22:13:20Z", "source": "user"}]})",
        R"({"schemaVersion": 1, "entries": [{"text": "a", "addedAt": "yesterday", "source": "user"}]})",
        R"({"schemaVersion": 1, "entries": [{"text": "a", "addedAt": "2023-11-14T22:13:20Z", "source": 3}]})",
        R"({"schemaVersion": 1, "entries": [{"text": "a", "addedAt": "2023-11-14T22:13:20Z", "source": "user", "heardAs": "b"}]})",
    };
    for (const char* document : documents)
        EXPECT_THROW(AurenJSON::decode<WordList>(document), JSONDecodingError) << document;
}

}  // namespace WordListTests
}  // namespace auren
