/*
 * Checks how WordChanges reports the words that differ between two texts, and how one change is
 * written to and read from JSON. A change names a place in the new text, in UTF-16 units, plus the
 * old words that stood there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/TextRepair/WordChanges.hpp"

namespace auren {
namespace WordChangesTests {

using nlohmann::json;

using Change = WordChanges::Change;
using Changes = std::vector<Change>;

// Case, punctuation, spacing and the shape of the apostrophe do not count as changes. In "a big
// dog sat" the new words start at 2 and span 7 units, in place of "cat". A pure removal has length
// 0 and sits at the end of the word before it: 3 after "one", or 0 when the first word went.
TEST(WordChanges, Table) {
    struct Case {
        const char* name;
        std::string old, changed;
        Changes expected;
    };
    for (const auto& c : std::vector<Case>{
             {"punctuation, case, spacing, apostrophes", "Hello, world. It's\nfine", "hello   World! It\u2019s fine", {}},
             {"all added", "", "two words", {{0, 9, ""}}},
             {"middle word removed", "one Two three", "one three", {{3, 0, "Two"}}},
             {"first word removed", "one two three", "two three", {{0, 0, "one"}}},
             {"one word into two", "a cat sat", "a big dog sat", {{2, 7, "cat"}}},
             {"removed words keep their punctuation", "a b, c d", "a d", {{1, 0, "b, c"}}},
             {"emoji moves offsets by two units", "\U0001F600 a b", "\U0001F600 a c", {{5, 1, "b"}}},
             {"inner apostrophe is one word, hyphen splits", "don't e-mail", "don\u2019t e mail", {}},
             {"separate runs", "a b c d e", "a x c d y", {{2, 1, "b"}, {8, 1, "e"}}},
         }) {
        EXPECT_EQ(WordChanges::between(c.old, c.changed), c.expected) << c.name;
    }
}

TEST(WordChanges, JSONHasAllThreeKeys) {
    const Change change{4, 0, "x/y"};
    // Keys come out in alphabetical order and the slash stays unescaped, so the comparison is on
    // the exact text.
    EXPECT_EQ(AurenJSON::encode(change, false), R"({"length":0,"location":4,"removed":"x/y"})");
    EXPECT_EQ(JSONReader(json::parse(R"({"location":1,"length":2,"removed":"ab"})")).decode<Change>(),
              (Change{1, 2, "ab"}));
    EXPECT_THROW(JSONReader(json::parse(R"({"location":1,"length":2})")).decode<Change>(), std::exception);
}

}  // namespace WordChangesTests
}  // namespace auren
