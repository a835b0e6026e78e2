/*
 * Checks how word fixes from an earlier transcript revision are found again in a newer one. The
 * carrying tests build both revisions from fixtures, pass them to preservingPriorFixes and compare
 * the result with the newer one: it comes back equal when nothing could be carried, and as a fresh
 * revision derived from it when something was. A place is matched by segment, heard text and
 * distance, measured in seconds or, for estimated timings, in heard words. The last two tests call
 * helpers of the same stage directly, one for heard-word positions and the others for picking
 * fixes by kind.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixCarrying.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixComputation.hpp"
#include "WordFixFixtures.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WallClockEnv.hpp"

namespace auren {
namespace WordFixCarryingTests {

using Kind = TranscriptWordFixKind;
using WordFixFixtures::timedSegment;
using WordFixFixtures::transcriptOf;
using WordFixFixtures::withFix;

const Date carriedAt = dateFromUnixSeconds(1'650'000'000);

// The environment carried revisions are dated on: its wall clock answers
// `carriedAt`.
const SystemEnv& carryEnv() {
    // Built on the first call, which comes from inside a running test, so `carriedAt` is already
    // initialised by then. Being static, it also outlives each reference handed out.
    static const SystemEnv env = testsupport::wallClockAt(carriedAt);
    return env;
}

// "I saw the cat", 'the' fixed from a heard 'teh' from 12.0 to 12.3 s.
Transcript earlierCorrection() {
    // The id differs from the "NEW" given to later transcripts, so `fixedFrom` can show which of
    // the two a result was derived from. Fixture words last 0.3 s each, which puts word 2 at 11.4
    // + 0.6 = 12.0 s.
    return transcriptOf({withFix(timedSegment("s1", "I saw the cat", 11.4), 2, 3, "teh", Kind::correction)}, "EARLIER");
}

TEST(WordFixCarrying, CarriesAFixOnlyWithinItsTolerance) {
    struct Case {
        double start;  // 'teh' starts 0.6 s later
        bool carried;
    };
    // The earlier fix: midpoint 12.15 s, tolerance 0.075 s.
    for (const Case& c : {Case{11.45, true}, Case{11.5, false}, Case{11.3, false}}) {
        const Transcript on = transcriptOf({timedSegment("s1", "I saw teh cat", c.start)}, "NEW");
        const Transcript result = WordFixStage::preservingPriorFixes(earlierCorrection(), on, carryEnv());
        if (!c.carried) {
            // Equality covers the id too: when nothing is carried, no new revision may be made.
            EXPECT_EQ(result, on) << c.start;
            continue;
        }
        EXPECT_NE(result.id, on.id);
        // The result descends from the new transcript, not from the one that supplied the fix.
        EXPECT_EQ(result.fixedFrom, std::optional<std::string>("NEW"));
        EXPECT_EQ(result.createdAt, carriedAt);
        const TranscriptSegment& segment = result.segments.at(0);
        EXPECT_EQ(segment.text, "I saw the cat");
        ASSERT_TRUE(segment.fixes);
        EXPECT_EQ(*segment.fixes, (std::vector<TranscriptWordFix>{{2, 3, "teh", Kind::correction, 1, std::nullopt}}));
        // Only the wording is carried. The word keeps the time of the new transcript, 12.05 s, and
        // does not go back to the earlier 12.0 s.
        EXPECT_DOUBLE_EQ(segment.words.at(2).start, on.segments[0].words[2].start);
    }
}

TEST(WordFixCarrying, TheNearerOfTwoPlacesIsTakenAndASecondFixTakesTheOther) {
    using WordFixFixtures::segmentAt;
    // Both earlier fixes stood over 1.0-3.0 s (midpoint 2.0 s, tolerance 0.5 s);
    // the new 'teh's are 0.5 s and 0.3 s from there.
    const Transcript on = transcriptOf({segmentAt("s1", "teh teh b", {{1.2, 1.8}, {1.9, 2.7}, {3, 4}})}, "NEW");
    const TranscriptSegment before = segmentAt("s1", "the the b", {{1, 3}, {1, 3}, {3, 4}});
    // The new midpoints are 1.5 s and 2.3 s. Both are within reach, so the single fix goes to the
    // second 'teh' because it is nearer, even though the first comes earlier in the text.
    const Transcript one = WordFixStage::preservingPriorFixes(
        transcriptOf({withFix(before, 1, 2, "teh", Kind::correction)}), on, carryEnv());
    EXPECT_EQ(one.segments.at(0).text, "teh the b");

    // One place takes one fix, so the second fix has to settle for the 'teh' that is 0.5 s away.
    // That equals the tolerance exactly and still counts as within it; a strict comparison would
    // leave the text at "teh the b".
    const Transcript two = WordFixStage::preservingPriorFixes(
        transcriptOf({withFix(withFix(before, 1, 2, "teh", Kind::correction), 0, 1, "teh", Kind::correction)}), on,
        carryEnv());
    EXPECT_EQ(two.segments.at(0).text, "the the b");
    ASSERT_TRUE(two.segments[0].fixes);
    EXPECT_EQ(two.segments[0].fixes->size(), 2u);
}

// The two transcripts start at 11.4 s and 40.0 s, far beyond a tolerance in seconds, so a carried
// fix here shows that word positions were compared instead of times.
TEST(WordFixCarrying, EstimatedTimingsCompareHeardWordPositions) {
    struct Case {
        std::string newText;
        bool carried;
    };
    // The earlier fix stood on the third heard word (position 2-3, midpoint 2.5).
    const Transcript from =
        transcriptOf({withFix(timedSegment("s1", "I saw the cat", 11.4, 0), 2, 3, "teh", Kind::correction)});
    for (const Case& c : {Case{"I saw teh cat", true}, Case{"I saw a teh cat", true},  // one word off: allowed
                          Case{"I saw a big teh cat", false}}) {
        const Transcript on = transcriptOf({timedSegment("s1", c.newText, 40.0, 0)}, "NEW");
        const Transcript result = WordFixStage::preservingPriorFixes(from, on, carryEnv());
        // 'teh' has its midpoint at position 2.5, 3.5 and 4.5 in the three texts, which is 0, 1
        // and 2 words off. A carried fix replaces it, so its absence from the text is the sign of
        // carrying.
        EXPECT_EQ(result.segments.at(0).text.find("teh") == std::string::npos, c.carried) << c.newText;
    }
}

TEST(WordFixCarrying, AReviewRevertReturnsAsAMarkAndIsNeverFixedAgain) {
    // The user changed 'the' back to 'teh' in review.
    const Transcript from = transcriptOf(
        {withFix(timedSegment("s1", "I saw teh cat", 11.4), 2, 3, "the", Kind::reviewRevert, std::nullopt)});
    const Transcript on = transcriptOf({timedSegment("s1", "I saw teh cat", 11.4)}, "NEW");
    const Transcript carried = WordFixStage::preservingPriorFixes(from, on, carryEnv());
    // For a revert, the heard field holds the rejected 'the' while the text already reads 'teh'.
    // Carrying it therefore adds the mark and must leave text and words alone.
    EXPECT_EQ(carried.segments.at(0).text, on.segments[0].text);
    EXPECT_EQ(carried.segments[0].words, on.segments[0].words);
    ASSERT_TRUE(carried.segments[0].fixes);
    EXPECT_EQ(*carried.segments[0].fixes,
              (std::vector<TranscriptWordFix>{{2, 3, "the", Kind::reviewRevert, std::nullopt, std::nullopt}}));

    // A later run keeps the spot as the user left it, with or without the mark carried.
    const CorrectionList corrections(std::vector<Correction>{{"teh", "the"}});
    // In `carried` the mark sits in the segment itself; in `on` it can come only from the earlier
    // revision passed as `preservingTermsFrom`. Either one has to hold off the listed correction
    // from 'teh' to 'the'.
    for (const Transcript& input : {carried, on}) {
        const auto computed = WordFixStage::fix(input,
                                                {.title = "",
                                                 .corrections = corrections,
                                                 .terms = {},
                                                 .preservingTermsFrom = from,
                                                 .screenContext = std::nullopt,
                                                 .env = testsupport::testEnv()},
                                                WordFixDependencies::none(),
                                                nullptr);
        EXPECT_EQ(computed.transcript.segments.at(0).text, "I saw teh cat");
        EXPECT_EQ(computed.counts.corrections, 0);
    }
}

TEST(WordFixCarrying, AMatchInsideAnotherFixIsNeverChosen) {
    // 'teh' now stands inside a live correction.
    const Transcript on = transcriptOf(
        {withFix(timedSegment("s1", "I saw teh cat", 11.4), 2, 3, "tee", Kind::liveCorrection)}, "NEW");
    // Text and time both match the earlier fix exactly, so the live correction covering word 2 is
    // the one thing that keeps it from being carried.
    EXPECT_EQ(WordFixStage::preservingPriorFixes(earlierCorrection(), on, carryEnv()), on);
}

TEST(WordFixCarrying, NothingToCarryReturnsTheTranscriptItself) {
    const Transcript on = transcriptOf({timedSegment("s1", "I saw teh cat", 11.4)}, "NEW");
    // The three ways to have nothing to do: an earlier revision without fixes, a new transcript
    // without segments, and a fix whose segment id is absent.
    EXPECT_EQ(WordFixStage::preservingPriorFixes(transcriptOf({timedSegment("s1", "I saw teh cat", 11.4)}), on, carryEnv()),
              on);
    EXPECT_EQ(WordFixStage::preservingPriorFixes(earlierCorrection(), transcriptOf({}, "NEW"), carryEnv()),
              transcriptOf({}, "NEW"));
    // Another segment's fix is not looked for here.
    const Transcript elsewhere = transcriptOf({timedSegment("s2", "I saw teh cat", 11.4)}, "NEW");
    // Wording and times agree with the earlier segment, but the id is "s2" instead of "s1", and
    // the id decides where a fix is looked for.
    EXPECT_EQ(WordFixStage::preservingPriorFixes(earlierCorrection(), elsewhere, carryEnv()), elsewhere);
}

// Each word's origin is the half-open range of heard words it stands for. A fix that replaced two
// heard words with one moves the words after it along by one, so 'c' goes from {2, 3} to {3, 4}.
// Fixes that contradict each other, the words or their own heard text give no origins at all
// instead of partial ones.
TEST(WordFixCarrying, WordOriginsFollowTheHeardWords) {
    using Origins = std::vector<WordFixStage::WordOrigin>;
    struct Case {
        std::string name;
        TranscriptSegment segment;
        std::optional<Origins> origins;
    };
    const TranscriptSegment plain = timedSegment("s", "a b c", 0);
    // In the fractional case 'b c' shares the one heard word at 1 to 2, so each gets half of it.
    // The revert covers two words but rejects a one-word text; its two words still count as two,
    // since they are what was heard.
    const Case cases[] = {
        {"no fixes", plain, Origins{{0, 1}, {1, 2}, {2, 3}}},
        // 'b' stands for two heard words.
        {"two heard as one", withFix(plain, 1, 2, "x y", Kind::correction, std::nullopt), Origins{{0, 1}, {1, 3}, {3, 4}}},
        // 'b c' stands for one heard word.
        {"one heard as two", withFix(plain, 1, 3, "x", Kind::term), Origins{{0, 1}, {1, 1.5}, {1.5, 2}}},
        {"revert counts its own words", withFix(plain, 0, 2, "x", Kind::reviewRevert, std::nullopt),
         Origins{{0, 1}, {1, 2}, {2, 3}}},
        {"unknown kind", withFix(plain, 1, 2, "x", Kind("other")), std::nullopt},
        {"heard count past the heard text", withFix(plain, 1, 2, "x", Kind::correction, 2), std::nullopt},
        {"overlapping fixes", withFix(withFix(plain, 0, 2, "x", Kind::term), 1, 3, "y", Kind::term), std::nullopt},
        {"past the words", withFix(plain, 2, 4, "x", Kind::term), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(WordFixStage::wordOrigins(c.segment), c.origins) << c.name;
}

TEST(WordFixCarrying, ExtractsFixesByKindAndSkipsThoseThatDoNotFit) {
    const TranscriptSegment segment = withFix(
        withFix(withFix(withFix(timedSegment("s", "we use Kubernetes and the cat", 0), 2, 3, "cube", Kind::term), 4, 5,
                        "teh", Kind::correction),
                5, 6, "kat", Kind::reviewRevert, std::nullopt),
        0, 1, "whee", Kind::liveCorrection);
    // Four fixes go in and three come out: the live correction on word 0 is not among the prior
    // fixes.
    const Transcript transcript = transcriptOf({segment});
    const auto prior = WordFixStage::priorFixes(transcript);
    ASSERT_EQ(prior.size(), 3u);
    EXPECT_EQ(prior[0].visible, "Kubernetes");
    EXPECT_EQ(prior[1].kind, Kind::correction);
    EXPECT_EQ(prior[2].visible, "cat");
    const auto terms = WordFixStage::acceptedTerms(transcript);
    ASSERT_EQ(terms.size(), 1u);
    EXPECT_EQ(terms[0].heard, "cube");
    // 'Kubernetes' is word 2, from 0.6 to 0.9 s: midpoint 0.75 s and a tolerance of 0.3 / 4 =
    // 0.075 s. As a heard word it spans 2 to 3, so its position is 2.5, with one word of slack.
    EXPECT_DOUBLE_EQ(terms[0].location.midpoint, 0.75);
    EXPECT_DOUBLE_EQ(terms[0].location.tolerance, 0.075);
    EXPECT_DOUBLE_EQ(terms[0].location.wordMidpoint, 2.5);
    EXPECT_DOUBLE_EQ(terms[0].location.wordTolerance, 1);
    const auto reverts = WordFixStage::reviewReverts(transcript);
    ASSERT_EQ(reverts.size(), 1u);
    EXPECT_EQ(reverts[0].rejected, "kat");
    // A missing earlier revision is valid input and yields empty lists.
    EXPECT_TRUE(WordFixStage::reviewReverts(std::nullopt).empty());
    EXPECT_TRUE(WordFixStage::acceptedTerms(std::nullopt).empty());
}

}  // namespace WordFixCarryingTests
}  // namespace auren
