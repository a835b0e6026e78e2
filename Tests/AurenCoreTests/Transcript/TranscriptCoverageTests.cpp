#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AurenCore/Transcript/TranscriptCoverage.hpp"

namespace auren {
namespace {

TimedWord word(std::string text, double start, double end, std::int64_t offset) {
    TimedWord w;
    w.text = text;
    w.start = start;
    w.end = end;
    w.utf16Offset = offset;
    w.utf16Length = static_cast<std::int64_t>(text.size());
    return w;
}

TranscriptSegment threeWords(std::optional<std::string> track = "mic") {
    TranscriptSegment s;
    s.id = "LIVE";
    s.start = 10;
    s.end = 13;
    s.text = "hello world across";
    s.words = {word("hello", 10, 11, 0), word("world", 11, 12, 6), word("across", 12, 13, 12)};
    s.track = track;
    return s;
}

TEST(TranscriptCoverage, CoverageEndTrustsLiveTextUpToWhereItFellBehind) {
    auto a = threeWords();
    a.end = 12.0;
    auto b = threeWords();
    b.end = 30.5;
    auto broken = threeWords();
    broken.end = std::numeric_limits<double>::infinity();
    const std::vector<TranscriptSegment> live{a, b, broken};
    EXPECT_EQ(TranscriptCoverage::coverageEnd(live, 20.0), 20.0);
    EXPECT_EQ(TranscriptCoverage::coverageEnd(live, 40.0), 30.5);
    EXPECT_EQ(TranscriptCoverage::coverageEnd(live, std::nullopt), 30.5);
    EXPECT_EQ(TranscriptCoverage::coverageEnd(live, std::nan("")), 30.5);
    EXPECT_EQ(TranscriptCoverage::coverageEnd({}, 5.0), 0.0);
    EXPECT_EQ(TranscriptCoverage::coverageEnd(live, -3.0), 0.0);
}

TEST(TranscriptCoverage, CutsKeepEachWordOnOneSide) {
    const auto live = TranscriptCoverage::prefix(threeWords(), 12.0);
    ASSERT_TRUE(live.has_value());
    EXPECT_EQ(live->text, "hello world");
    EXPECT_EQ(live->id, "LIVE");
    EXPECT_EQ(live->end, 12.0);
    EXPECT_EQ(live->words.size(), 2u);

    const auto replayed = TranscriptCoverage::suffix(threeWords(), 11.0);
    ASSERT_TRUE(replayed.has_value());
    EXPECT_EQ(replayed->text, "world across");
    EXPECT_NE(replayed->id, "LIVE");
    EXPECT_EQ(replayed->words[0].utf16Offset, 0);
    EXPECT_EQ(replayed->words[1].utf16Offset, 6);
    EXPECT_EQ(replayed->start, 11.0);

    EXPECT_EQ(TranscriptCoverage::prefix(threeWords(), 14.0), threeWords());  // all before: unchanged
    EXPECT_FALSE(TranscriptCoverage::prefix(threeWords(), 10.0).has_value());  // a word at T is replayed only
    EXPECT_FALSE(TranscriptCoverage::suffix(threeWords(), 13.5).has_value());

    auto broken = threeWords();
    broken.words[1].utf16Offset = 40;  // offsets past the text: the words are joined again
    const auto rebuilt = TranscriptCoverage::prefix(broken, 12.0);
    EXPECT_EQ(rebuilt->text, "hello world");
    EXPECT_EQ(rebuilt->words[1].utf16Offset, 6);
}

TEST(TranscriptCoverage, MergeSortsByStartThenTrackLiveFirst) {
    auto system = threeWords("system");
    system.id = "SYSTEM";
    auto mic = threeWords("mic");
    const auto merged = TranscriptCoverage::merge({system}, {mic}, 5.0);
    ASSERT_EQ(merged.size(), 1u);  // the live words start after T, the replayed ones keep their segment
    EXPECT_EQ(merged[0].id, "LIVE");

    const auto both = TranscriptCoverage::merge({system, mic}, {}, 20.0);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].track, "mic");
    EXPECT_EQ(both[1].track, "system");

    TranscriptSegment wordless;
    wordless.start = 4;
    wordless.end = 6;  // midpoint exactly at T: replayed side only
    EXPECT_TRUE(TranscriptCoverage::merge({wordless}, {}, 5.0).empty());
    EXPECT_EQ(TranscriptCoverage::merge({}, {wordless}, 5.0).size(), 1u);
}

}  // namespace
}  // namespace auren
