/*
 * Follows words through speaker alignment: they are taken from transcript segments, labelled from
 * diarized clusters, smoothed, and joined into turns, and the diarizer's clock offset is estimated
 * from the same inputs. Small builders make segments, diarizations and words from bare times, so
 * each table row holds just the numbers that decide its outcome. Some tests run the whole
 * assignment, others call one stage with handmade words to keep the earlier stages from changing
 * them. The parameters are the shared v1 set, copied where a test needs another value.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"

namespace auren {
namespace SpeakerAlignmentWordsTests {

using Times = std::vector<std::pair<double, double>>;
using Label = std::optional<std::string>;

// The segment spans from the first word's start to the last word's end. With no times the start
// and end keep their defaults.
TranscriptSegment timedSegment(std::string id, const Times& times, std::string track = "mic") {
    TranscriptSegment s;
    s.id = std::move(id);
    s.track = std::move(track);
    if (!times.empty()) {
        s.start = times.front().first;
        s.end = times.back().second;
    }
    for (const auto& [start, end] : times) s.words.push_back(TimedWord{"w", start, end, 0, 1, std::nullopt});
    return s;
}

// Segments of the clusters "mic:A", "mic:B", ... of the microphone track.
TrackDiarization diarized(const std::map<std::string, Times>& clusters) {
    TrackDiarization d{"mic", TrackPolicy::diarized(), {}, {}};
    for (const auto& [name, times] : clusters) {
        // The map yields clusters by name, so segments arrive grouped by cluster and not sorted by
        // start, and the code under test cannot lean on their order in time.
        for (const auto& [start, end] : times) d.segments.push_back({"mic", "mic:" + name, start, end, 0, std::nullopt});
    }
    return d;
}

// Coverage, overlap clusters and the estimated flag keep their defaults, and tests that need them
// set them afterwards. With the default ref, several words made here point at the same word of
// segment s, which matters once spans are compared.
AlignedWord word(double start, double end, Label label = std::nullopt, std::string segment = "s", std::int64_t at = 0) {
    AlignedWord w;
    w.ref = WordRef{std::move(segment), at};
    w.track = "mic";
    w.start = start;
    w.end = end;
    w.label = std::move(label);
    return w;
}

std::vector<Label> labels(const std::vector<AlignedWord>& words) {
    std::vector<Label> result;
    for (const auto& w : words) result.push_back(w.label);
    return result;
}

// A reference to the shared set, so a test that changes a parameter must copy it first.
const AlignmentParameters& v1 = AlignmentParameters::v1;

TEST(SpeakerAlignmentWords, LabelsAWordByCoverageThenByTheNearestCluster) {
    struct Case {
        std::string name;
        std::pair<double, double> word;
        std::map<std::string, Times> clusters;
        Label label;
        double covered;
        std::vector<std::string> overlap;
    };
    // In the first row A covers 10.0 to 10.2 and B 10.2 to 10.4, 0.2 s each, and A wins because it
    // starts at 9.0. In the snapped row no cluster covers the word; A ends 0.3 s before it and B
    // begins 0.5 s after it, so A gives the label while the coverage stays 0. In the next row both
    // gaps are 0.6 s and the word stays unlabelled.
    const std::vector<Case> cases{
        {"even split goes to the earlier start", {10.0, 10.4}, {{"A", {{9.0, 10.2}}}, {"B", {{10.2, 11.0}}}},
         "mic:A", 0.2, {"mic:B"}},
        {"earlier start beats the smaller id", {10.0, 10.4}, {{"A", {{10.2, 11.0}}}, {"B", {{9.0, 10.2}}}},
         "mic:B", 0.2, {"mic:A"}},
        {"equal segments go to the smaller id", {10.0, 10.4}, {{"A", {{9.0, 10.2}}}, {"B", {{9.0, 10.2}}}},
         "mic:A", 0.2, {"mic:B"}},
        {"0.06 s of a 0.1 s word overlaps", {10.0, 10.1}, {{"A", {{9.0, 11.0}}}, {"B", {{10.04, 11.0}}}},
         "mic:A", 0.1, {"mic:B"}},
        {"0.05 s of a 1 s word does not", {10.0, 11.0}, {{"A", {{9.0, 12.0}}}, {"B", {{10.95, 12.0}}}},
         "mic:A", 1.0, {}},
        {"snapped over a 0.3 s gap", {12.3, 12.5}, {{"A", {{11.0, 12.0}}}, {"B", {{13.0, 14.0}}}}, "mic:A", 0, {}},
        {"too far from both", {12.6, 12.7}, {{"A", {{11.0, 12.0}}}, {"B", {{13.3, 14.0}}}}, std::nullopt, 0, {}},
        {"zero length inside a segment snaps", {10.5, 10.5}, {{"A", {{10.0, 11.0}}}}, "mic:A", 0, {}},
        {"no clusters", {10.0, 10.4}, {}, std::nullopt, 0, {}},
    };
    for (const auto& c : cases) {
        const auto timelines = ClusterTimeline::make(diarized(c.clusters).segments);
        const auto result = SpeakerAlignment::label(word(c.word.first, c.word.second), timelines, v1);
        EXPECT_EQ(result.label, c.label) << c.name;
        // Differences such as 10.4 − 10.2 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(result.coveredSeconds, c.covered, 1e-9) << c.name;
        EXPECT_EQ(result.overlapClusters, c.overlap) << c.name;
    }
}

// Runs labelling and smoothing together, so the expected labels are those left after a short run
// between two words of one cluster has been given their label.
TEST(SpeakerAlignmentWords, SmoothsOnlyShortFlickersInsideOneSpeakersTalk) {
    const Times five{{9.5, 9.8}, {9.85, 10.0}, {10.05, 10.2}, {10.3, 10.6}, {10.65, 11.0}};
    const Label a = "mic:A";
    const Label b = "mic:B";
    struct Case {
        std::string name;
        Times words;
        std::map<std::string, Times> clusters;
        std::vector<Label> expected;
    };
    // The third word, 10.05 to 10.2, is first labelled B in both of the opening rows. Where B's
    // segment is 10.0 to 10.2 and ends with the word, the label turns to A; where it runs from
    // 9.95 to 10.3, past both ends of the word, B stays. A run also stays when it has three words,
    // when no word precedes it, or when its neighbours are of different clusters, as A and C are.
    const std::vector<Case> cases{
        {"a short B between A words", five, {{"A", {{8.0, 10.05}, {10.25, 12.0}}}, {"B", {{10.0, 10.2}}}},
         {a, a, a, a, a}},
        {"B with a segment holding the word", five, {{"A", {{8.0, 10.05}, {10.25, 12.0}}}, {"B", {{9.95, 10.3}}}},
         {a, a, b, a, a}},
        {"three words are no flicker",
         {{1.0, 1.2}, {1.3, 1.4}, {1.45, 1.5}, {1.55, 1.6}, {1.7, 2.0}},
         {{"A", {{0.0, 1.25}, {1.65, 3.0}}}, {"B", {{1.25, 1.65}}}},
         {a, b, b, b, a}},
        {"a run at the start stays", {{1.0, 1.1}, {1.15, 1.5}}, {{"A", {{1.1, 3.0}}}, {"B", {{0.9, 1.1}}}}, {b, a}},
        {"neighbours of two clusters",
         {{1.0, 1.2}, {1.25, 1.4}, {1.45, 1.7}},
         {{"A", {{0.0, 1.22}}}, {"B", {{1.22, 1.42}}}, {"C", {{1.42, 3.0}}}},
         {a, b, "mic:C"}},
        {"an unlabelled word after long pauses stays", {{1.0, 1.2}, {3.0, 3.2}, {5.4, 5.6}}, {{"A", {{0.0, 1.2}, {5.4, 6.0}}}},
         {a, std::nullopt, a}},
    };
    for (const auto& c : cases) {
        const auto words = SpeakerAlignment::assignWords({timedSegment("s", c.words)}, "mic", true,
                                                         diarized(c.clusters), v1);
        EXPECT_EQ(labels(words), c.expected) << c.name;
    }
}

// Smoothing is called directly here. The middle word starts 0.25 s after A's segment ends at 1.0,
// near enough for labelling to snap it to A, which would leave no unlabelled word to smooth.
TEST(SpeakerAlignmentWords, AnUnlabelledFlickerTakesItsNeighboursLabelUnlessAPauseIsTooLong) {
    std::map<std::string, ClusterTimeline> timelines;
    for (auto& t : ClusterTimeline::make(diarized({{"A", {{0.0, 1.0}, {2.0, 3.0}}}}).segments)) {
        timelines.emplace(t.clusterID, t);
    }
    struct Case {
        std::string name;
        double gapAfter;
        Label expected;
    };
    for (const auto& c : std::vector<Case>{{"pauses of 0.25 s", 0.25, "mic:A"}, {"a pause of 0.3 s", 0.3, std::nullopt}}) {
        // The pause before the middle word is fixed at 0.25 s and the one after it varies, so the
        // outcome depends on the second pause alone.
        std::vector<AlignedWord> words{word(0.5, 1.0, "mic:A"), word(1.25, 1.5), word(1.5 + c.gapAfter, 2.5, "mic:A")};
        SpeakerAlignment::smoothFlicker(words, timelines, v1);
        EXPECT_EQ(words[1].label, c.expected) << c.name;
        // A label taken from neighbours brings no coverage with it, so such a word adds nothing to
        // a turn's assignment score.
        EXPECT_EQ(words[1].coveredSeconds, 0.0) << c.name;
    }
}

TEST(SpeakerAlignmentWords, TrackWordsSkipWordsWithoutFiniteTimes) {
    const double inf = std::numeric_limits<double>::infinity();
    const auto words = SpeakerAlignment::trackWords(
        {timedSegment("s", {{1.0, 1.2}, {1.3, inf}, {1.5, 1.4}}), timedSegment("other", {{0.0, 1.0}}, "system")},
        "mic", false);
    ASSERT_EQ(words.size(), 2u);
    // The ref keeps the word's index within its segment, 2, although the infinite word at index 1
    // was dropped. Renumbering would point turns at the wrong text.
    EXPECT_EQ(words[1].ref, (WordRef{"s", 2}));
    // The word given as 1.5 to 1.4 is kept with its end raised to its start, so it has no length
    // instead of a negative one.
    EXPECT_EQ(words[1].end, 1.5);
    const auto turns = SpeakerAlignment::buildTurns(words, v1, TrackPolicy::diarized());
    ASSERT_EQ(turns.size(), 1u);
    // Spans are half open. The dropped word splits the span into 0 to 1 and 2 to 3, but the pause
    // of 0.3 s is too short to split the turn.
    EXPECT_EQ(turns[0].spans, (std::vector<WordSpan>{{"s", 0, 1}, {"s", 2, 3}}));
}

TEST(SpeakerAlignmentWords, TurnsBreakAtLabelChangesAndLongPauses) {
    struct Case {
        std::string name;
        std::vector<AlignedWord> words;
        std::size_t turns;
    };
    // A pause must exceed 1.5 s to end a turn. In the row with a 1 s pause, the latest end so far
    // is 3.0 and the next word starts at 4.0; counting from the inner word's end at 1.0 would give
    // 3 s and a false break.
    const std::vector<Case> cases{
        {"a pause of exactly 1.5 s", {word(0.0, 1.0, "mic:A"), word(2.5, 3.0, "mic:A")}, 1},
        {"a pause of 1.500001 s", {word(0.0, 1.0, "mic:A"), word(2.500001, 3.0, "mic:A")}, 2},
        {"a label change without a pause", {word(0.0, 1.0, "mic:A"), word(1.0, 2.0, "mic:B")}, 2},
        {"labelled and unlabelled", {word(0.0, 1.0, "mic:A"), word(1.0, 2.0)}, 2},
        {"no words", {}, 0},
        // Times of the words so far, not only the last one's: a word given
        // back inside an earlier one leaves no pause.
        {"a word inside an earlier one, then 1 s",
         {word(0.0, 3.0, "mic:A"), word(1.0, 1.0, "mic:A"), word(4.0, 5.0, "mic:A")},
         1},
        {"a word inside an earlier one, then 1.6 s",
         {word(0.0, 3.0, "mic:A"), word(1.0, 1.0, "mic:A"), word(4.6, 5.0, "mic:A")},
         2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerAlignment::buildTurns(c.words, v1, TrackPolicy::diarized()).size(), c.turns) << c.name;
    }
    // A skipped track gives no turns even when labelled words are passed in.
    EXPECT_TRUE(SpeakerAlignment::buildTurns({word(0, 1, "mic:A")}, v1, TrackPolicy::skipped("No words.")).empty());
}

TEST(SpeakerAlignmentWords, TurnRecordsOfDiarizedAndChannelWords) {
    auto first = word(1.0, 1.5, "mic:A", "s1", 3);
    first.coveredSeconds = 0.5;
    first.overlapClusters = {"mic:C"};
    auto second = word(1.5, 2.0, "mic:A", "s1", 4);
    second.coveredSeconds = 0.25;
    second.overlapClusters = {"mic:B", "mic:C"};
    // Coverage is left at its default, here and on the fourth word, yet both still count towards
    // the length that the score is divided by.
    auto third = word(2.0, 2.5, "mic:A", "s1", 5);
    auto fourth = word(2.5, 3.0, "mic:A", "s2", 0);
    fourth.estimated = true;
    const std::vector<AlignedWord> words{first, second, third, fourth};

    const auto diarizedTurns = SpeakerAlignment::buildTurns(words, v1, TrackPolicy::diarized());
    ASSERT_EQ(diarizedTurns.size(), 1u);
    const auto& d = diarizedTurns[0];
    EXPECT_EQ(d.id, "T1");
    EXPECT_EQ(d.start, 1.0);
    EXPECT_EQ(d.end, 3.0);
    EXPECT_EQ(d.speakerID, "mic:A");
    EXPECT_EQ(d.clusterID, "mic:A");
    // Words 3, 4 and 5 of s1 merge into one span ending before 6, and the change of segment opens
    // a new one.
    EXPECT_EQ(d.spans, (std::vector<WordSpan>{{"s1", 3, 6}, {"s2", 0, 1}}));
    // The other clusters are the words' overlaps joined, sorted and without duplicates: C is named
    // by two words and listed once.
    EXPECT_EQ(d.otherClusters, (std::vector<std::string>{"mic:B", "mic:C"}));
    EXPECT_TRUE(d.overlap);
    // Covered seconds over word seconds: 0.5 + 0.25 over four words of 0.5 s, which is 0.375.
    EXPECT_DOUBLE_EQ(d.assignmentScore, 0.75 / 2.0);
    EXPECT_EQ(d.timing, WordTimingQuality::mixed);

    // The same words under a channel policy: the speaker is given by the channel, so cluster,
    // overlap and coverage are ignored and the score is 1.
    const auto channelTurns = SpeakerAlignment::buildTurns(words, v1, TrackPolicy::channel("mic:A", "Me"));
    ASSERT_EQ(channelTurns.size(), 1u);
    EXPECT_EQ(channelTurns[0].clusterID, std::nullopt);
    EXPECT_TRUE(channelTurns[0].otherClusters.empty());
    EXPECT_FALSE(channelTurns[0].overlap);
    EXPECT_EQ(channelTurns[0].assignmentScore, 1.0);

    const auto unlabelled = SpeakerAlignment::buildTurns({word(0, 1), word(1, 2)}, v1, TrackPolicy::diarized());
    ASSERT_EQ(unlabelled.size(), 1u);
    EXPECT_EQ(unlabelled[0].speakerID, std::nullopt);
    EXPECT_EQ(unlabelled[0].assignmentScore, 0.0);
    EXPECT_EQ(SpeakerAlignment::buildTurns({fourth}, v1, TrackPolicy::diarized())[0].timing,
              WordTimingQuality::estimated);
}

// n words of 0.04 s at whole seconds from 1 s, and per word the cluster's
// ranges given relative to the word's start.
std::pair<std::vector<TranscriptSegment>, TrackDiarization> offsetFixture(int n, const Times& around) {
    Times words;
    Times ranges;
    for (int k = 1; k <= n; ++k) {
        words.emplace_back(k, k + 0.04);
        for (const auto& [from, to] : around) ranges.emplace_back(k + from, k + to);
    }
    // With no ranges the cluster A gets no segments, which is how the table's row without segments
    // is made.
    return {{timedSegment("s", words)}, diarized({{"A", ranges}})};
}

TEST(SpeakerAlignmentWords, EstimatesTheDiarizersClockOffset) {
    struct Case {
        std::string name;
        int words;
        Times around;
        AlignmentParameters parameters;
        double expected;
    };
    AlignmentParameters noStep = v1;
    noStep.offsetStepSeconds = 0;
    AlignmentParameters narrow = v1;
    narrow.offsetSearchSeconds = 0.01;
    const Times both{{-0.04, 0.0}, {0.04, 0.08}};
    // The offset is what must be added to the diarizer's times. With a range from −0.02 to 0
    // around a word from 0 to 0.04, adding 0.02 or 0.04 covers 0.02 s either way, and the lower
    // offset wins; −0.04 wins over +0.04 likewise.
    const std::vector<Case> cases{
        {"-0.04 and +0.04 tie", 50, both, v1, -0.04},
        {"+0.02 and +0.04 tie", 50, {{-0.02, 0.0}}, v1, 0.02},
        {"49 measured words", 49, both, v1, 0},
        {"already lined up", 50, {{0.0, 0.04}}, v1, 0},
        {"no step", 50, both, noStep, 0},
        {"search narrower than a step", 50, both, narrow, 0},
        {"no segments", 50, {}, v1, 0},
    };
    for (const auto& c : cases) {
        const auto [segments, diarization] = offsetFixture(c.words, c.around);
        // Compared exactly, so an offset built by adding up steps with rounding error would fail.
        EXPECT_EQ(SpeakerAlignment::estimateOffset(segments, "mic", diarization, c.parameters), c.expected) << c.name;
    }
    // Estimated words never count towards the 50.
    auto [segments, diarization] = offsetFixture(49, both);
    // This segment has text but no timed words, so its five words can get their times by
    // estimation alone. Counting them would make 54, enough to pass the minimum and return −0.04.
    TranscriptSegment estimated;
    estimated.id = "e";
    estimated.track = "mic";
    estimated.start = 100;
    estimated.end = 110;
    estimated.text = "one two three four five";
    segments.push_back(estimated);
    EXPECT_EQ(SpeakerAlignment::estimateOffset(segments, "mic", diarization, v1), 0.0);
}

}  // namespace SpeakerAlignmentWordsTests
}  // namespace auren
