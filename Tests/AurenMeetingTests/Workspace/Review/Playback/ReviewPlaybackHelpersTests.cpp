/*
 * Covers the small helpers behind review playback: the saved speed, finding and jumping between
 * turns and words, locating spoken words in a turn's text, pausing the automatic scroll and
 * announcing speakers. The speed, timeline and word range functions work from their arguments
 * alone, apart from loading and saving the speed. `ReviewFollow` and `ReviewSpeakerAnnouncer`
 * remember the last scroll or name, so the order of calls on them matters. Times are in seconds,
 * and positions in text are in UTF-16 units.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Playback/ReviewFollow.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewPlaybackSpeed.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewSpeakerAnnouncer.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewTimeline.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWordRanges.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewPlaybackHelpersTests {

using testsupport::TemporaryFolder;

TEST(ReviewPlaybackSpeed, OnlyAStoredNumberThatIsAnAllowedRateCounts) {
    struct Case {
        std::string name;
        std::optional<nlohmann::json> saved;
        double expected;
    };
    // Both number types of the JSON library must be accepted: 1.25 is stored as a floating-point
    // value and 2 as an integer. A text is not converted, so \"1.5\" falls back to 1.
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, 1},
        {"a text holding a rate", nlohmann::json("1.5"), 1},
        {"a Boolean", nlohmann::json(true), 1},
        {"a rate not offered", nlohmann::json(0.75), 1},
        {"too fast", nlohmann::json(3), 1},
        {"an allowed rate", nlohmann::json(1.25), 1.25},
        {"an allowed whole number", nlohmann::json(2), 2},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(ReviewPlaybackSpeed::rate(each.saved), each.expected);
    }
}

TEST(ReviewPlaybackSpeed, SavesOnlyAnAllowedRateAndReadsItBack) {
    TemporaryFolder temp;
    // The defaults live in a temporary folder, so the test starts with nothing saved and `load()`
    // gives 1.
    const UserDefaults defaults(temp.path(), testsupport::testEnv());
    EXPECT_EQ(ReviewPlaybackSpeed::load(defaults), 1);
    ReviewPlaybackSpeed::save(1.5, defaults);
    EXPECT_EQ(defaults.value("reviewPlaybackRate"), std::optional<nlohmann::json>(1.5));
    // 1.75 is not an offered rate, so the save is ignored and the earlier 1.5 stays; it is neither
    // rounded nor cleared.
    ReviewPlaybackSpeed::save(1.75, defaults);
    EXPECT_EQ(defaults.value("reviewPlaybackRate"), std::optional<nlohmann::json>(1.5));
    EXPECT_EQ(ReviewPlaybackSpeed::load(defaults), 1.5);
}

TEST(ReviewPlaybackSpeed, LabelsDropTrailingZerosAndTheFullStop) {
    EXPECT_EQ(ReviewPlaybackSpeed::title(1), "1\u00D7");
    EXPECT_EQ(ReviewPlaybackSpeed::title(1.25), "1.25\u00D7");
    EXPECT_EQ(ReviewPlaybackSpeed::title(1.5), "1.5\u00D7");
    EXPECT_EQ(ReviewPlaybackSpeed::title(2), "2\u00D7");
    // Only zeros after the decimal point may go: trimming \"10\" as well would show 1.
    EXPECT_EQ(ReviewPlaybackSpeed::title(10), "10\u00D7");
}

TEST(ReviewTimeline, FindsThePlayingTurnAndWord) {
    const std::vector<std::pair<double, double>> turns = {{0, 10}, {5, 8}, {5, 7}};
    // Both turns contain 6 s and the one that started later wins, so a short remark inside a long
    // turn is the one found.
    EXPECT_EQ(ReviewTimeline::turnIndex(6, {{0, 10}, {5, 8}}), std::optional<std::size_t>(1));
    EXPECT_EQ(ReviewTimeline::turnIndex(6, turns), std::optional<std::size_t>(2));  // the last of equal starts
    EXPECT_EQ(ReviewTimeline::turnIndex(10, {{0, 10}, {5, 8}}), std::nullopt);     // ends are exclusive
    EXPECT_EQ(ReviewTimeline::turnIndex(1, {}), std::nullopt);
    const std::vector<double> words = {0, 1, 2};
    // A word counts as begun slightly before its start: 5 ms early already finds the word at 1 s,
    // while 20 ms early still finds the one before.
    EXPECT_EQ(ReviewTimeline::wordIndex(0.995, words), std::optional<std::size_t>(1));
    EXPECT_EQ(ReviewTimeline::wordIndex(0.98, words), std::optional<std::size_t>(0));
    EXPECT_EQ(ReviewTimeline::wordIndex(-1, words), std::nullopt);
}

TEST(ReviewTimeline, JumpsToTheNextAndPreviousTurn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct NextCase {
        double time;
        std::vector<double> starts;
        std::optional<double> expected;
    };
    // A start just ahead counts as reached, so that a jump does not land almost where it began:
    // from 9.96 the turn at 10 is skipped, from 9.9 it is not. The last case shows that starts may
    // be unsorted and that NaN is passed over.
    for (const NextCase& each : std::vector<NextCase>{{9.96, {0, 10, 20}, 20},
                                                       {9.9, {0, 10, 20}, 10},
                                                       {25, {0, 10, 20}, std::nullopt},
                                                       {1, {20, nan, 10}, 10}}) {
        SCOPED_TRACE(each.time);
        EXPECT_EQ(ReviewTimeline::nextTurnStart(each.time, each.starts), each.expected);
    }
    struct PreviousCase {
        double time;
        std::vector<double> starts;
        double expected;
    };
    // Going back depends on how far the current turn has played: at 12, two seconds in, it returns
    // to that turn's start at 10, but at 10.5 it goes on to the turn before, at 5. With no earlier
    // turn the answer is 0. Turns that share a start count as one step, so 10, 10, 5 gives 5 from
    // 10.5.
    for (const PreviousCase& each : std::vector<PreviousCase>{{12, {5, 10, 20}, 10},
                                                               {10.5, {5, 10, 20}, 5},
                                                               {7, {5, 10, 20}, 5},
                                                               {10.5, {10, 20}, 0},
                                                               {3, {10, 20}, 0},
                                                               {10.5, {20, nan, 10, 5}, 5},
                                                               {10.5, {10, 10, 5}, 5}}) {
        SCOPED_TRACE(each.time);
        EXPECT_EQ(ReviewTimeline::previousTurnStart(each.time, each.starts), each.expected);
    }
}

// Returns an optional so that found ranges and `std::nullopt` can stand side by side in the
// expected lists.
std::optional<UTF16Range> at(std::size_t location, std::size_t length) {
    return UTF16Range{UTF16Offset{location}, length};
}

TEST(ReviewWordRanges, FindsEachWordInOrderNearThePreviousOne) {
    struct Case {
        std::string name;
        std::vector<std::string> words;
        std::string text;
        std::vector<std::optional<UTF16Range>> expected;
    };
    // \"two\" starts at 4 + 60 + 1 = 65, some 62 units after the end of \"one\", which is beyond
    // the search's reach.
    const std::string far = "one " + std::string(60, 'x') + " two";
    // The emoji takes two UTF-16 units, so \"Café\" starts at 3 after the space and has length 4.
    // A word without a range must not move the cursor: after \"two\" is given up, \"x\" is still
    // found at 4, right behind \"one\".
    const std::vector<Case> cases = {
        {"case ignored by the second search; an empty word has no range",
         {"hello", "", "World"},
         "Hello world",
         {at(0, 5), std::nullopt, at(6, 5)}},
        {"diacritics ignored, lengths in UTF-16 units", {"\U0001F600", "cafe"}, "\U0001F600 Caf\u00E9!", {at(0, 2), at(3, 4)}},
        {"trimmed of white space and line breaks", {" la\n", "\tmer "}, "la mer", {at(0, 2), at(3, 3)}},
        {"never found before the previous word", {"b", "a"}, "a b", {at(2, 1), std::nullopt}},
        {"a word too far after the previous one has no range, and the cursor stays",
         {"one", "two", "x"},
         far,
         {at(0, 3), std::nullopt, at(4, 1)}},
        {"past the end of the text", {"a", "b"}, "a", {at(0, 1), std::nullopt}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(ReviewWordRanges::ranges(each.words, each.text), each.expected);
    }
}

TEST(ReviewWordRanges, APositionFallsOnTheWordStartingLastBeforeIt) {
    // The first entry has no range but keeps its index, so answers are places in the word list and
    // not in the list of ranges found.
    const std::vector<std::optional<UTF16Range>> ranges = {std::nullopt, at(0, 5), at(6, 5)};
    EXPECT_EQ(ReviewWordRanges::word(3, ranges), std::optional<std::size_t>(1));
    EXPECT_EQ(ReviewWordRanges::word(7, ranges), std::optional<std::size_t>(2));
    EXPECT_EQ(ReviewWordRanges::word(5, ranges), std::optional<std::size_t>(1));  // the space after a word
    // A position ahead of the first range gives the first word instead of nothing; only a list
    // without ranges has no answer.
    EXPECT_EQ(ReviewWordRanges::word(1, {at(4, 2), at(8, 1)}), std::optional<std::size_t>(0));  // before every word
    EXPECT_EQ(ReviewWordRanges::word(3, {std::nullopt, std::nullopt}), std::nullopt);
}

TEST(ReviewFollow, AScrollByHandPausesFollowingForFiveSeconds) {
    ReviewFollow follow;
    EXPECT_TRUE(follow.isFollowing(0));
    follow.userScrolled(100);
    // The scroll at 100 pauses until 105, which itself counts as following again. A time before
    // the scroll, such as 99, counts too, so a clock that steps back cannot prolong the pause.
    EXPECT_FALSE(follow.isFollowing(104.9));
    EXPECT_TRUE(follow.isFollowing(105));
    EXPECT_TRUE(follow.isFollowing(99));
    // Ends the pause at once: 100.5 would otherwise still lie inside it.
    follow.resume();
    EXPECT_TRUE(follow.isFollowing(100.5));
}

TEST(ReviewSpeakerAnnouncer, AnnouncesEachChangeOfName) {
    ReviewSpeakerAnnouncer announcer;
    EXPECT_EQ(announcer.announcement("Ana"), std::optional<std::string>("Ana"));
    EXPECT_EQ(announcer.announcement("Ana"), std::nullopt);
    // A stretch without a speaker says nothing, and the next name is announced as usual.
    EXPECT_EQ(announcer.announcement(std::nullopt), std::nullopt);
    EXPECT_EQ(announcer.announcement("Ben"), std::optional<std::string>("Ben"));
    EXPECT_EQ(announcer.announcement("Ben"), std::nullopt);
    // Forgets the last name, so the same speaker is announced again.
    announcer.reset();
    EXPECT_EQ(announcer.announcement("Ben"), std::optional<std::string>("Ben"));
}

}  // namespace ReviewPlaybackHelpersTests
}  // namespace auren
