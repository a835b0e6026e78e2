/*
 * Checks how speech becomes chunks, how decodes share threads and memory, and in which order spans
 * are taken. Ranges are in samples, 16000 to the second. Several functions come in two forms, one
 * for a batch known in full and one for a batch that is still growing; the tests hold the second
 * to the answers of the first. No decoder runs here: the functions are given numbers and return a
 * decision.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "AurenWhisper/WhisperSpanSchedule.hpp"

namespace auren {
namespace WhisperSpanScheduleTests {

// Each range is widened by 16000 samples on both sides, then neighbours are joined while the chunk
// stays within 320000. In the third case the first two ranges become 4000 to 166000; with the next
// one the chunk would reach 346000 and be 342000 long, so that one starts a chunk of its own.
// Without audio to look at, a long stretch is cut exactly at the limit.
TEST(WhisperSpanSchedule, SpeechIsPaddedMergedAndPackedIntoChunks) {
    struct Case {
        const char* name;
        std::vector<SampleRange> speech;
        std::int64_t total;
        std::vector<SampleRange> chunks;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, 100000, {}},
        {"padding stays within the samples", {{5000, 30000}}, 40000, {{0, 40000}}},
        {"neighbours packed while they fit", {{20000, 40000}, {100000, 150000}, {300000, 330000}}, 1000000,
         {{4000, 166000}, {284000, 346000}}},
        {"a chunk never grows past the longest", {{20000, 200000}, {240000, 400000}}, 1000000,
         {{4000, 216000}, {224000, 416000}}},
        {"overlapping padding merges", {{20000, 30000}, {50000, 60000}}, 1000000, {{4000, 76000}}},
        {"a long stretch of speech is cut", {{16000, 700000}}, 1000000,
         {{0, 320000}, {320000, 640000}, {640000, 716000}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhisperSpanSchedule::packed(c.speech, c.total, 16000, 320000), c.chunks) << c.name;
}

// The cut is looked for in the last 5 s before the 20 s limit, here between 15 s and 20 s, which
// holds the pause at 18 s. The next chunk starts there, so its limit is near 38 s and the pause at
// 37 s is found. The remaining 8 s fit in one chunk.
TEST(WhisperSpanSchedule, ALongStretchOfSpeechIsCutAtItsQuietestPointBeforeTheLimit) {
    // 45 s of sound with pauses of 0.1 s at 12 s, 18 s and 37 s.
    std::vector<float> samples(45 * 16000, 0.2F);
    for (const std::int64_t pause : {12 * 16000, 18 * 16000, 37 * 16000})
        std::fill_n(samples.begin() + pause, 1600, 0.0F);
    const std::vector<SampleRange> chunks = WhisperSpanSchedule::packed({{0, 45 * 16000}}, 45 * 16000, 0, 320000, samples);
    ASSERT_EQ(chunks.size(), 3U);
    EXPECT_EQ(chunks[0].start, 0);
    EXPECT_EQ(chunks[2].end, 45 * 16000);
    // Accepts a cut anywhere within the pause of 1600 samples, so the test does not depend on the
    // exact point chosen in it.
    const auto inPause = [](std::int64_t cut, std::int64_t pause) { return pause <= cut && cut < pause + 1600; };
    EXPECT_TRUE(inPause(chunks[0].end, 18 * 16000)) << chunks[0].end << ": the pause at 12 s lies more than 5 s before the limit";
    EXPECT_EQ(chunks[1].start, chunks[0].end);
    EXPECT_TRUE(inPause(chunks[1].end, 37 * 16000)) << chunks[1].end;
    EXPECT_EQ(chunks[2].start, chunks[1].end);
    // The form for growing input must make the same cuts once its one range is settled and the
    // track is complete.
    EXPECT_EQ(WhisperSpanSchedule::settledChunks({{0, 45 * 16000}}, 1, 45 * 16000, 0, 320000, true, samples), chunks);
}

// Starts with as many workers as threads, states and spans allow, and gives up workers while the
// idle threads would be at least as many as one decode has. With 7 threads and 5 states, 5 decodes
// of 1 leave 2 idle, 4 of 1 leave 3, and 3 of 2 leave 1, which is kept. When every span gets a
// worker in a single round, the count stays even with threads idle, as 13 threads and 5 spans
// show.
TEST(WhisperSpanSchedule, ABatchSharesTheThreadsWithoutEverUsingMore) {
    struct SplitCase {
        const char* name;
        int threads;
        std::size_t states;
        std::size_t spans;
        WhisperSpanSchedule::DecodeSplit split;
    };
    for (const auto& c : {
             SplitCase{"a span for every thread: one thread each", 15, 16, 37, {15, 1}},
             SplitCase{"15 threads, 4 states: 3 decodes of 5 rather than 3 threads idle", 15, 4, 37, {3, 5}},
             SplitCase{"15 threads, 5 states: all used", 15, 5, 37, {5, 3}},
             SplitCase{"13 threads, 5 states: 4 decodes of 3 rather than 3 threads idle", 13, 5, 37, {4, 3}},
             SplitCase{"8 threads, 5 states: 4 decodes of 2 rather than 5 of 1", 8, 5, 37, {4, 2}},
             SplitCase{"7 threads, 5 states: 3 decodes of 2", 7, 5, 37, {3, 2}},
             SplitCase{"fewer left over than a decode has: kept", 11, 5, 37, {5, 2}},
             SplitCase{"one round: a decode for every span", 13, 5, 5, {5, 2}},
             SplitCase{"more than one round: fewer workers", 13, 5, 6, {4, 3}},
             SplitCase{"3 threads, 2 states: one decode of 3", 3, 2, 9, {1, 3}},
             SplitCase{"two halves share the threads, one left over", 15, 16, 2, {2, 7}},
             SplitCase{"one span takes every thread", 15, 16, 1, {1, 15}},
             SplitCase{"more states than threads", 4, 16, 37, {4, 1}},
             SplitCase{"one thread: one decode at a time", 1, 2, 5, {1, 1}},
             SplitCase{"no state still decodes", 4, 0, 3, {1, 4}},
             SplitCase{"no threads given count as one", 0, 2, 3, {1, 1}},
             SplitCase{"no spans, no workers", 8, 2, 0, {0, 8}},
         }) {
        const WhisperSpanSchedule::DecodeSplit split = WhisperSpanSchedule::decodeSplit(c.threads, c.states, c.spans);
        EXPECT_EQ(split, c.split) << c.name;
        // Holds for each row: workers times threads must not exceed the threads given, where none
        // counts as one.
        EXPECT_LE(static_cast<int>(split.workers) * split.threadsEach, std::max(1, c.threads)) << c.name;
    }
}

// The length gives the number of runs, one per full 10 minutes and at least one, limited by states
// and threads. The idle-thread rule then applies as for a batch: 40 minutes on 15 threads start as
// 4 runs of 3 with 3 idle and become 3 runs of 5. 1199 s are just short of two full runs and stay
// one.
TEST(WhisperSpanSchedule, SpansDecodedInOrderRunOneWorkerARunOfAtLeastTenMinutes) {
    constexpr std::int64_t second = 16000;
    struct OrderedCase {
        const char* name;
        int threads;
        std::size_t states;
        std::int64_t samples;
        WhisperSpanSchedule::DecodeSplit split;
    };
    for (const auto& c : {
             OrderedCase{"2.5 minutes: one run on every thread", 2, 2, 150 * second, {1, 2}},
             OrderedCase{"10 minutes on 2 threads: one run on both", 2, 2, 600 * second, {1, 2}},
             OrderedCase{"under 20 minutes: still one", 15, 16, 1199 * second, {1, 15}},
             OrderedCase{"40 minutes on 15 threads: three runs of 5 rather than four of 3", 15, 16, 2400 * second, {3, 5}},
             OrderedCase{"40 minutes on 6 threads: three runs of 2 rather than four of 1", 6, 16, 2400 * second, {3, 2}},
             OrderedCase{"40 minutes on 8 threads: four runs of 2", 8, 16, 2400 * second, {4, 2}},
             OrderedCase{"an hour: no more runs than states", 15, 5, 3600 * second, {5, 3}},
             OrderedCase{"an hour: no more runs than threads", 4, 16, 3600 * second, {4, 1}},
             OrderedCase{"no samples: one run", 4, 2, 0, {1, 4}},
             OrderedCase{"no threads given count as one", 0, 2, 3600 * second, {1, 1}},
         }) {
        const WhisperSpanSchedule::DecodeSplit split =
            WhisperSpanSchedule::orderedSplit(c.threads, c.states, c.samples);
        EXPECT_EQ(split, c.split) << c.name;
    }
    // The last argument sets another run length: 600 s in runs of 150 s would be 4, and the 2
    // states limit them to 2.
    EXPECT_EQ(WhisperSpanSchedule::orderedSplit(2, 2, 600 * second, 150 * second),
              (WhisperSpanSchedule::DecodeSplit{2, 1}))
        << "shorter runs when asked";
    // Runs by the share of the track a span starts in; each worker takes its
    // run's spans one after the other.
    EXPECT_EQ(WhisperSpanSchedule::runOf(0, 600, 2), 0U);
    // The run is start * runs / total, rounded down: 299 * 2 / 600 is 0 and 300 * 2 / 600 is 1. A
    // start past the end is held to the last run.
    EXPECT_EQ(WhisperSpanSchedule::runOf(299, 600, 2), 0U);
    EXPECT_EQ(WhisperSpanSchedule::runOf(300, 600, 2), 1U);
    EXPECT_EQ(WhisperSpanSchedule::runOf(900, 600, 2), 1U) << "past the end: the last run";
    EXPECT_EQ(WhisperSpanSchedule::runOf(300, 600, 1), 0U);
    // With a total of 600 and two runs, the spans starting at 0 and 100 belong to run 0, those at
    // 320 and 400 to run 1. With three runs, 320 falls in run 1 and 400 in run 2.
    const std::vector<SampleRange> spans = {{0, 100}, {100, 250}, {320, 400}, {400, 590}};
    struct NextCase {
        const char* name;
        // May be shorter than the list of spans; spans without an entry count as not taken.
        std::vector<bool> taken;
        std::size_t run;
        std::size_t runs;
        // Empty when the run has no span left among those known, which need not mean that the run
        // is finished while the list still grows.
        std::optional<std::size_t> next;
    };
    for (const auto& c : {NextCase{"the first of run 0", {}, 0, 2, 0}, NextCase{"then the one after it", {true}, 0, 2, 1},
                          NextCase{"run 0 done", {true, true}, 0, 2, std::nullopt},
                          NextCase{"the first of run 1, whatever run 0 has taken", {}, 1, 2, 2},
                          NextCase{"run 1 in order", {false, false, true}, 1, 2, 3},
                          NextCase{"of three runs, the middle one holds one span", {false, false, true}, 1, 3, std::nullopt},
                          NextCase{"a run past the spans known so far", {}, 3, 4, std::nullopt}})
        EXPECT_EQ(WhisperSpanSchedule::nextInRun(spans, c.taken, c.run, 600, c.runs), c.next) << c.name;
}

// The result is the smallest of the states wanted, the threads and what the budget holds, but at
// least 1, so decoding can go on even when one state is larger than the budget. States of 1.2 GiB
// fit 2.5 times into 3 GiB, which gives 2. A size of 0 means unknown and must not be used as a
// divisor.
TEST(WhisperSpanSchedule, DecoderStatesAreBoundByThreadsAndMemory) {
    constexpr std::size_t gib = std::size_t{1} << 30;
    struct StatesCase {
        const char* name;
        int wanted;
        int threads;
        std::size_t stateBytes;
        std::size_t budget;
        int states;
    };
    for (const auto& c : {
             StatesCase{"small states: as many as threads", 16, 15, 100 << 20, 3 * gib, 15},
             StatesCase{"large states: what the budget holds", 16, 15, gib + (gib / 5), 3 * gib, 2},
             StatesCase{"a state larger than the budget: still one", 16, 15, 4 * gib, 3 * gib, 1},
             StatesCase{"size not known: no limit from memory", 16, 8, 0, 3 * gib, 8},
             StatesCase{"fewer asked than fit", 2, 15, 100 << 20, 3 * gib, 2},
             StatesCase{"none asked: one", 0, 4, 0, 3 * gib, 1},
             StatesCase{"no threads given: one", 16, 0, 100 << 20, 3 * gib, 1},
         })
        EXPECT_EQ(WhisperSpanSchedule::statesWithin(c.wanted, c.threads, c.stateBytes, c.budget), c.states) << c.name;
}

TEST(WhisperSpanSchedule, ABatchIsTakenLongestFirstEqualLengthsInOrder) {
    const std::vector<float> samples(100, 0.0F);
    // All spans start at the same place in one buffer, so they differ only in length and the order
    // cannot come from anything else.
    const auto of = [&](std::size_t length) { return std::span<const float>(samples.data(), length); };
    struct OrderCase {
        const char* name;
        std::vector<std::span<const float>> spans;
        std::vector<std::size_t> order;
    };
    const std::vector<OrderCase> cases = {
        {"nothing", {}, {}},
        {"longest first", {of(10), of(90), of(40)}, {1, 2, 0}},
        {"equal lengths keep the batch's order", {of(20), of(50), of(20), of(50)}, {1, 3, 0, 2}},
    };
    for (const OrderCase& c : cases) EXPECT_EQ(WhisperSpanSchedule::decodeOrder(c.spans), c.order) << c.name;
}

// Workers can start before all spans are known, but only with a split that holds for any larger
// batch. With 13 threads and 5 states, five spans give 5 decodes of 2 while six give 4 of 3, so
// five are not enough to decide. With 15 threads both counts give 5 of 3 and the split is settled.
TEST(WhisperSpanSchedule, AGrowingBatchSplitsOnceMoreSpansWouldNotChangeTheSplit) {
    struct SettledCase {
        const char* name;
        int threads;
        std::size_t states;
        std::size_t spans;
        bool complete;
        std::optional<WhisperSpanSchedule::DecodeSplit> split;
    };
    for (const auto& c : {
             SettledCase{"fewer spans than states: more could change it", 13, 5, 4, false, std::nullopt},
             SettledCase{"as many spans as states, threads divide", 15, 5, 5, false, WhisperSpanSchedule::DecodeSplit{5, 3}},
             SettledCase{"as many spans as states: a sixth would change it", 13, 5, 5, false, std::nullopt},
             SettledCase{"more spans than states", 13, 5, 6, false, WhisperSpanSchedule::DecodeSplit{4, 3}},
             SettledCase{"many more spans than states", 13, 5, 9, false, WhisperSpanSchedule::DecodeSplit{4, 3}},
             SettledCase{"all the spans, fewer than states", 13, 5, 3, true, WhisperSpanSchedule::DecodeSplit{3, 4}},
             SettledCase{"more states than threads: the threads bound it", 3, 16, 3, false, WhisperSpanSchedule::DecodeSplit{3, 1}},
             SettledCase{"no spans yet", 8, 2, 0, false, std::nullopt},
             SettledCase{"no spans at all", 8, 2, 0, true, WhisperSpanSchedule::DecodeSplit{0, 8}},
         }) {
        EXPECT_EQ(WhisperSpanSchedule::settledSplit(c.threads, c.states, c.spans, c.complete), c.split) << c.name;
        if (c.split && !c.complete)
            for (std::size_t more = c.spans + 1; more <= c.spans + 40; ++more)
                EXPECT_EQ(WhisperSpanSchedule::decodeSplit(c.threads, c.states, more), *c.split) << c.name;
    }

    // While speech is still being detected, the detector needs one thread. Of 5 workers with 3
    // threads each on 15 threads, 4 can run beside it: 12 + 1 fit, 15 + 1 do not.
    struct BesideCase {
        const char* name;
        WhisperSpanSchedule::DecodeSplit split;
        int threads;
        std::size_t beside;
    };
    for (const auto& c : {
             BesideCase{"threads left over: every worker", {5, 2}, 13, 5},
             BesideCase{"no thread left over: one worker waits", {5, 3}, 15, 4},
             BesideCase{"one thread: the detector first", {1, 1}, 1, 0},
             BesideCase{"one decode on all threads waits", {1, 13}, 13, 0},
             BesideCase{"no workers", {0, 8}, 8, 0},
         }) {
        const std::size_t beside = WhisperSpanSchedule::workersBesideDetector(c.split, c.threads);
        EXPECT_EQ(beside, c.beside) << c.name;
        // Detector and running workers together stay within the threads, with a single thread
        // going to the detector alone.
        EXPECT_LE(1 + static_cast<int>(beside) * c.split.threadsEach, std::max(1, c.threads)) << c.name;
    }
}

// The lengths are 10, 90, 40 and 90. While spans are still arriving, the longest is not yet known,
// so they go in order; once all are there, the longest goes first to keep a long one from being
// left for the end. The case with span 1 taken tells the two rules apart: order would give 0,
// length gives 3.
TEST(WhisperSpanSchedule, AGrowingBatchIsTakenInOrderThenLongestFirst) {
    const std::vector<SampleRange> spans = {{0, 10}, {10, 100}, {100, 140}, {140, 230}};
    struct NextCase {
        const char* name;
        std::vector<bool> taken;
        bool complete;
        std::optional<std::size_t> next;
    };
    for (const auto& c : {
             NextCase{"more to come: the first not taken", {true, false, false, false}, false, 1},
             NextCase{"more to come, none taken", {}, false, 0},
             NextCase{"all there: the longest, the first of equal ones", {true, false, false, false}, true, 1},
             NextCase{"all there, the longest taken", {false, true, false, false}, true, 3},
             NextCase{"all taken", {true, true, true, true}, true, std::nullopt},
             NextCase{"all taken so far", {true, true, true, true}, false, std::nullopt},
         })
        EXPECT_EQ(WhisperSpanSchedule::nextSpan(spans, c.taken, c.complete), c.next) << c.name;
}

// Chunks are handed out while the detector still works, so each one returned early must be the
// same in the whole track's list, at the same place. The loop tries every number of settled
// ranges, from none to all.
TEST(WhisperSpanSchedule, SettledChunksAreTheWholeTracksFirstChunks) {
    struct ChunkCase {
        const char* name;
        std::vector<SampleRange> speech;
        std::int64_t total;
    };
    const std::vector<ChunkCase> cases = {
        {"packed while they fit", {{20000, 40000}, {100000, 150000}, {300000, 330000}, {700000, 720000}}, 1000000},
        {"a long stretch cut", {{16000, 700000}, {760000, 800000}}, 1000000},
        {"padding merges", {{20000, 30000}, {50000, 60000}, {400000, 410000}, {430000, 440000}}, 1000000},
        {"speech to the end", {{20000, 30000}, {500000, 999000}}, 1000000},
    };
    for (const ChunkCase& c : cases) {
        const std::vector<SampleRange> whole = WhisperSpanSchedule::packed(c.speech, c.total, 16000, 320000);
        // With all ranges settled and the track complete, the result must equal packed, the
        // reference for the prefixes below.
        EXPECT_EQ(WhisperSpanSchedule::settledChunks(c.speech, c.speech.size(), c.total, 16000, 320000, true), whole) << c.name;
        for (std::size_t settled = 0; settled <= c.speech.size(); ++settled) {
            // Later ranges may differ from the whole track's: only the
            // settled ones count.
            std::vector<SampleRange> found(c.speech.begin(), c.speech.begin() + static_cast<std::ptrdiff_t>(settled));
            // Stands for a range the detector may still change. It lies at the end of the track,
            // and letting it shape a returned chunk would break the match with the whole track's
            // list.
            found.push_back({c.total - 10, c.total});
            const std::vector<SampleRange> chunks =
                WhisperSpanSchedule::settledChunks(found, settled, c.total, 16000, 320000, false);
            // Keeps the comparison below from building a range past the end of the whole list.
            ASSERT_LE(chunks.size(), whole.size()) << c.name;
            EXPECT_EQ(chunks, std::vector<SampleRange>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(chunks.size())))
                << c.name << ", " << settled << " ranges settled";
        }
    }
}

}  // namespace WhisperSpanScheduleTests
}  // namespace auren
