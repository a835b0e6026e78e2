/*
 * Checks how a track is divided into spans for decoding and how the decoded segments are fitted
 * back into their span. Plans come from speech chunks in samples, 16000 to the second, and from
 * the times of words heard elsewhere, in seconds. The settled form of the plan is compared with
 * the whole one, since spans handed out early cannot be taken back. The audio and segment tests
 * cover the helpers around this: level, quietest cut, clipping at the span's end and word counts.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AurenWhisper/WhisperSegments.hpp"
#include "AurenWhisper/WhisperSpanAudio.hpp"
#include "AurenWhisper/WhisperSpanPlan.hpp"
#include "ScriptedWhisperEngine.hpp"

namespace auren {
namespace WhisperSpanPlanTests {

using testsupport::segmentOf;

// Gaps of half a second go to a neighbour, while longer ones are left out unless enough words were
// heard in them: two words in 10 s plan nothing, three in 50 s do. In the five-minute case the
// pieces are 20 s long, so the word at 250 s falls in piece 12, which starts at sample 3840000. In
// the last case the gap of 800000 samples needs three pieces of at most 320000, each 266667 long
// after rounding up. The words at 2 s and 3 s keep the first, the one at 45 s the third, and the
// middle piece is dropped.
TEST(WhisperSpanPlan, ChunksStayWholeShortGapsAreAbsorbedAndHeardStretchesAreCut) {
    struct Case {
        const char* name;
        std::vector<SampleRange> chunks;
        std::int64_t total;
        std::vector<double> words;
        std::vector<SampleRange> plan;
    };
    const std::vector<Case> cases = {
        {"no samples", {{0, 100}}, 0, {}, {}},
        {"no speech, two words", {}, 160000, {1.0, 2.0}, {}},
        {"five silent minutes with four words: the pieces that hold one",
         {},
         4800000,
         {10.0, 30.0, 31.0, 250.0},
         {{0, 320000}, {320000, 640000}, {3840000, 4160000}}},
        {"half-second gaps before the first chunk and between chunks",
         {{8000, 100000}, {108000, 200000}},
         300000,
         {},
         {{0, 108000}, {108000, 200000}}},
        {"a short tail joins the last chunk", {{0, 100000}}, 110000, {}, {{0, 110000}}},
        {"chunks clamped, sorted, overlaps trimmed",
         {{150000, 400000}, {-5, 100000}, {50000, 120000}, {90000, 95000}},
         200000,
         {},
         {{0, 100000}, {100000, 120000}, {150000, 200000}}},
        {"a long uncovered gap with three words is cut into even pieces",
         {{0, 16000}, {816000, 832000}},
         832000,
         {2.0, 3.0, 45.0},
         {{0, 16000}, {16000, 282667}, {549334, 816000}, {816000, 832000}}},
    };
    for (const Case& c : cases) EXPECT_EQ(WhisperSpanPlan::plan(c.chunks, c.total, c.words), c.plan) << c.name;
}

// Feeds the chunks in one by one, as a detector would find them. What settled returns before the
// end must be the beginning of the whole plan and must not shrink as chunks arrive, because a span
// may already have been decoded by then.
TEST(WhisperSpanPlan, TheFirstChunksSettleOnlySpansTheWholePlanKeeps) {
    struct Case {
        const char* name;
        std::vector<SampleRange> chunks;
        std::int64_t total;
        std::vector<double> words;
    };
    const std::vector<Case> cases = {
        {"short gaps absorbed", {{8000, 100000}, {108000, 200000}, {205000, 300000}, {310000, 400000}}, 410000, {}},
        {"long gaps between chunks", {{0, 100000}, {200000, 300000}, {400000, 500000}}, 900000, {}},
        {"heard stretches cut between chunks",
         {{0, 16000}, {816000, 832000}, {1700000, 1710000}, {1710500, 1800000}},
         2000000,
         {2.0, 3.0, 45.0, 60.0, 61.0, 62.0, 120.0}},
        {"speech to the end", {{0, 320000}, {320000, 640000}, {640000, 700000}}, 700000, {}},
    };
    for (const Case& c : cases) {
        const std::vector<SampleRange> whole = WhisperSpanPlan::plan(c.chunks, c.total, c.words);
        // With the last argument true the chunks are all there, and settled has to agree with
        // plan.
        EXPECT_EQ(WhisperSpanPlan::settled(c.chunks, c.total, c.words, WhisperSpanPlan::maxSamples, true), whole) << c.name;
        std::size_t before = 0;
        for (std::size_t count = 0; count <= c.chunks.size(); ++count) {
            const std::vector<SampleRange> first(c.chunks.begin(), c.chunks.begin() + static_cast<std::ptrdiff_t>(count));
            const std::vector<SampleRange> spans =
                WhisperSpanPlan::settled(first, c.total, c.words, WhisperSpanPlan::maxSamples, false);
            // Stops the test here if there are too many spans, as the next check would otherwise
            // read past the end of the whole plan.
            ASSERT_LE(spans.size(), whole.size()) << c.name;
            EXPECT_EQ(spans, std::vector<SampleRange>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(spans.size())))
                << c.name << ", " << count << " chunks";
            EXPECT_GE(spans.size(), before) << c.name;
            before = spans.size();
        }
        // After the loop, before counts the spans settled with all chunks known but the track not
        // declared complete. The last span stays open until then, because a short tail could still
        // be joined to it.
        EXPECT_LT(before, whole.size()) << c.name << ": the last chunk's span waits for the whole track";
    }
}

TEST(WhisperSpanAudio, LevelAndQuietestCut) {
    // Silence and an empty buffer give the floor of -120 instead of the minus infinity a logarithm
    // of 0 would bring. An amplitude of 0.1 is 20 * log10(0.1) = -20 dB.
    EXPECT_EQ(WhisperSpanAudio::levelDB({}), -120.0);
    EXPECT_EQ(WhisperSpanAudio::levelDB(std::vector<float>(100, 0.0F)), -120.0);
    EXPECT_NEAR(WhisperSpanAudio::levelDB(std::vector<float>(100, 0.1F)), -20.0, 1e-4);

    std::vector<float> loud(160000, 0.2F);
    std::fill(loud.begin() + 72000, loud.begin() + 73600, 0.0F);
    // The silent stretch runs from 72000 to 73600, so its middle is 72800.
    EXPECT_EQ(WhisperSpanAudio::quietestCut(loud), 72800U) << "the middle of the silent tenth of a second";
    std::fill(loud.begin(), loud.begin() + 20000, 0.0F);
    EXPECT_EQ(WhisperSpanAudio::quietestCut(loud), 72800U) << "silence in the first quarter is not looked at";
    // With equal loudness throughout, the first window looked at wins. It starts after the first
    // quarter, at 40000, and its middle lies 800 samples on.
    EXPECT_EQ(WhisperSpanAudio::quietestCut(std::vector<float>(160000, 0.2F)), 40800U) << "the first of equals";
    EXPECT_EQ(WhisperSpanAudio::quietestCut(std::vector<float>(3000, 0.2F)), 1500U) << "too short: the middle";
}

// The same words are clipped in two ways, depending on where the segment itself ends. The last
// argument, 50257, is the bound from which tokens no longer count as text: the words here have
// tokens around 100, the marker further down has 50364.
TEST(WhisperSegments, ClippingAtTheSpanEnd) {
    // A 10 s span. The last word starts 0.1 s before the end and runs past
    // it; the word after it starts past the end.
    WhisperSegment late = segmentOf({" one", " two", " three"}, 9.0F);
    late.words[0] = {" one", {100}, 9.0F, 9.5F, 0.9F};
    late.words[1] = {" two", {101}, 9.9F, 10.4F, 0.9F};
    late.words[2] = {" three", {102}, 10.5F, 11.0F, 0.9F};
    {
        // The segment itself ends past the span (its times ran fast): every
        // word is kept, its times squeezed onto 9-10 s.
        late.end = 11.0F;
        const auto squeezed = WhisperSegments::clipped(late, 10.0F, 50257);
        ASSERT_TRUE(squeezed);
        EXPECT_EQ(squeezed->text, " one two three");
        ASSERT_EQ(squeezed->words.size(), 3U);
        // The segment's 2 s from 9 to 11 are pressed into the 1 s from 9 to 10, so each distance
        // from 9 is halved: 9.5 becomes 9.25, 10.4 becomes 9.7 and 11 becomes 10.
        const std::vector<std::pair<float, float>> times = {{9.0F, 9.25F}, {9.45F, 9.7F}, {9.75F, 10.0F}};
        for (std::size_t index = 0; index < times.size(); ++index) {
            EXPECT_FLOAT_EQ(squeezed->words[index].start, times[index].first) << index;
            EXPECT_FLOAT_EQ(squeezed->words[index].end, times[index].second) << index;
        }
        EXPECT_FLOAT_EQ(squeezed->start, 9.0F);
        EXPECT_FLOAT_EQ(squeezed->end, 10.0F);
    }
    // The segment ends inside the span but its words run past it: the word
    // past the end goes, and the one that starts 0.1 s before it.
    late.end = 9.8F;
    const auto clipped = WhisperSegments::clipped(late, 10.0F, 50257);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->text, " one");
    ASSERT_EQ(clipped->words.size(), 1U);
    // The end moves back to where the last remaining word ends, not to the segment's own 9.8.
    EXPECT_FLOAT_EQ(clipped->end, 9.5F);

    // No word starts past the end: nothing goes, the text stays and the
    // last word ends at the end.
    WhisperSegment running = segmentOf({" one", " two"}, 9.0F);
    // The same times as " two" above, which was dropped. Here no later word starts past the end,
    // so it stays and is only shortened.
    running.words[1] = {" two", {101}, 9.9F, 10.4F, 0.9F};
    // Differs from the words put together, which shows that the text is left alone when no word
    // goes; above it had to shrink along with the words.
    running.text = " One, two.";
    const auto kept = WhisperSegments::clipped(running, 10.0F, 50257);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text, " One, two.");
    ASSERT_EQ(kept->words.size(), 2U);
    EXPECT_FLOAT_EQ(kept->words[1].end, 10.0F);
    EXPECT_FLOAT_EQ(kept->end, 10.0F);

    WhisperSegment beyond = segmentOf({" gone"}, 10.2F);
    EXPECT_FALSE(WhisperSegments::clipped(beyond, 10.0F, 50257)) << "no word before the end";
    WhisperSegment specialOnly = segmentOf({"[_BEG_]"}, 1.0F);
    specialOnly.words[0].tokens = {50364};
    EXPECT_FALSE(WhisperSegments::clipped(specialOnly, 10.0F, 50257)) << "no text word";

    // A segment without words has only its own times to clip: the start is raised to 0 and the end
    // lowered to 10.
    const WhisperSegment untimed{" Hello there", -0.5F, 12.0F, {}};
    const auto plain = WhisperSegments::clipped(untimed, 10.0F, 50257);
    ASSERT_TRUE(plain);
    EXPECT_FLOAT_EQ(plain->start, 0.0F);
    EXPECT_FLOAT_EQ(plain->end, 10.0F);
    EXPECT_FALSE(WhisperSegments::clipped({"<|nospeech|>", 1.0F, 2.0F, {}}, 10.0F, 50257)) << "no text";
    // A start exactly at the span's end already counts as outside.
    EXPECT_FALSE(WhisperSegments::clipped({" late", 10.0F, 11.0F, {}}, 10.0F, 50257)) << "starts at the end";
}

TEST(WhisperSegments, WordCountsAndMarkers) {
    // Closed markers go and the outer spaces are trimmed, but "<|x" has no closing part and stays
    // as ordinary text.
    EXPECT_EQ(WhisperSegments::withoutSpecialTokens(" <|en|> Hello <|0.00|>world <|x "), "Hello world <|x");
    const WhisperResults results = {segmentOf({" a", " b", " c"}), {"<|en|> one  two ", 0, 1, {}}, {"", 0, 1, {}}};
    // Three timed words, two from the text of the second segment, none from the empty one. The
    // double space does not count as a word.
    EXPECT_EQ(WhisperSegments::wordCount(results), 5);
    const auto lists = WhisperSegments::segmentWords(results, 50257);
    // One list per segment, the empty one included, so that an index into the lists is also an
    // index into the results.
    ASSERT_EQ(lists.size(), 3U);
    EXPECT_EQ(lists[1].size(), 2U);
    EXPECT_EQ(lists[1][0].text, " one");
    EXPECT_FALSE(lists[0][0].probability);
}

}  // namespace WhisperSpanPlanTests
}  // namespace auren
