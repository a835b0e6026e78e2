/*
 * Checks how chapter marks are planned from entries of an optional title and a position, and how
 * one chapter travels through JSON. Tables of cases feed the plan's marks function, and the titles
 * function is checked against the same rules without positions. The JSON test encodes a chapter,
 * decodes it again and reads the messages for missing keys. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapter.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapterPlan.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace AudioBookChapterPlanTests {

using Entry = AudioBookChapterPlan::Entry<std::int64_t>;
using Mark = AudioBookChapterPlan::Mark<std::int64_t>;
using Text = std::optional<std::string>;

TEST(AudioBookChapterPlan, MarksStartAtZeroAndNeverGoBack) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        Text bookTitle;
        std::vector<Mark> marks;
    };
    // The first entry has no title, so the mark at 0 has to come from the book title or from
    // "Beginning".
    const std::vector<Entry> threeParts = {{std::nullopt, 0}, {"One", 100}, {"Two", 200}};
    // A lead mark is added only when no titled entry stands at 0. The book title is compared
    // without regard to case, accents or width, and a match gives "Beginning". A mark must lie
    // after the last one kept: 40 after 80 is dropped, then 90 is measured against 80. Fewer than
    // two marks left means an empty list.
    const std::vector<Case> cases = {
        {"book title leads", threeParts, "Book", {{"Book", 0}, {"One", 100}, {"Two", 200}}},
        {"book title equal to a chapter", threeParts, "ONE", {{"Beginning", 0}, {"One", 100}, {"Two", 200}}},
        {"book title equal but for accents and width", {{"Café", 10}, {"Two", 20}}, "\uFF23AFE",
         {{"Beginning", 0}, {"Café", 10}, {"Two", 20}}},
        {"no book title", threeParts, std::nullopt, {{"Beginning", 0}, {"One", 100}, {"Two", 200}}},
        {"blank book title", threeParts, " \t", {{"Beginning", 0}, {"One", 100}, {"Two", 200}}},
        {"one titled entry", {{"Only", 0}}, "Book", {}},
        {"two at one position", {{"A", 0}, {"B", 0}}, "Book", {}},
        {"blank chapter dropped", {{"A", 0}, {" \n", 50}, {"B", 80}}, "Book", {{"A", 0}, {"B", 80}}},
        {"backwards dropped", {{"A", 0}, {"B", 80}, {"C", 40}, {"D", 90}}, std::nullopt,
         {{"A", 0}, {"B", 80}, {"D", 90}}},
        {"titles trimmed", {{" A ", 0}, {"B\n", 1}}, std::nullopt, {{"A", 0}, {"B", 1}}},
        {"one chapter after the start", {{std::nullopt, 0}, {"One", 5}}, "Book", {{"Book", 0}, {"One", 5}}},
        {"nothing titled", {{std::nullopt, 0}, {std::nullopt, 5}}, "Book", {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(AudioBookChapterPlan::marks(testCase.entries, testCase.bookTitle), testCase.marks) << testCase.name;
    }
}

TEST(AudioBookChapterPlan, TitlesAreTheMarksOfThePartsInOrder) {
    EXPECT_EQ(AudioBookChapterPlan::titles({std::nullopt, "Chapter 1", std::nullopt, "Chapter 2"}, "Book"),
              (std::vector<std::string>{"Book", "Chapter 1", "Chapter 2"}));
    // A single titled part leaves one mark, which is not enough for a list.
    EXPECT_EQ(AudioBookChapterPlan::titles({"Only"}, "Book"), std::vector<std::string>{});
    EXPECT_EQ(AudioBookChapterPlan::titles({}, "Book"), std::vector<std::string>{});
    EXPECT_EQ(AudioBookChapterPlan::titles({"Intro", "Chapter 1"}, "Book"),
              (std::vector<std::string>{"Intro", "Chapter 1"}));
}

TEST(AudioBookChapter, JSONHoldsTitleAndStart) {
    const AudioBookChapter chapter{"One", 12.5};
    const std::string text = AurenJSON::encode(nlohmann::json(chapter), false);
    // Both sides are parsed before comparing, so key order and spacing in the encoded text do not
    // matter.
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse("{\"title\":\"One\",\"start\":12.5}"));
    EXPECT_EQ(AurenJSON::decode<AudioBookChapter>(text), chapter);
    // An integer start is accepted and an unknown key is ignored.
    EXPECT_EQ(AurenJSON::decode<AudioBookChapter>("{\"title\":\"One\",\"start\":3,\"other\":true}"),
              (AudioBookChapter{"One", 3}));
    EXPECT_EQ(testsupport::thrownMessage([] { AurenJSON::decode<AudioBookChapter>("{\"title\":\"One\"}"); }),
              "start: missing");
    EXPECT_EQ(testsupport::thrownMessage([] { AurenJSON::decode<AudioBookChapter>("{\"start\":1}"); }),
              "title: missing");
}

}  // namespace AudioBookChapterPlanTests
}  // namespace auren
