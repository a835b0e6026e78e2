/*
 * Pins the JSON form of a correction list in both directions: encoding is compared with exact
 * text, and decoding with the values it yields or the message it throws. Lists are built with
 * asStored or decoded from literals, and the tests share no state. Because the expected strings
 * hold the indentation, key order and slash escaping, a change to the written layout fails here
 * even when decoding still works.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenCore/JSON/JSONEncodingError.hpp"
#include "AurenCore/Vocabulary/CorrectionListJSON.hpp"
#include "CorrectionTestPrinting.hpp"

namespace auren {
namespace CorrectionListJSONTests {

TEST(CorrectionListJSON, FileTextIsSortedPrettyAndEscapesSlashes) {
    const auto list = CorrectionList::asStored(
        {{"w/o", "without"}, {"a\\/b", "c"}},
        CorrectionList::TaughtMap{{"2024/03/05 M", {{"teh", "the"}}}, {"A", {}}});
    // In this raw string each backslash stands for itself. The stored text a\/b has one backslash
    // and one slash; the backslash is doubled and the slash gains one of its own, which gives
    // a\\\/b.
    const std::string expected = R"({
  "entries": [
    {
      "heard": "w\/o",
      "meant": "without"
    },
    {
      "heard": "a\\\/b",
      "meant": "c"
    }
  ],
  "reviewTaught": {
    "2024\/03\/05 M": [
      {
        "heard": "teh",
        "meant": "the"
      }
    ],
    "A": []
  }
})";
    const std::string text = CorrectionListJSON::fileText(list);
    EXPECT_EQ(text, expected);

    const auto back = CorrectionListJSON::decode(text);
    EXPECT_EQ(back, list);
    // Compared as a plain string because equality of Correction accepts equivalent spellings; this
    // line demands the exact four characters.
    EXPECT_EQ(back.entries()[1].heard, "a\\/b");
    EXPECT_EQ(back.taught("2024/03/05 M"), (std::vector<Correction>{{"teh", "the"}}));
}

TEST(CorrectionListJSON, EscapingSlashesKeepsTheRestOfTheText) {
    // The slashes in "//" each get a backslash, while the already escaped backslash under "c" must
    // pass through without being doubled again.
    EXPECT_EQ(CorrectionListJSON::escapingSlashes(R"({"a/b":"//","c":"\\"})"), R"({"a\/b":"\/\/","c":"\\"})");
    EXPECT_EQ(CorrectionListJSON::escapingSlashes(""), "");
}

TEST(CorrectionListJSON, AbsentAndEmptyTaughtMapsStayApart) {
    const auto absent = CorrectionListJSON::decode(R"({"entries": []})");
    EXPECT_TRUE(absent.entries().empty());
    EXPECT_FALSE(absent.reviewTaught());
    EXPECT_EQ(CorrectionListJSON::fileText(absent), "{\n  \"entries\": []\n}");
    EXPECT_EQ(absent, CorrectionList());

    // An empty map is a value of its own: it is written back as {}, whereas an absent one leaves
    // the name out of the text.
    const auto empty = CorrectionListJSON::decode(R"({"entries": [], "reviewTaught": {}})");
    ASSERT_TRUE(empty.reviewTaught());
    EXPECT_TRUE(empty.reviewTaught()->empty());
    EXPECT_EQ(CorrectionListJSON::fileText(empty), "{\n  \"entries\": [],\n  \"reviewTaught\": {}\n}");

    EXPECT_FALSE(CorrectionListJSON::decode(R"({"entries": [], "reviewTaught": null})").reviewTaught());
}

TEST(CorrectionListJSON, DecodedValuesStayAsStored) {
    // Decoding applies none of the checks that add makes, so the untrimmed, unchanged and blank
    // rules survive. The extra fields "note" and "version" are ignored.
    const auto list = CorrectionListJSON::decode(R"({
        "entries": [
            {"heard": " foo ", "meant": "a", "note": 1},
            {"heard": "same", "meant": "same"},
            {"heard": "", "meant": ""},
            {"heard": "Foo", "meant": "b"}
        ],
        "version": 7
    })");
    const std::vector<Correction> expected{{" foo ", "a"}, {"same", "same"}, {"", ""}, {"Foo", "b"}};
    EXPECT_EQ(list.entries(), expected);
    EXPECT_EQ(list.entry("foo"), (Correction{"Foo", "b"}));

    auto edited = list;
    // " foo " and "Foo" share the key foo, so this one add removes both and appends the new rule.
    // "same" and the blank rule are not under that key and stay.
    edited.add({"FOO", "c"});
    EXPECT_EQ(edited.entries(), (std::vector<Correction>{{"same", "same"}, {"", ""}, {"FOO", "c"}}));
}

TEST(CorrectionListJSON, DamagedFilesNameWhatIsWrong) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A message starts with the path to the bad value, names and zero-based indexes joined by
    // dots: a second entry without "heard" gives entries.1.heard. At the root there is no path. A
    // null field reads as missing, but a null array element or meeting value reads as the wrong
    // type.
    const std::vector<Case> cases = {
        {"{}", "entries: missing"},
        {R"({"entries": null})", "entries: missing"},
        {R"({"entries": {}})", "entries: expected an array"},
        {R"({"entries": [null]})", "entries.0: expected an object"},
        {R"({"entries": [{"heard": "a"}]})", "entries.0.meant: missing"},
        {R"({"entries": [{"heard": "a", "meant": "b"}, {"meant": "b"}]})", "entries.1.heard: missing"},
        {R"({"entries": [{"heard": 1, "meant": "b"}]})", "entries.0.heard: expected a string"},
        {R"({"entries": [], "reviewTaught": []})", "reviewTaught: expected an object"},
        {R"({"entries": [], "reviewTaught": {"M": null}})", "reviewTaught.M: expected an array"},
        {R"({"entries": [], "reviewTaught": {"M": [{"heard": "a", "meant": false}]}})",
         "reviewTaught.M.0.meant: expected a string"},
        {"[]", "expected an object"},
        {"{\"entries\": [", "The given data was not valid JSON."},
    };
    for (const auto& c : cases) {
        try {
            CorrectionListJSON::decode(c.text);
            // Does not stop the loop, so the remaining cases still run after one text decodes
            // unexpectedly.
            ADD_FAILURE() << "decoded: " << c.text;
        } catch (const JSONDecodingError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
        }
    }
}

TEST(CorrectionListJSON, RefusesTextThatIsNotUTF8) {
    // The byte E9 opens a multi-byte UTF-8 sequence that never continues. asStored accepts it, so
    // the refusal comes only when the list is encoded.
    const auto list = CorrectionList::asStored({{"caf\xE9", "cafe"}});
    EXPECT_THROW(CorrectionListJSON::fileText(list), JSONEncodingError);
}

}  // namespace CorrectionListJSONTests
}  // namespace auren
