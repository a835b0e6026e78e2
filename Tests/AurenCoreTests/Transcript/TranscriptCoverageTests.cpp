/*
 * Exercises the joining of live segments with replayed ones at a cut time. `coverageEnd` finds how
 * far the live text can be relied on, `prefix` keeps the live side of a segment, `suffix` the
 * replayed side, and `merge` cuts both lists at one time and sorts the result. Words are divided
 * by their start, so one that starts exactly at the cut belongs to the replayed side. Many cases
 * start from the same three-word segment and bend one value of it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Transcript/TranscriptCoverage.hpp"

namespace auren {
namespace TranscriptCoverageTests {

// The length is the byte count, which equals the UTF-16 length for ASCII text alone; for anything
// else, or for a length that is wrong on purpose, use `placed`.
TimedWord word(std::string text, double start, double end, std::int64_t offset) {
    TimedWord w;
    w.text = text;
    w.start = start;
    w.end = end;
    w.utf16Offset = offset;
    w.utf16Length = static_cast<std::int64_t>(text.size());
    return w;
}

// One second for each word, from 10 to 13, at offsets 0, 6 and 12 of an 18-unit text. Cut times in
// the tests are read against these starts: a cut at 12 leaves "hello world" live and "across"
// replayed.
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

// The result is the smaller of the latest finite end and the time from which live fell behind. The
// ends here are 12, 30.5 and infinity: behind at 20 gives 20, behind at 40 gives 30.5.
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
    // A negative behind time is raised to 0 and not taken as missing, which would have given 30.5.
    EXPECT_EQ(TranscriptCoverage::coverageEnd(live, -3.0), 0.0);
}

TEST(TranscriptCoverage, CutsKeepEachWordOnOneSide) {
    const auto live = TranscriptCoverage::prefix(threeWords(), 12.0);
    ASSERT_TRUE(live.has_value());
    EXPECT_EQ(live->text, "hello world");
    EXPECT_EQ(live->id, "LIVE");
    EXPECT_EQ(live->end, 12.0);
    EXPECT_EQ(live->words.size(), 2u);

    // "world" and "across" stood at 6 and 12; with "hello " gone both move back by 6, so the
    // offsets fit the shorter text.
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
    // Offset 40 is outside the 18-unit text, so the text cannot be sliced by offsets. Joining the
    // words with spaces puts "world" at 5 + 1 = 6 again.
    broken.words[1].utf16Offset = 40;  // offsets past the text: the words are joined again
    const auto rebuilt = TranscriptCoverage::prefix(broken, 12.0);
    EXPECT_EQ(rebuilt->text, "hello world");
    EXPECT_EQ(rebuilt->words[1].utf16Offset, 6);
}

TEST(TranscriptCoverage, MergeSortsByStartThenTrackLiveFirst) {
    auto system = threeWords("system");
    system.id = "SYSTEM";
    auto mic = threeWords("mic");
    // The live words all start at 10 or later, so a cut at 5 leaves nothing of the live segment.
    // The replayed one lies wholly behind the cut and is passed on uncut, hence its old id.
    const auto merged = TranscriptCoverage::merge({system}, {mic}, 5.0);
    ASSERT_EQ(merged.size(), 1u);  // the live words start after T, the replayed ones keep their segment
    EXPECT_EQ(merged[0].id, "LIVE");

    // Both segments start at 10, so the track names decide, and "mic" comes first although
    // "system" was given first.
    const auto both = TranscriptCoverage::merge({system, mic}, {}, 20.0);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].track, "mic");
    EXPECT_EQ(both[1].track, "system");

    // Without words there is nothing to divide, so the whole segment goes to one side by its
    // midpoint: (4 + 6) / 2 = 5.
    TranscriptSegment wordless;
    wordless.start = 4;
    wordless.end = 6;  // midpoint exactly at T: replayed side only
    EXPECT_TRUE(TranscriptCoverage::merge({wordless}, {}, 5.0).empty());
    EXPECT_EQ(TranscriptCoverage::merge({}, {wordless}, 5.0).size(), 1u);
}


// One cut of one segment: what it keeps of the text, the words' places and
// the narrowed time.
struct CutCase {
    const char* name;
    TranscriptSegment segment;
    double time;
    bool live;  // prefix (live side) or suffix (replayed side)
    std::string text;
    std::vector<std::pair<std::int64_t, std::int64_t>> places;  // offset, length of each kept word
    double start;
    double end;
};

// Takes the words as given and checks nothing, so a case may hold times outside the segment or
// offsets outside the text.
TranscriptSegment withWords(std::string text, double start, double end, std::vector<TimedWord> words) {
    TranscriptSegment s;
    s.id = "SEGMENT";
    s.start = start;
    s.end = end;
    s.text = std::move(text);
    s.words = std::move(words);
    s.track = "mic";
    return s;
}

// Replaces the byte count set by `word` with the given length, which need not match the text.
TimedWord placed(std::string text, double start, double end, std::int64_t offset, std::int64_t length) {
    auto w = word(std::move(text), start, end, offset);
    w.utf16Length = length;
    return w;
}

// Slicing the text by offsets is the normal path, and joining the words again is the fallback for
// offsets that cannot be used. The rows cover both, along with the narrowing of the segment's
// times, which stay inside the original start and end.
TEST(TranscriptCoverage, CutsKeepTheTextOfTheKeptWordsOrJoinThemAgain) {
    // "e" + combining acute: one character, two UTF-16 units.
    const std::string accented = "e\xCC\x81";
    // In the composed case "e" is unit 4 and the accent unit 5, so a word of length 1 ends at 5,
    // between the two; joined again, it gets length 2. The largest 64-bit offset plus length 1
    // would overflow, so that sum must not be computed unchecked. Where words cover their trailing
    // space, the places stay as given: the last ends at 12 although the trimmed text has 11 units.
    const std::vector<CutCase> cases{
        {"live cut of the first two of three words",
         threeWords(), 12.0, true, "hello world", {{0, 5}, {6, 5}}, 10, 12},
        {"a word that also covers the space after it: the space goes, the word stays",
         withWords("hello world across", 10, 13,
                   {placed("hello", 10, 11, 0, 6), placed("world", 11, 12, 6, 6), placed("across", 12, 13, 12, 6)}),
         12.0, true, "hello world", {{0, 6}, {6, 6}}, 10, 12},
        {"kept words ending inside a composed character are joined again",
         withWords("one " + accented + " three", 0, 3,
                   {placed("one", 0, 1, 0, 3), placed(accented, 1, 2, 4, 1), placed("three", 2, 3, 7, 5)}),
         2.0, true, "one " + accented, {{0, 3}, {4, 2}}, 0, 2},
        {"the live end is the kept words' end, but not past the segment's own",
         withWords("hello world across", 10, 11.5,
                   {word("hello", 10, 11, 0), word("world", 11, 12, 6), word("across", 12, 13, 12)}),
         12.0, true, "hello world", {{0, 5}, {6, 5}}, 10, 11.5},
        {"nor before its start",
         withWords("hello world across", 10, 13,
                   {word("hello", 8, 9, 0), word("world", 9, 9.5, 6), word("across", 12, 13, 12)}),
         12.0, true, "hello world", {{0, 5}, {6, 5}}, 10, 10},
        {"live offsets that end before the text begins are joined again",
         withWords("hello world", 10, 12, {placed("hello", 10, 11, -10, 2), word("world", 11, 12, 6)}),
         11.0, true, "hello", {{0, 5}}, 10, 11},
        {"live offsets whose end does not fit a number are joined again",
         withWords("hello world", 10, 12,
                   {placed("hello", 10, 11, std::numeric_limits<std::int64_t>::max(), 1), word("world", 11, 12, 6)}),
         11.0, true, "hello", {{0, 5}}, 10, 11},
        {"replay cut of the last two words",
         threeWords(), 11.0, false, "world across", {{0, 5}, {6, 6}}, 11, 13},
        {"the replayed start is the kept words' start, but not before the segment's own",
         withWords("hello world across", 11.5, 13,
                   {word("hello", 10, 11, 0), word("world", 11, 12, 6), word("across", 12, 13, 12)}),
         11.0, false, "world across", {{0, 5}, {6, 6}}, 11.5, 13},
        {"replayed offsets past the text are joined again",
         withWords("hello world", 10, 13,
                   {word("hello", 10, 11, 0), word("world", 11, 12, 40), word("across", 12, 13, 46)}),
         11.0, false, "world across", {{0, 5}, {6, 6}}, 11, 13},
        {"trailing white space of the replayed tail goes",
         withWords("hello world \n", 10, 12, {word("hello", 10, 11, 0), word("world", 11, 12, 6)}),
         11.0, false, "world", {{0, 5}}, 11, 12},
    };
    for (const auto& c : cases) {
        // Names the failing row in the output, as the checks below are shared by the whole table.
        SCOPED_TRACE(c.name);
        const auto cut = c.live ? TranscriptCoverage::prefix(c.segment, c.time)
                                : TranscriptCoverage::suffix(c.segment, c.time);
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(cut->text, c.text);
        // Gathered into one list so that a wrong number of words fails together with wrong places.
        std::vector<std::pair<std::int64_t, std::int64_t>> places;
        for (const auto& w : cut->words) places.emplace_back(w.utf16Offset, w.utf16Length);
        EXPECT_EQ(places, c.places);
        EXPECT_EQ(cut->start, c.start);
        EXPECT_EQ(cut->end, c.end);
        EXPECT_EQ(cut->track, c.segment.track);
        // The live cut keeps its id; the replayed cut always gets a new one.
        if (c.live) {
            EXPECT_EQ(cut->id, c.segment.id);
        } else {
            EXPECT_NE(cut->id, c.segment.id);
            EXPECT_TRUE(UUID::parse(cut->id).has_value());
        }
    }
}

TEST(TranscriptCoverage, MergeKeepsEveryWordOnceAndOrdersTies) {
    // A start that is not a number cannot be put on either side of the cut, so the segment is
    // dropped from the live list and the replayed list alike.
    TranscriptSegment notANumber;
    notANumber.id = "NAN";
    notANumber.start = std::nan("");
    notANumber.end = 3;
    EXPECT_TRUE(TranscriptCoverage::merge({notANumber}, {notANumber}, 1.0).empty());

    // Replayed words that all start before the cut were said live already.
    auto early = threeWords();
    early.id = "EARLY";
    auto late = threeWords();
    late.id = "LATE";
    // The words start at 10, 11 and 12, all before 20, so both segments vanish even though there
    // is no live text to take their place.
    const auto merged = TranscriptCoverage::merge({}, {early, late}, 20.0);
    EXPECT_TRUE(merged.empty());

    // The live halves and the replayed halves of the same segment: each word once.
    const auto joined = TranscriptCoverage::merge({threeWords()}, {threeWords()}, 11.0);
    // The cut at 11 gives "hello" to the live copy and the other two words to the replayed copy,
    // so the same three words on both sides do not show up twice.
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].text, "hello");
    EXPECT_EQ(joined[1].text, "world across");

    // Equal start and track: live before replayed, then the collected order.
    TranscriptSegment a, b, c, d;
    a.id = "A";
    b.id = "B";
    c.id = "C";
    d.id = "D";
    for (auto* s : {&a, &b, &c, &d}) {
        s->start = 5;
        s->end = 7;
        s->track = "mic";
    }
    c.end = d.end = 9;       // midpoints 6 (live side) and 7 (replayed side) of a cut at 6.5
    d.track = std::nullopt;  // no track sorts before any named one
    // The track is compared before the side: D is replayed, yet it goes ahead of the live A and B
    // because it has no track. Among the "mic" segments live wins, so C is last.
    const auto tied = TranscriptCoverage::merge({a, b}, {c, d}, 6.5);
    std::vector<std::string> ids;
    for (const auto& s : tied) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"D", "A", "B", "C"}));
}

// Ends that are not finite are skipped, and a behind time that is not a number counts as absent.
// The behind time can lower the result but not raise it, so without a usable end the answer is 0
// whatever that time is.
TEST(TranscriptCoverage, CoverageEndOverEndsAndBehindTimes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<double> ends;
        std::optional<double> behindFrom;
        double expected;
    };
    const std::vector<Case> cases{
        {"no live segments, no behind time", {}, std::nullopt, 0},
        {"no live segments, a later behind time", {}, 20.0, 0},
        {"no live segments, an infinite behind time", {}, inf, 0},
        {"no live segments, a negative behind time", {}, -4.0, 0},
        {"behind before the last end", {12.0, 30.5}, 20.0, 20.0},
        {"behind after the last end", {12.0, 30.5}, 40.0, 30.5},
        {"never behind", {12.0, 30.5}, std::nullopt, 30.5},
        {"infinite behind time", {12.0, 30.5}, inf, 30.5},
        {"behind time not a number", {12.0, 30.5}, nan, 30.5},
        {"negative behind time", {12.0, 30.5}, -1.0, 0},
        {"an infinite end is ignored", {12.0, inf}, std::nullopt, 12.0},
        {"an end that is not a number is ignored", {nan, 12.0}, std::nullopt, 12.0},
        {"only ends that are not finite", {nan, -inf}, 5.0, 0},
        {"negative ends only", {-3.0}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TranscriptSegment> live;
        for (const double end : c.ends) {
            auto segment = threeWords();
            // The words keep their times from 10 to 13, so the results show that the segment's end
            // is what counts: an end of -3 gives 0 despite the later words.
            segment.end = end;
            live.push_back(segment);
        }
        EXPECT_EQ(TranscriptCoverage::coverageEnd(live, c.behindFrom), c.expected);
    }
}

// The slack itself is still covered: 0.05 past the end is not enough, 0.06 is. An end that is not
// a number does not count as past.
TEST(TranscriptCoverage, AudioRunsPastCoverageOnlyBeyondTheSlack) {
    struct Case {
        double end;
        double coverage;
        bool past;
    };
    // Row two depends on how the sum is done: 30.05 is stored slightly high, so 30.05 - 30.0 comes
    // out a little above 0.05. Testing that difference against 0.05 would turn the row true.
    const std::vector<Case> cases{
        {30.0, 30.0, false}, {30.05, 30.0, false}, {30.06, 30.0, true}, {29.0, 30.0, false},
        {0.06, 0.0, true},   {0.05, 0.0, false},   {std::nan(""), 30.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.end << " after " << c.coverage);
        EXPECT_EQ(TranscriptCoverage::runsPastCoverage(c.end, c.coverage), c.past);
    }
}

// Even two equal cuts of equal segments get different ids, so cuts have to be compared by their
// content and not by id.
TEST(TranscriptCoverage, ReplayCutGetsAFreshUpperCaseID) {
    const auto first = TranscriptCoverage::suffix(threeWords(), 11.0);
    const auto second = TranscriptCoverage::suffix(threeWords(), 11.0);
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(first->id, second->id);
    for (const auto& id : {first->id, second->id}) {
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(UUID::parse(id).has_value());
        // UUID digits may be written in either case; finding none of a to f shows that the letters
        // are upper case.
        EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
    }
    EXPECT_GE(first->start, threeWords().start);
}

// Entries are given out of order with several ties at 5, so each level of the ordering decides at
// least one pair.
TEST(TranscriptCoverage, TimeOrderIsStartThenTrackThenPlace) {
    struct Entry {
        std::string id;
        double start;
        std::optional<std::string> track;
    };
    // M5 and M5b are equal in start and track, as are N5 and E5, so the sort has to be stable to
    // pass. The start that is not a number goes last; a plain less-than on it would be false both
    // ways and give the sort no consistent order.
    const std::vector<Entry> entries{
        {"S5", 5, "system"}, {"N5", 5, std::nullopt}, {"M5", 5, "mic"}, {"S2", 2, "system"},
        {"M5b", 5, "mic"},   {"NaN", std::nan(""), "mic"}, {"E5", 5, ""},
    };
    std::vector<TranscriptSegment> segments;
    for (const auto& e : entries) {
        TranscriptSegment s;
        s.id = e.id;
        s.start = e.start;
        s.end = 9;
        s.track = e.track;
        segments.push_back(s);
    }
    std::vector<std::string> ids;
    for (const auto& s : TranscriptCoverage::inTimeOrder(segments)) ids.push_back(s.id);
    // No track and the empty track are the same text: their given order stays.
    EXPECT_EQ(ids, (std::vector<std::string>{"S2", "N5", "E5", "M5", "M5b", "S5", "NaN"}));
}

}  // namespace TranscriptCoverageTests
}  // namespace auren
