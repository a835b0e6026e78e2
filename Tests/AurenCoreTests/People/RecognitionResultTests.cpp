/*
 * Checks how a recognition result is written, read back and edited when profiles are removed or
 * folded into one another. A shared helper fixes the run, date, model and thresholds, so the tests
 * differ in their matches, merge suggestions and skipped ids. The editing calls work in place and
 * answer whether anything changed, and the tests check that answer along with the lists left
 * behind.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace RecognitionResultTests {

using nlohmann::json;

using namespace std::chrono;
using testsupport::decodeFailure;
using Tier = RecognitionTier;

// Two results built here are equal exactly when their three lists are equal, because the other
// fields are constant.
RecognitionResult result(std::vector<SpeakerMatch> matches, std::vector<MergeSuggestion> suggestions = {},
                         std::vector<std::string> skipped = {}) {
    return {1, "RUN-1", sys_days{2024y / May / 1}, {"m", "r"}, {0.3, 0.1, 0.5, 20}, std::move(matches),
            std::move(suggestions), std::move(skipped)};
}

TEST(RecognitionResult, WritesEveryListAndNeedsThemAll) {
    const auto empty = result({});
    const json written = AurenJSON::parse(AurenJSON::encode(empty, false));
    EXPECT_EQ(written["skippedProfiles"], json::array());
    EXPECT_EQ(written["matches"], json::array());
    EXPECT_EQ(written["mergeSuggestions"], json::array());
    EXPECT_EQ(written["thresholds"], (json{{"likelyMaxDistance", 0.3}, {"likelyMinMargin", 0.1},
                                           {"possibleMaxDistance", 0.5}, {"minSampleSeconds", 20.0}}));

    // One entry in each list makes the round trip cover the element types too, which the empty
    // result above can't do.
    const auto full = result({{"S1", "A", "Ada", 0.25, Tier::likely}}, {{{"S1", "S2"}, "A"}}, {"C"});
    EXPECT_EQ(testsupport::roundTrip(full), full);

    // An absent list is an error and is not read as an empty one.
    json missing = written;
    missing.erase("skippedProfiles");
    EXPECT_EQ(decodeFailure<RecognitionResult>(missing.dump()), "skippedProfiles: missing");
    // An unknown tier has to be refused; the wording of the error is left open.
    json badTier = AurenJSON::parse(AurenJSON::encode(full, false));
    badTier["matches"][0]["tier"] = "certain";
    EXPECT_NE(decodeFailure<RecognitionResult>(badTier.dump()), "decoded");
}

TEST(RecognitionResult, RemovingProfilesKeepsTheOrderOfTheRest) {
    auto r = result({{"S1", "A", "Ada", 0.2, Tier::likely}, {"S2", "B", "Bo", 0.3, Tier::possible},
                     {"S3", "C", "Cy", 0.4, Tier::possible}},
                    {{{"S1"}, "A"}, {{"S2", "S4"}, "B"}}, {"D", "B"});
    // The copy shows that an answer of false also means nothing was touched.
    const auto untouched = r;
    EXPECT_FALSE(r.removeProfiles([](const std::string&) { return false; }));
    EXPECT_EQ(r, untouched);

    // B occurs in all three lists, so one call must drop match S2, the suggestion for S2 and S4,
    // and the second skipped id.
    EXPECT_TRUE(r.removeProfiles([](const std::string& id) { return id == "B"; }));
    EXPECT_EQ(r.matches, (std::vector<SpeakerMatch>{{"S1", "A", "Ada", 0.2, Tier::likely},
                                                    {"S3", "C", "Cy", 0.4, Tier::possible}}));
    EXPECT_EQ(r.mergeSuggestions, (std::vector<MergeSuggestion>{{{"S1"}, "A"}}));
    EXPECT_EQ(r.skippedProfiles, std::vector<std::string>{"D"});

    // A hit in the skipped ids alone counts as a change.
    auto onlySkipped = result({}, {}, {"X"});
    EXPECT_TRUE(onlySkipped.removeProfiles([](const std::string& id) { return id == "X"; }));
}

// Each case maps B to A, so S1 ends up with two matches for the same person. The smaller distance
// wins, and at equal distance likely beats possible. The winner brings its own name, distance and
// tier: in the first case 0.30 beats 0.40, leaving profile A with the name Bo.
TEST(RecognitionResult, RetargetJoinsMatchesOfOneSpeakerToOnePerson) {
    struct Case {
        const char* name;
        std::vector<SpeakerMatch> matches;
        std::vector<SpeakerMatch> expected;
    };
    const Case cases[] = {
        {"closer later match wins and keeps its name",
         {{"S1", "A", "Ada", 0.40, Tier::possible}, {"S1", "B", "Bo", 0.30, Tier::likely}},
         {{"S1", "A", "Bo", 0.30, Tier::likely}}},
        {"equal distance: likely beats an earlier possible",
         {{"S1", "A", "Ada", 0.30, Tier::possible}, {"S1", "B", "Bo", 0.30, Tier::likely}},
         {{"S1", "A", "Bo", 0.30, Tier::likely}}},
        {"equal distance: an earlier likely stays",
         {{"S1", "A", "Ada", 0.30, Tier::likely}, {"S1", "B", "Bo", 0.30, Tier::possible}},
         {{"S1", "A", "Ada", 0.30, Tier::likely}}},
        {"farther later match is dropped",
         {{"S1", "A", "Ada", 0.20, Tier::possible}, {"S1", "B", "Bo", 0.30, Tier::likely}},
         {{"S1", "A", "Ada", 0.20, Tier::possible}}},
        {"other speakers stay apart, at the first position",
         {{"S2", "B", "Bo", 0.1, Tier::likely}, {"S1", "A", "Ada", 0.4, Tier::possible}, {"S1", "B", "Bo", 0.3, Tier::likely}},
         {{"S2", "A", "Bo", 0.1, Tier::likely}, {"S1", "A", "Bo", 0.3, Tier::likely}}},
    };
    for (const auto& c : cases) {
        auto r = result(c.matches);
        EXPECT_TRUE(r.retargetProfiles({{"B", "A"}})) << c.name;
        EXPECT_EQ(r.matches, c.expected) << c.name;
    }
}

TEST(RecognitionResult, RetargetJoinsSuggestionsAndSkippedIds) {
    // S2 is in both joined suggestions but is listed once afterwards. The skipped ids first become
    // A, A, C, and the repeat is then dropped at its later position.
    auto r = result({}, {{{"S1", "S2"}, "A"}, {{"S2", "S3"}, "B"}, {{"S9"}, "C"}}, {"B", "A", "C"});
    EXPECT_TRUE(r.retargetProfiles({{"B", "A"}}));
    EXPECT_EQ(r.mergeSuggestions, (std::vector<MergeSuggestion>{{{"S1", "S2", "S3"}, "A"}, {{"S9"}, "C"}}));
    EXPECT_EQ(r.skippedProfiles, (std::vector<std::string>{"A", "C"}));
}

TEST(RecognitionResult, RetargetLooksUpEachIdOnce) {
    // The map holds a chain, B to C and C to D. S1 must stop at C; following the chain would send
    // both speakers to D.
    auto r = result({{"S1", "B", "Bo", 0.2, Tier::likely}, {"S2", "C", "Cy", 0.2, Tier::likely}});
    EXPECT_TRUE(r.retargetProfiles({{"B", "C"}, {"C", "D"}}));
    EXPECT_EQ(r.matches[0].profileID, "C");
    EXPECT_EQ(r.matches[1].profileID, "D");
}

TEST(RecognitionResult, RetargetAnswersWhetherAnythingChanged) {
    // These repeats exist before any retargeting: S1 is matched to A twice and X is skipped twice.
    auto withRepeats = result({{"S1", "A", "Ada", 0.3, Tier::possible}, {"S1", "A", "Ada", 0.2, Tier::likely}}, {},
                              {"X", "X"});
    const auto original = withRepeats;
    // An empty map returns early in effect: even existing repeats stay as they are.
    EXPECT_FALSE(withRepeats.retargetProfiles({}));
    EXPECT_EQ(withRepeats, original);

    auto plain = result({{"S1", "A", "Ada", 0.3, Tier::possible}}, {{{"S1"}, "A"}}, {"Z"});
    // Mapping an id to itself, or mapping one that no list holds, is no change when there are no
    // repeats to join.
    EXPECT_FALSE(plain.retargetProfiles({{"A", "A"}}));
    EXPECT_FALSE(plain.retargetProfiles({{"Q", "R"}}));

    // Repeats are joined under any non-empty map.
    EXPECT_TRUE(withRepeats.retargetProfiles({{"Q", "R"}}));
    EXPECT_EQ(withRepeats.matches, (std::vector<SpeakerMatch>{{"S1", "A", "Ada", 0.2, Tier::likely}}));
    EXPECT_EQ(withRepeats.skippedProfiles, std::vector<std::string>{"X"});
}

}  // namespace RecognitionResultTests
}  // namespace auren
