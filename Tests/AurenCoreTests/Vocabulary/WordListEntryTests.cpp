/*
 * Checks equality of WordListEntry: the text and the heard-as spellings compare by canonical
 * equivalence, while case, date and source must match exactly. The presence of a spelling list
 * counts too, even when that list is empty.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Vocabulary/WordListEntry.hpp"

namespace auren {
namespace WordListEntryTests {

using Strings = std::vector<std::string>;

const Date day = dateFromUnixSeconds(1'700'000'000);

TEST(WordListEntry, TextsAndSpellingsCompareAsCanonicalEquivalents) {
    const std::string composed = "Ren\u00e9e";    // é as one code point
    const std::string decomposed = "Rene\u0301e";  // e and a combining acute
    // The base that each row is compared with. Apart from the first row, which changes only the
    // encoding, a row differs from it in a single field, so a failure points at that field.
    const WordListEntry stored(composed, day, WordListSource::user, Strings{"ren\u00e9"});

    struct Row {
        const char* what;
        WordListEntry other;
        bool equal;
    };
    const Row rows[] = {
        {"decomposed text and spelling", WordListEntry(decomposed, day, WordListSource::user, Strings{"rene\u0301"}),
         true},
        {"other case", WordListEntry("REN\u00c9E", day, WordListSource::user, Strings{"ren\u00e9"}), false},
        {"other spelling", WordListEntry(composed, day, WordListSource::user, Strings{"rene"}), false},
        {"no spellings", WordListEntry(composed, day, WordListSource::user), false},
        {"other date", WordListEntry(composed, dateFromUnixSeconds(1), WordListSource::user, Strings{"ren\u00e9"}),
         false},
        {"other source", WordListEntry(composed, day, WordListSource::review, Strings{"ren\u00e9"}), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(stored == row.other, row.equal) << row.what;
        // Compared in both directions, since equality has to be symmetric.
        EXPECT_EQ(row.other == stored, row.equal) << row.what;
    }

    // Bytes that are not UTF-8 equal only themselves.
    EXPECT_NE(WordListEntry("a\xff", day, WordListSource::user), WordListEntry("a\xfe", day, WordListSource::user));
    // An absent list and an empty one stay different.
    WordListEntry empty(composed, day, WordListSource::user);
    // heardAs is optional: the entry built without spellings holds no list, and this line gives it
    // one with no elements.
    empty.heardAs = Strings{};
    EXPECT_NE(empty, WordListEntry(composed, day, WordListSource::user));
}

}  // namespace WordListEntryTests
}  // namespace auren
