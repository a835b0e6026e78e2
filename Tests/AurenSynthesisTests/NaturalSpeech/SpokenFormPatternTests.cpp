#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenFormPattern.hpp"

namespace auren {
namespace SpokenFormPatternTests {

using Groups = std::vector<std::string>;

TEST(SpokenFormPattern, ReplacesEachMatchOfTheInputFromItsGroups) {
    const SpokenFormPattern pattern(R"re((\p{L})(\d)?-)re", false);
    // Matches are found in the input only: a replacement is not read again.
    EXPECT_EQ(pattern.replacing("a1- b- c", [](const Groups& g) { return "<" + g[1] + "|" + g[2] + ">b-"; }),
              "<a|1>b- <b|>b- c");
    EXPECT_EQ(pattern.replacing("nothing", [](const Groups&) { return std::string("x"); }), "nothing");
    // Offsets are UTF-16 units: text after a character outside the BMP keeps
    // its place.
    EXPECT_EQ(pattern.replacing("\U0001F600 \u00E9- z", [](const Groups& g) { return "[" + g[1] + "]"; }),
              "\U0001F600 [\u00E9] z");
}

TEST(SpokenFormPattern, LeavesAMatchThatSplitsACharacter) {
    // "e" followed by a combining acute is one character: a match that ends
    // between them is left as it is, a group that does is empty.
    const SpokenFormPattern whole(R"re(\p{L}+)re", false);
    EXPECT_EQ(whole.replacing("cafe\u0301 tea", [](const Groups&) { return std::string("X"); }), "cafe\u0301 X");
    const SpokenFormPattern grouped(R"re(x(\p{L})\p{M}?)re", false);
    EXPECT_EQ(grouped.replacing("xe\u0301", [](const Groups& g) { return "<" + g[1] + ">"; }), "<>");
}

TEST(SpokenFormPattern, ARunAtItsLimitLeavesTheTextAndLogs) {
    const std::string as(3000, 'a');
    struct Row {
        const char* name;
        const char* pattern;
        SpokenFormPattern::Limits limits;
        const char* logged;
    };
    for (const Row& row : {Row{"time", "(a+)+b", {1, 8 * 1024 * 1024}, "time limit"},
                           Row{"memory", "(a|b)*c", {2000, 4096}, "memory limit"}}) {
        const LogCapture log;
        const SpokenFormPattern pattern(row.pattern, false, row.limits);
        EXPECT_EQ(pattern.replacing(as, [](const Groups&) { return std::string("x"); }), as) << row.name;
        ASSERT_EQ(log.lines().size(), 1u) << row.name;
        EXPECT_EQ(log.lines()[0].level, LogLevel::error);
        EXPECT_NE(log.lines()[0].message.find(row.logged), std::string::npos) << log.lines()[0].message;
    }
    // The same patterns under the standard limits on text they handle well.
    const SpokenFormPattern pattern("(a+)+b", false);
    EXPECT_EQ(pattern.replacing("aaab c", [](const Groups&) { return std::string("x"); }), "x c");
}

}  // namespace SpokenFormPatternTests
}  // namespace auren
