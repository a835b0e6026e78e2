#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AurenCore/Language/SpokenCodeMatcher.hpp"

namespace auren {
namespace SpokenCodeMatcherTests {

struct Case {
    const char* words;
    const char* token;
    SpokenCode::Language language;
    bool strong;
    bool says;
};

TEST(SpokenCodeMatcher, WordsThatSayATokenAndWordsThatDoNot) {
    const Case cases[] = {
        {"main dot swift", "main.swift", "en", true, true},
        {"main period swift", "main.swift", "en", true, false},  // a weak word only
        {"main period swift", "main.swift", "en", false, true},
        {"main.swift", "main.swift", "en", true, false},  // literal symbols are never strong
        {"main.swift", "main.swift", "en", false, true},
        {"J. S. O. N.", "json", "en", false, true},
        {"J.S.O.N.", "json", "en", false, true},
        {"double you double you double you", "www", "en", false, true},
        {"double u", "w", "fr", false, true},
        {"double you", "u", "en", false, false},  // "double" is no letter of the part
        {"JASON", "json", "en", false, true},     // one edit in capitals
        {"Jason", "json", "en", false, false},
        {"JSON2", "json", "en", false, false},    // a digit is not a capital
        {"a b", "ab", "en", false, false},        // a lowercase function word is no letter chunk
        {"A b", "ab", "en", false, true},
        {"user name data file", "usernamedatafile", "en", false, false},  // a fourth long chunk
        {"user name data", "usernamedata", "en", false, true},
        {"get user", "getuser", "en", false, false},  // a stop word only as a whole part
        {"get", "get", "en", false, true},
        {"jay kay", "jk", "en", false, true},
        {"jay kay", "jk", "fr", false, false},  // no letter names in French
        {"bee", "b", "fr", false, false},
        {"bee", "b", std::nullopt, false, true},
        {"deux points", ":", "fr", false, true},
        {"deux points", ":", std::nullopt, false, true},
        {"deux points", ":", "en", false, false},
        {"tiret bas", "_", "fr", true, true},
        {"\u00e9toile", "*", "fr", false, true},  // accents fold away
        {"barre oblique invers\u00e9e", "\\", "fr-CA", true, true},
        {"double dash verbose", "--verbose", "en", true, true},
        {"dash dash verbose", "--verbose", "en", true, true},
        {"slash tmp slash two", "/tmp/2", "en", true, true},
        {"slash tmp,", "/tmp", "en", true, false},   // a piece left over
        {"A. B.", "ab", "en", false, true},          // the periods belong to the letters
        {"A. B.", "a.b.", "en", false, false},
        {"version dot S. H.", "version.sh", "en", true, true},  // a trailing period swallowed
        {"my file", "my file", "en", false, false},  // no elements
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpokenCode::says(c.token, c.words, c.language, c.strong), c.says)
            << c.words << " -> " << c.token << (c.strong ? " (strong)" : "");
    }
}

TEST(SpokenCodeMatcher, InputLimits) {
    // Three long chunks say a long part.
    const std::string longest(200, 'b');
    const std::string said = std::string(66, 'b') + " " + std::string(67, 'b') + " " + std::string(67, 'b');
    EXPECT_TRUE(SpokenCode::says(longest, said, "en", false)) << "200 characters may match";
    EXPECT_FALSE(SpokenCode::says(longest + "b", said + "b", "en", false)) << "201 characters never match";

    std::string token = "a";
    std::string words = "A";
    for (int i = 1; i < 60; ++i) {
        token += "-a";
        words += " dash A";
    }
    // 60 letters and 59 dashes: 119 pieces.
    EXPECT_TRUE(SpokenCode::says(token, words, "en", true));
    EXPECT_TRUE(SpokenCode::says(token + "-", words + " -", "en", true)) << "120 pieces";
    EXPECT_FALSE(SpokenCode::says(token + "--", words + " - -", "en", true)) << "121 pieces";
}

TEST(SpokenCodeMatcher, RemembersFailedStates) {
    SpokenCode::Matcher matcher({{SpokenCode::Element::Kind::part, "abc"}}, SpokenCode::pieces("A B D"), "en", false);
    EXPECT_FALSE(matcher.match(0, 0, false));
    const std::size_t explored = matcher.failedStates();
    EXPECT_GT(explored, 0u);
    EXPECT_FALSE(matcher.match(0, 0, false));
    EXPECT_EQ(matcher.failedStates(), explored) << "a known failure is not searched again";
}

}  // namespace SpokenCodeMatcherTests
}  // namespace auren
