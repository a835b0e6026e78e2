/*
 * Checks the statistics that compare how microphone words are judged under two readings of one
 * echo mask: with every local frame trusted (before) and with only the mask's own trusted frames
 * (after). The helpers build transcripts, turns and masks in frame numbers, so that an expected
 * count can be worked out by hand. The comparison tests pass a function that groups turns into
 * rows, which is called once for each reading when there is a diarization run. The later tests
 * check the parts on their own: a word's local frames, the buckets, the matching of rows, the
 * totals and the text and JSON forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSpeakers/EchoLabels/EchoLabelStats.hpp"
#include "EchoMaskTestSupport.hpp"

namespace auren {
namespace EchoLabelStatsTests {

using Row = EchoLabelStats::ShownRow;
using Rows = std::vector<std::vector<ProjectedTurn>>;

using EchoMaskFrames::E;
using EchoMaskFrames::Frames;
using EchoMaskFrames::L;
using EchoMaskFrames::S;

// Frame centres lie 16 ms apart from 0.032 s: frame 61 is at 0.032 + 61 × 0.016 = 1.008 s.
double centre(std::int64_t frame) { return AcousticEchoMask::centre(frame); }

// A segment of words "w" over the given [start, end) seconds.
TranscriptSegment segment(std::string id, std::optional<std::string> track,
                          const std::vector<std::pair<double, double>>& times) {
    TranscriptSegment made;
    made.id = std::move(id);
    made.track = std::move(track);
    made.start = times.empty() ? 0 : times.front().first;
    made.end = times.empty() ? 1 : times.back().second;
    for (const auto& [start, end] : times) {
        // The space goes in before the offset is taken, so that text.size() is where the new word
        // starts: the second word of "w w" gets offset 2 and length 1.
        if (!made.text.empty()) made.text += " ";
        made.words.push_back(TimedWord{"w", start, end, static_cast<std::int64_t>(made.text.size()), 1, std::nullopt});
        made.text += "w";
    }
    return made;
}

// A word over frames first … end−1: from the first centre to the centre of end.
std::pair<double, double> over(std::int64_t first, std::int64_t end) { return {centre(first), centre(end)}; }

SpeakerTurn turn(std::string id, std::string track, std::optional<std::string> speakerID, std::vector<WordSpan> spans) {
    SpeakerTurn t;
    t.id = std::move(id);
    t.track = track;
    t.speakerID = speakerID;
    // Must spell the cluster as the speakers in run() list it, such as "mic:S1". A turn without a
    // speaker has no cluster either.
    if (speakerID) t.clusterID = track + ":" + *speakerID;
    t.spans = std::move(spans);
    t.start = 0;
    t.end = 1;
    t.assignmentScore = 1;
    return t;
}

// Only S1 and S2 exist here, S1 with a microphone cluster and S2 with a system one, so a turn that
// names a speaker should pair "mic" with S1 and "system" with S2.
DiarizationRun run(std::vector<SpeakerTurn> turns, std::vector<DroppedWords> dropped = {}) {
    DiarizationRun r;
    r.id = "run";
    r.transcriptID = "tr";
    r.speakers = {SessionSpeaker{"S1", 1, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:S1"}},
                  SessionSpeaker{"S2", 2, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"system:S2"}}};
    r.turns = std::move(turns);
    r.droppedWords = std::move(dropped);
    return r;
}

// Every shown turn a row of its own, counting the calls.
struct OneTurnARow {
    int calls = 0;
    // The returned function holds this object's address to count its calls, so the object must
    // outlive it.
    EchoLabelStats::Rows function() {
        return [this](const std::vector<ProjectedTurn>& turns) {
            ++calls;
            Rows rows;
            for (const auto& t : turns) rows.push_back({t});
            return rows;
        };
    }
};

// Frames 10…12 local at 0 dB (trusted only when every local frame is),
// 40…49 local at −20 dB (trusted), 70…79 echo; 200 frames in all.
AcousticEchoMask callMask() { return Frames(200).set(10, 12, L, 0).set(40, 49, L, -20).set(70, 79, E).mask(); }

Transcript callTranscript() {
    Transcript t;
    t.id = "tr";
    // "m": local turning echo, local, echo, a word after the last centre.
    t.segments.push_back(segment("m", "mic", {over(10, 13), over(40, 50), over(70, 80), {centre(199) + 0.01, 4}}));
    t.segments.push_back(segment("s", "system", {over(10, 13), over(40, 50)}));
    // No word of this segment has a time, so its three words are counted from the text but cannot
    // be judged.
    TranscriptSegment untimed = segment("u", "mic", {});
    untimed.text = "three estimated words";
    untimed.end = 2;
    t.segments.push_back(untimed);
    // "e": its first word edited in review; "d": five words in a dropped span.
    TranscriptSegment edited = segment("e", "mic", {over(10, 13), over(40, 50)});
    edited.fixes = std::vector<TranscriptWordFix>{
        TranscriptWordFix{0, 1, "v", TranscriptWordFixKind::reviewEdit, 1, std::nullopt}};
    t.segments.push_back(edited);
    // Three words lie on the 0 dB frames and two on the trusted ones, which gives the differences
    // seen when the run, and with it the dropped span, is left out.
    t.segments.push_back(segment("d", "mic", {over(10, 13), over(10, 13), over(40, 50), over(40, 50), over(10, 13)}));
    t.segments.push_back(segment("x", std::nullopt, {over(10, 13)}));
    return t;
}

TEST(EchoLabelStatsCompare, JudgesEveryUsableMicrophoneWordUnderBothMasks) {
    OneTurnARow rows;
    // The dropped span runs past both ends of the five words of "d" and still drops just those
    // five; a span in a segment the transcript does not have changes nothing.
    const auto dropped = run({turn("T1", "mic", "S1", {{"m", 0, 1}}), turn("T2", "mic", "S1", {{"m", 1, 2}})},
                             {DroppedWords{{WordSpan{"d", -2, 100}, WordSpan{"nowhere", 0, 3}}, "echo"}});
    const auto stats = EchoLabelStats::compare(callTranscript(), callMask(), dropped, {}, rows.function());
    EchoLabelStats expected;
    // m: 4, u: 3, e: 2, d: 5; neither the system nor the untracked segment.
    expected.microphoneWords = 14;
    // m's first three words and e's second.
    expected.judgedWords = 4;
    // Before: the first two words of "m" and the second of "e". The first word of "m" lies on the
    // 0 dB frames only, so it turns into echo and two are left.
    expected.localBefore = 3;
    expected.localAfter = 2;
    expected.localToEcho = 1;
    // Elsewhere, because no echo frame is near: the word ends at centre 13, 0.24 s, and half a
    // second more reaches 0.74 s, while the echo starts at frame 70, 1.152 s.
    expected.localToEchoElsewhere = 1;
    // All three frames of the word are local at 0 dB, so its median level is 0 and its local share
    // is 1, the top bucket of both kinds.
    expected.localToEchoLevels.atLeast0 = 1;
    expected.localToEchoElsewhereLevels.atLeast0 = 1;
    expected.localToEchoShares.atLeast80 = 1;
    expected.localToEchoElsewhereShares.atLeast80 = 1;
    // T1's only word is echo once the 0 dB frames are no longer trusted.
    expected.microphoneRowsBefore = 2;
    expected.microphoneRowsAfter = 1;
    // A zero and an absent counter are not equal: with a run the row counters are set even when
    // they count nothing.
    expected.unknownRowsBefore = 0;
    expected.unknownRowsAfter = 0;
    expected.rowsChanged = 1;
    EXPECT_EQ(stats, expected);
    EXPECT_EQ(rows.calls, 2);

    // Without the run the dropped words count again, and no row is asked for.
    OneTurnARow none;
    const auto withoutRun = EchoLabelStats::compare(callTranscript(), callMask(), std::nullopt, {}, none.function());
    EXPECT_EQ(none.calls, 0);
    EXPECT_EQ(withoutRun.microphoneWords, 14);
    // The 4 words from before and the 5 of "d". Of those 5, three lie on the 0 dB frames, which
    // makes 1 + 3 = 4 words that go from local to echo.
    EXPECT_EQ(withoutRun.judgedWords, 9);
    EXPECT_EQ(withoutRun.localToEcho, 4);
    // An optional tests true when it holds a value, even 0, so this fails if a single row counter
    // was set.
    EXPECT_FALSE(withoutRun.microphoneRowsBefore || withoutRun.microphoneRowsAfter || withoutRun.unknownRowsBefore
                 || withoutRun.unknownRowsAfter || withoutRun.rowsChanged);
}

// Rows are still asked for under both readings, and the counters come out as 0, not absent,
// although there is no word to judge.
TEST(EchoLabelStatsCompare, AMeetingWithoutMicrophoneWordsStillCountsRows) {
    Transcript t;
    t.id = "tr";
    t.segments.push_back(segment("s", "system", {over(40, 50)}));
    OneTurnARow rows;
    const auto stats =
        EchoLabelStats::compare(t, callMask(), run({turn("T9", "system", "S2", {{"s", 0, 1}})}), {}, rows.function());
    EXPECT_EQ(rows.calls, 2);
    EXPECT_EQ(stats.microphoneWords, 0);
    EXPECT_EQ(stats.judgedWords, 0);
    EXPECT_EQ(stats.microphoneRowsBefore, 0);
    EXPECT_EQ(stats.microphoneRowsAfter, 0);
    EXPECT_EQ(stats.rowsChanged, 0);
}

TEST(EchoLabelStatsCompare, ARowLedByASystemTurnCountsAsAMicrophoneRow) {
    Transcript t;
    t.id = "tr";
    t.segments = {segment("m", "mic", {over(40, 50)}), segment("s", "system", {over(100, 110)})};
    const auto both = run({turn("T1", "mic", std::nullopt, {{"m", 0, 1}}), turn("T2", "system", "S2", {{"s", 0, 1}})});
    // Puts the system turn at the head of the row and adds an empty row, which must not be counted
    // as a microphone row.
    const auto systemFirst = [](const std::vector<ProjectedTurn>& turns) {
        std::vector<ProjectedTurn> row;
        for (const auto& t : turns) {
            if (t.track == "system") row.insert(row.begin(), t);
            else row.push_back(t);
        }
        return Rows{row, {}};
    };
    const auto joined = EchoLabelStats::compare(t, callMask(), both, {}, systemFirst);
    EXPECT_EQ(joined.microphoneRowsBefore, 1);
    EXPECT_EQ(joined.unknownRowsBefore, 0);  // the system turn's speaker leads the row
    OneTurnARow apart;
    const auto separate = EchoLabelStats::compare(t, callMask(), both, {}, apart.function());
    EXPECT_EQ(separate.microphoneRowsBefore, 1);
    // T1 has no speaker. In a row of its own that row is unknown, while in the joined row above S2
    // came first and hid it.
    EXPECT_EQ(separate.unknownRowsBefore, 1);
}

// The surroundings reach half a second to each side, 0.5 to 1.5 s: frame 30 is at 0.512 s and
// frame 91 at 1.488 s, while frames 29 and 92, at 0.496 and 1.504 s, fall outside.
TEST(EchoLabelStatsCompare, SurroundingsInEchoWhenEchoFramesDominate) {
    // A zero-length word at 1.0 s: its own frame is 61 (silence at −20 dB,
    // so local under both masks); its surroundings are frames 30 … 91.
    const auto word = [](Frames frames) {
        frames.set(61, 61, S, -20);
        Transcript t;
        t.id = "tr";
        t.segments = {segment("m", "mic", {{1.0, 1.0}})};
        // Without a run no rows are asked for, so an empty rows function will do.
        return EchoLabelStats::compare(t, frames.mask(), std::nullopt, {}, {});
    };
    // Three echo frames to one local are enough and two to one are not. Silent frames have no say:
    // in the case just inside, two echo frames suffice although the word's own frame is silent.
    const struct {
        const char* name;
        Frames frames;
        bool inEcho;
    } cases[] = {
        {"3 echo and 1 local", Frames(200).set(30, 31, E).set(91, 91, E).set(50, 50, L, -20), true},
        {"2 echo and 1 local", Frames(200).set(30, 31, E).set(50, 50, L, -20), false},
        {"no echo frame and no local frame", Frames(200), false},
        {"echo just inside on both sides", Frames(200).set(30, 30, E).set(91, 91, E), true},
        {"echo just outside on both sides", Frames(200).set(29, 29, E).set(92, 92, E), false},
    };
    for (const auto& c : cases) {
        const auto stats = word(c.frames);
        EXPECT_EQ(stats.judgedWords, 1) << c.name;
        EXPECT_EQ(stats.localBefore, 1) << c.name;
        EXPECT_EQ(stats.localInEchoBefore, c.inEcho ? 1 : 0) << c.name;
        // The same as before, since the only local frames used here are at −20 dB and trusted
        // under both readings.
        EXPECT_EQ(stats.localInEchoAfter, c.inEcho ? 1 : 0) << c.name;
    }
}

// The share is local frames over local plus echo frames, so three local and one echo give 0.75. An
// even number of levels takes the mean of the middle two: −2 and −4 give −3. The result is absent,
// not zero, when no local frame is found or a time is not finite.
TEST(EchoLabelStatsLocalFrames, MedianLevelAndShareOfTheWordsOwnFrames) {
    using Frames_ = EchoLabelStats::LocalFrames;
    const struct {
        const char* name;
        Frames frames;
        double start, end;
        std::optional<Frames_> expected;
    } cases[] = {
        {"two local levels", Frames(50).set(10, 10, L, -2).set(11, 11, L, -4), centre(10), centre(12), Frames_{-3, 1}},
        {"three local levels and an echo frame",
         Frames(50).set(10, 10, L, -6).set(11, 11, L, 0).set(12, 12, L, -1).set(13, 13, E), centre(10), centre(14),
         Frames_{-1, 0.75}},
        {"silence does not count", Frames(50).set(10, 10, L, -2).set(11, 11, E), centre(10), centre(13), Frames_{-2, 0.5}},
        {"a zero-length word has its frame", Frames(70).set(61, 61, L, -5), 1.0, 1.0, Frames_{-5, 1}},
        {"no local frame", Frames(50).set(10, 12, E), centre(10), centre(13), std::nullopt},
        {"a start past the last centre", Frames(50).set(49, 49, L), centre(49) + 0.001, centre(49) + 1, std::nullopt},
        {"a start that is not a number", Frames(50).set(10, 12, L), std::nan(""), centre(13), std::nullopt},
        {"an infinite end", Frames(50).set(10, 12, L), centre(10), std::numeric_limits<double>::infinity(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EchoLabelStats::localFrames(c.frames.mask(), c.start, c.end), c.expected) << c.name;
    }
}

// A value on a bound goes to the bucket that starts there: −1 counts in −1..0 and −3 in −3..−1. A
// level that is not a number ends up in the lowest bucket, and one above 0 in the highest.
TEST(EchoLabelStatsBuckets, BoundsBelongToTheUpperBucket) {
    const struct {
        double level;
        LevelBuckets expected;
    } levels[] = {
        {0, {1, 0, 0, 0, 0}},     {-0.5, {0, 1, 0, 0, 0}},  {-1, {0, 1, 0, 0, 0}},
        {-3, {0, 0, 1, 0, 0}},    {-6, {0, 0, 0, 1, 0}},    {-6.5, {0, 0, 0, 0, 1}},
        {std::nan(""), {0, 0, 0, 0, 1}}, {12, {1, 0, 0, 0, 0}},
    };
    for (const auto& c : levels) {
        LevelBuckets buckets;
        buckets.add(c.level);
        EXPECT_EQ(buckets, c.expected) << c.level;
    }
    const struct {
        double share;
        ShareBuckets expected;
    } shares[] = {{0.3, {1, 0, 0}}, {0.5, {0, 1, 0}}, {0.79, {0, 1, 0}}, {0.8, {0, 0, 1}}, {1, {0, 0, 1}}};
    for (const auto& c : shares) {
        ShareBuckets buckets;
        buckets.add(c.share);
        EXPECT_EQ(buckets, c.expected) << c.share;
    }
}

TEST(EchoLabelStatsChangedRows, CountsRowsWithoutAnEqualCounterpart) {
    const auto row = [](std::vector<std::string> ids, std::optional<std::string> speaker = "S1") {
        Row made;
        made.speakerID = std::move(speaker);
        // The last character of an id gives its word, so ids must end in a digit: "t3" covers word
        // 3 alone. The loop has to run before the ids are moved away.
        for (const auto& id : ids) made.spans.push_back(WordSpan{"m", id.back() - '0', id.back() - '0' + 1});
        made.turnIDs = std::move(ids);
        return made;
    };
    // A pair of rows that differ counts once, and so does a row left without a partner. Joining t1
    // and t2 gives 2: the joined row pairs with t1 and differs, and t2 has no partner. In the last
    // case the joined row takes t1, which leaves t2 free for its equal, so only 1 changed.
    const struct {
        const char* name;
        std::vector<Row> before;
        std::vector<Row> after;
        std::int64_t changed;
    } cases[] = {
        {"equal lists", {row({"t1"}), row({"t2"})}, {row({"t1"}), row({"t2"})}, 0},
        {"nothing before", {}, {row({"t1"}), row({"t2"})}, 2},
        {"nothing after", {row({"t1"}), row({"t2"}), row({"t3"})}, {}, 3},
        {"two rows joined", {row({"t1"}), row({"t2"})}, {row({"t1", "t2"})}, 2},
        {"one row split", {row({"t1", "t2"})}, {row({"t1"}), row({"t2"})}, 2},
        {"a turn added to the second row", {row({"t1", "t2"}), row({"t3"})}, {row({"t1", "t2"}), row({"t3", "t4"})}, 1},
        {"another speaker", {row({"t1"})}, {row({"t1"}, "S2")}, 1},
        {"a speaker lost", {row({"t1"})}, {row({"t1"}, std::nullopt)}, 1},
        {"rows in another order", {row({"t1"}), row({"t2"})}, {row({"t2"}), row({"t1"})}, 0},
        {"a row spanning two takes the earlier", {row({"t1"}), row({"t2"})}, {row({"t1", "t2"}), row({"t2"})}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EchoLabelStats::changedRows(c.before, c.after), c.changed) << c.name;
    }
}

// Sets all five row counters, as a record made with a run has them; a default record has none of
// them.
EchoLabelStats withRows(std::int64_t changed) {
    EchoLabelStats stats;
    stats.microphoneWords = 3;
    stats.microphoneRowsBefore = 1;
    stats.microphoneRowsAfter = 1;
    stats.unknownRowsBefore = 0;
    stats.unknownRowsAfter = 0;
    stats.rowsChanged = changed;
    return stats;
}

// A total drops the row counters as soon as one record lacks them, since the sum would cover only
// some of the meetings; the word counts are still added up. Adding one record to another is more
// lenient: a missing counter leaves the other side's value as it is, whichever side lacks it.
TEST(EchoLabelStatsTotals, RowCountersOnlyWhenEveryRecordHasThem) {
    EXPECT_EQ(EchoLabelStats::total({}), EchoLabelStats());
    const auto sum = EchoLabelStats::total({withRows(2), withRows(3)});
    EXPECT_EQ(sum.rowsChanged, 5);
    EXPECT_EQ(sum.microphoneRowsBefore, 2);
    EXPECT_EQ(sum.microphoneWords, 6);
    const auto partial = EchoLabelStats::total({withRows(2), EchoLabelStats()});
    EXPECT_EQ(partial.microphoneWords, 3);
    EXPECT_FALSE(partial.microphoneRowsBefore || partial.microphoneRowsAfter || partial.unknownRowsBefore
                 || partial.unknownRowsAfter || partial.rowsChanged);

    EchoLabelStats absent;
    absent.add(withRows(4));
    EXPECT_EQ(absent.rowsChanged, 4);
    EchoLabelStats four = withRows(4);
    four.add(EchoLabelStats());
    EXPECT_EQ(four.rowsChanged, 4);
    EXPECT_EQ(four.microphoneRowsBefore, 1);
}

TEST(EchoLabelStatsText, LineAndJSON) {
    EXPECT_EQ(EchoLabelStats::total({}).line(),
              "mic words 0, judged 0; user's 0 -> 0 (local->echo 0 [in echo 0, elsewhere 0], echo->local 0); in echo "
              "0 -> 0");
    // An absent row counter is left out of the JSON: 14 keys without them, and 19 once all five
    // are set.
    EXPECT_EQ(nlohmann::json::parse(AurenJSON::encode(EchoLabelStats(), false)).size(), 14u);

    EchoLabelStats stats = withRows(2);
    // Large enough to show that numbers are printed without separators between thousands.
    stats.judgedWords = 1234567;
    // The level and share parts appear in this line but not in the all-zero one above.
    stats.localToEcho = 1;
    stats.localToEchoLevels.from3To1 = 1;
    stats.localToEchoShares.from50To80 = 1;
    stats.localToEchoElsewhereLevels.below6 = 2;
    EXPECT_EQ(stats.line(),
              "mic words 3, judged 1234567; user's 0 -> 0 (local->echo 1 [in echo 0, elsewhere 0], echo->local 0); in "
              "echo 0 -> 0; mic rows 1 -> 1, unknown 0 -> 0; rows changed 2; levels "
              "\u2265" "0:0 \u2212" "1..0:0 \u2212" "3..\u2212" "1:1 \u2212" "6..\u2212" "3:0 <\u2212" "6:0 (elsewhere "
              "\u2265" "0:0 \u2212" "1..0:0 \u2212" "3..\u2212" "1:0 \u2212" "6..\u2212" "3:0 <\u2212" "6:2); shares "
              "30-50%:0 50-80%:1 \u2265" "80%:0 (elsewhere 30-50%:0 50-80%:0 \u2265" "80%:0)");
    const auto json = nlohmann::json::parse(AurenJSON::encode(stats, false));
    EXPECT_EQ(json.size(), 19u);
    EXPECT_EQ(json["rowsChanged"], 2);
    EXPECT_EQ(json["localToEchoLevels"],
              nlohmann::json({{"atLeast0", 0}, {"from1To0", 0}, {"from3To1", 1}, {"from6To3", 0}, {"below6", 0}}));
    EXPECT_EQ(json["localToEchoShares"], nlohmann::json({{"from30To50", 0}, {"from50To80", 1}, {"atLeast80", 0}}));

    // Each row part depends on its own counters: with just rowsChanged set, the line leaves out
    // the microphone rows and still tells how many rows changed.
    EchoLabelStats noRun;
    noRun.localToEcho = 2;
    noRun.rowsChanged = 1;
    const std::string line = noRun.line();
    EXPECT_EQ(line.find("; mic rows"), std::string::npos);
    EXPECT_NE(line.find("; rows changed 1; levels "), std::string::npos);
}

}  // namespace EchoLabelStatsTests
}  // namespace auren
