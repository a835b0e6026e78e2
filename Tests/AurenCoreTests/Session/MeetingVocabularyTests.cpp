/*
 * Pins the cleaning of a meeting's word list and the form of its file. Cleaning trims entries,
 * drops blank or overlong ones and limits their number; encoding and decoding do none of this, so
 * a caller that wants clean entries has to call cleaned itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingVocabulary.hpp"

namespace auren {
namespace MeetingVocabularyTests {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

const std::string thumbsUpMediumSkin = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // U+1F44D U+1F3FD: one character
const std::string eWithCombiningAcute = "e\xCC\x81";                       // e + U+0301: one character

TEST(MeetingVocabulary, CleaningTrimsAndDropsBlankEntriesButKeepsDuplicates) {
    // " \n " is empty once trimmed and so is dropped. The two spellings of Tavaro become equal by
    // trimming, yet both stay.
    EXPECT_EQ(MeetingVocabulary::cleaned({"  Tavaro  ", "", " \n ", "Tavaro"}),
              (std::vector<std::string>{"Tavaro", "Tavaro"}));
    // Tabs, NEL, no-break and ideographic spaces are trimmed; inner spaces stay; case is kept.
    EXPECT_EQ(MeetingVocabulary::cleaned({"\t\xC2\x85Kubernetes\xC2\xA0", "\xE3\x80\x80New York\r\n", "\x0B\x0C"}),
              (std::vector<std::string>{"Kubernetes", "New York"}));
    EXPECT_TRUE(MeetingVocabulary::cleaned({}).empty());
}

TEST(MeetingVocabulary, LengthIsCountedInUserPerceivedCharacters) {
    struct Case {
        std::string name;
        std::string entry;
        bool kept;
    };
    // The limit is 100 characters, not bytes or code points: 100 thumbs with a skin tone are 200
    // code points and 800 bytes, and are kept. The padded entry has 104 characters but is measured
    // after trimming.
    const Case cases[] = {
        {"100 letters", repeated("a", 100), true},
        {"101 letters", repeated("a", 101), false},
        {"100 emoji with skin tone", repeated(thumbsUpMediumSkin, 100), true},
        {"101 emoji with skin tone", repeated(thumbsUpMediumSkin, 101), false},
        {"100 accented letters", repeated(eWithCombiningAcute, 100), true},
        {"101 accented letters", repeated(eWithCombiningAcute, 101), false},
        {"100 letters padded", "  " + repeated("a", 100) + "  ", true},
    };
    for (const auto& c : cases) {
        // The extra "x" shows that an overlong entry is dropped alone: two entries remain when it
        // is kept, one when it is not, and "x" is last either way.
        const auto cleaned = MeetingVocabulary::cleaned({c.entry, "x"});
        EXPECT_EQ(cleaned.size(), c.kept ? 2u : 1u) << c.name;  // dropped, never shortened
        EXPECT_EQ(cleaned.back(), "x") << c.name;
    }
}

TEST(MeetingVocabulary, KeepsAtMostTheFirstThousandEntries) {
    std::vector<std::string> entries;
    // The entries run from w0 to w1004, so w999 is the thousandth and the last five are cut.
    for (int i = 0; i < 1005; ++i) entries.push_back("w" + std::to_string(i));
    const auto cleaned = MeetingVocabulary::cleaned(entries);
    ASSERT_EQ(cleaned.size(), MeetingVocabulary::maximumEntries);
    EXPECT_EQ(cleaned.front(), "w0");
    EXPECT_EQ(cleaned.back(), "w999");

    // Blanks must not use up the limit. If the first thousand were taken before cleaning, the ten
    // blanks would leave only 990 entries.
    std::vector<std::string> withBlanks;
    for (int i = 0; i < 10; ++i) withBlanks.push_back("  ");
    withBlanks.insert(withBlanks.end(), entries.begin(), entries.begin() + 1000);
    EXPECT_EQ(MeetingVocabulary::cleaned(withBlanks).size(), 1000u);
}

TEST(MeetingVocabulary, FileHasExactlyTwoKeysBothRequired) {
    const MeetingVocabulary vocabulary{.strings = {"Tavaro", " raw "}};
    EXPECT_EQ(AurenJSON::encode(vocabulary, false), R"({"schemaVersion":1,"strings":["Tavaro"," raw "]})");
    EXPECT_EQ(AurenJSON::decode<MeetingVocabulary>(R"({"schemaVersion":1,"strings":["Tavaro"," raw "]})"),
              vocabulary);  // reading does not clean
    // In turn: no strings, no version, an element that is not a string, and a version given as a
    // string.
    for (const char* bad : {R"({"schemaVersion":1})", R"({"strings":[]})", R"({"schemaVersion":1,"strings":[1]})",
                            R"({"schemaVersion":"1","strings":[]})"}) {
        EXPECT_THROW(AurenJSON::decode<MeetingVocabulary>(bad), JSONDecodingError) << bad;
    }
}

}  // namespace MeetingVocabularyTests
}  // namespace auren
