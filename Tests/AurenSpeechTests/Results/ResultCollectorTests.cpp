/*
 * Feeds the collector hand-made results and checks three outputs against each other: the updates
 * sent to the handler, the final segments and the counters. A volatile result is held until an
 * overlapping result replaces it, a finalization time reaches its end, or finalSegments promotes
 * it. A final is kept unless it overlaps one already kept. The ranges are small whole numbers
 * where possible, so the expected seconds and word counts can be worked out by hand.
 */
#include "AurenSpeech/Engine/ResultCollector.hpp"

#include "AurenCore/Base/UUID.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <optional>
#include <utility>
#include <vector>

namespace auren {
namespace ResultCollectorTests {

// As a finalization time it finalizes nothing, so a volatile result accepted with it stays
// volatile until something else settles it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A result text of one untimed run.
RecognizedText plain(const std::string& text) { return RecognizedText{{{text, std::nullopt, std::nullopt}}}; }

// Collects the updates a collector reports.
struct Updates {
    std::vector<TranscriptUpdate> list;
    TranscriptUpdateHandler handler() {
        // The handler keeps a pointer to this object, so it must neither move nor go away while a
        // collector uses it. The tests declare it before the collector, which is therefore
        // destroyed first.
        return [this](const TranscriptUpdate& update) { list.push_back(update); };
    }
};

// The ranges 0...2 and 1...3 share one second, so the newer guess takes the older one's place.
TEST(ResultCollector, VolatileResultsReplaceTheVolatileResultsTheyOverlap) {
    Updates updates;
    ResultCollector collector(updates.handler());
    collector.accept(plain("one two"), {0, 2}, nan, false);
    collector.accept(plain("one too"), {1, 3}, nan, false);

    ASSERT_EQ(updates.list.size(), 2u);  // the first is removed without a report
    EXPECT_FALSE(updates.list[1].isFinal);
    EXPECT_EQ(updates.list[1].segment.text, "one too");
    const auto segments = collector.finalSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].text, "one too");
    // Promotion keeps the ID of the volatile update, so a receiver can match the final segment to
    // what it already shows.
    EXPECT_EQ(segments[0].id, updates.list[1].segment.id);
    // Both guesses count as received, but only the one that survived counts as promoted.
    EXPECT_EQ(collector.counters().nativeVolatileResults, 2);
    EXPECT_EQ(collector.counters().promotedVolatileResults, 1);
}

TEST(ResultCollector, AFinalOverlappingAKeptFinalIsDroppedAndItsSecondsCounted) {
    Updates updates;
    ResultCollector collector(updates.handler());
    collector.accept(plain("first part"), {0, 2}, 2, true);
    collector.accept(plain("second longer part"), {1, 4}, 4, true);
    collector.accept(plain("touching"), {2, 3}, 3, true);  // touching is not overlapping

    const SpeechProbeCounters counters = collector.counters();
    EXPECT_EQ(counters.nativeFinalResults, 3);
    // Native words count everything received, 2 + 3 + 1 = 6. They divide into 2 + 1 = 3 accepted
    // and 3 dropped.
    EXPECT_EQ(counters.nativeFinalWords, 6);
    EXPECT_EQ(counters.acceptedFinalResults, 2);
    EXPECT_EQ(counters.acceptedFinalWords, 3);
    EXPECT_EQ(counters.droppedFinalResults, 1);
    EXPECT_EQ(counters.droppedFinalWords, 3);
    // The dropped final 1...4 meets the kept 0...2 in 1...2, which is 1 s of overlap. The
    // remaining 2...4 is 2 s that no kept final covers.
    EXPECT_DOUBLE_EQ(counters.droppedFinalOverlapSeconds, 1);
    EXPECT_DOUBLE_EQ(counters.droppedFinalNovelSeconds, 2);
    ASSERT_EQ(updates.list.size(), 2u);
    EXPECT_EQ(updates.list[1].segment.text, "touching");
}

// The late final 1...4 collides with the kept 0...2 and is dropped, yet it also overlaps the guess
// at 3...5 and removes it. Were the guess left in place, finalSegments would promote it and return
// two segments.
TEST(ResultCollector, ADroppedFinalStillClearsTheVolatileResultsItOverlaps) {
    Updates updates;
    ResultCollector collector(updates.handler());
    collector.accept(plain("kept"), {0, 2}, nan, true);
    collector.accept(plain("guess"), {3, 5}, nan, false);
    collector.accept(plain("late final"), {1, 4}, nan, true);

    const auto segments = collector.finalSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].text, "kept");
    EXPECT_EQ(collector.counters().promotedVolatileResults, 0);
}

TEST(ResultCollector, RangesAreClampedAndUnusableResultsOnlyPromote) {
    Updates updates;
    ResultCollector collector(updates.handler());
    collector.accept(plain("early"), {-0.5, 1}, nan, false);
    // An end before the start is raised to the start, giving the empty range 5...5.
    collector.accept(plain("reversed"), {5, 3}, nan, false);
    collector.accept(plain("no time"), {nan, nan}, nan, false);  // becomes 0...0
    // An endless range cannot be clamped to anything useful, so the result is left out. It sends
    // no update and is missing from the volatile count of 3 below.
    collector.accept(plain("endless"), {7, std::numeric_limits<double>::infinity()}, nan, false);
    ASSERT_EQ(updates.list.size(), 3u);
    EXPECT_EQ(updates.list[0].segment.start, 0);
    EXPECT_EQ(updates.list[0].segment.end, 1);
    EXPECT_EQ(updates.list[1].segment.start, 5);
    EXPECT_EQ(updates.list[1].segment.end, 5);
    EXPECT_EQ(updates.list[2].segment.start, 0);
    EXPECT_EQ(updates.list[2].segment.end, 0);

    // Blank text is not admitted but still finalizes what ends by its time.
    collector.accept(plain("  \n "), {0, 10}, 1, true);
    // The finalization time is 1, so "early", ending at 1, and "no time", ending at 0, become
    // final. "reversed" ends at 5 and stays volatile. Three updates plus these two make five.
    ASSERT_EQ(updates.list.size(), 5u);
    EXPECT_TRUE(updates.list[3].isFinal);
    EXPECT_EQ(updates.list[3].segment.text, "early");
    EXPECT_EQ(updates.list[4].segment.text, "no time");
    const SpeechProbeCounters counters = collector.counters();
    EXPECT_EQ(counters.nativeVolatileResults, 3);
    // The blank result was marked final but is not counted as one, because its text was never
    // admitted.
    EXPECT_EQ(counters.nativeFinalResults, 0);
    EXPECT_EQ(counters.promotedVolatileResults, 2);
}

// The time 6 reaches the result's own end, so one call to accept sends two updates: first the
// volatile one, then its promotion.
TEST(ResultCollector, AVolatileResultFinalizedByItsOwnTimeIsReportedTwiceWithOneID) {
    Updates updates;
    ResultCollector collector(updates.handler());
    collector.accept(plain("quick"), {5, 6}, 6, false);
    ASSERT_EQ(updates.list.size(), 2u);
    EXPECT_FALSE(updates.list[0].isFinal);
    EXPECT_TRUE(updates.list[1].isFinal);
    EXPECT_EQ(updates.list[0].segment.id, updates.list[1].segment.id);
    EXPECT_EQ(updates.list[0].segment.id.size(), 36u);
    // Parsing the ID and printing it again must give the same text, so it is already in the form
    // that uuidString writes.
    EXPECT_EQ(updates.list[0].segment.id, UUID::parse(updates.list[0].segment.id)->uuidString());
}

TEST(ResultCollector, FinalSegmentsAreOrderedByStartStablyAndCountedOnce) {
    Updates updates;
    ResultCollector collector(updates.handler());
    collector.accept(plain("third"), {8, 9}, nan, true);
    // An empty range at 1 overlaps nothing, not even the second empty range at the same place, so
    // both finals are kept.
    collector.accept(plain("first a"), {1, 1}, nan, true);
    collector.accept(plain("second"), {4, 5}, nan, false);
    collector.accept(plain("first b"), {1, 1}, nan, true);

    const auto segments = collector.finalSegments();
    std::vector<std::string> texts;
    for (const auto& segment : segments) texts.push_back(segment.text);
    // The two that start at 1 keep their order of arrival, and "second" takes its place by start
    // time although it was only volatile.
    EXPECT_EQ(texts, (std::vector<std::string>{"first a", "first b", "second", "third"}));
    EXPECT_EQ(collector.counters().outputFinalResults, 4);
    // Two words each in "first a" and "first b", and one each in "second" and "third": 2 + 2 + 1 +
    // 1 = 6.
    EXPECT_EQ(collector.counters().outputFinalWords, 6);

    const std::size_t reported = updates.list.size();
    // A second call returns the same segments, sends no updates and adds nothing to the output
    // counters, so asking again is harmless.
    EXPECT_EQ(collector.finalSegments(), segments);  // nothing promoted again
    EXPECT_EQ(updates.list.size(), reported);
    EXPECT_EQ(collector.counters().outputFinalResults, 4);
    EXPECT_EQ(collector.counters().promotedVolatileResults, 1);
}

TEST(ResultCollector, WordsAreCountedAtEveryKindOfWhiteSpace) {
    // A collector works without a handler; only the counters matter here.
    ResultCollector collector(nullptr);
    // A no-break space, an em space, a line feed and a tab each separate words, and the blanks at
    // either end add none, which leaves five.
    collector.accept(plain(" un\u00A0deux\u2003trois\nquatre\tcinq  "), {0, 1}, nan, true);
    EXPECT_EQ(collector.counters().nativeFinalWords, 5);
}

// A run that yields no word still moves the offset on. The first four runs have 6 + 6 + 1 + 4 = 17
// units, so the fifth starts at 17. It is 4 units long, 2 for the emoji and 2 for "ok", and with
// the 3 of "nan" the last word starts at 24.
TEST(ResultCollector, TimedWordsAddressTheWholeTextInUTF16) {
    const RecognizedText text{{
        {" hello", TimeRange{0, 0.5}, 0.75},
        {" world", std::nullopt, std::nullopt},
        {" ", TimeRange{0.5, 0.6}, std::nullopt},           // blank: no word
        {"caf\u00E9", TimeRange{0.6, 0.6}, std::nullopt},    // empty range: no word
        {"\U0001F600ok", TimeRange{0.7, 0.9}, std::nullopt},  // a surrogate pair counts two
        {"nan", TimeRange{nan, 1}, std::nullopt},
        {"last", TimeRange{1, 1.2}, std::nullopt},
    }};
    const auto words = ResultCollector::timedWords(text);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], (TimedWord{" hello", 0, 0.5, 0, 6, 0.75}));
    EXPECT_EQ(words[1], (TimedWord{"\U0001F600ok", 0.7, 0.9, 17, 4, std::nullopt}));
    EXPECT_EQ(words[2], (TimedWord{"last", 1, 1.2, 24, 4, std::nullopt}));
}

// A confidence slightly above 1 is pulled back to 1 and a negative one to 0. NaN has no nearest
// bound, so it becomes no value, while infinity is clamped like other large numbers.
TEST(ResultCollector, TimedWordConfidencesStayWithinZeroAndOne) {
    const std::vector<std::pair<std::optional<double>, std::optional<double>>> cases{
        {1.000100016593933, 1.0}, {-0.25, 0.0}, {0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0},
        {std::numeric_limits<double>::infinity(), 1.0}, {nan, std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [given, kept] : cases) {
        const RecognizedText text{{{"word", TimeRange{0, 0.5}, given}}};
        const auto words = ResultCollector::timedWords(text);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].confidence, kept) << (given ? std::to_string(*given) : "none");
    }
}

}  // namespace ResultCollectorTests
}  // namespace auren
