/*
 * Checks how the words of a fixed transcript are traced back to the words they came from.
 * `origins` places each word on a line counted in base words, with the fixes deciding how wide a
 * word is. `owners` and `ownerCoverage` then match two segments, by measured time or, under a
 * common base, by those places. `checkFixCounts` holds a fixed revision against its base, which is
 * handed in or read from the session, and a WordMapping can supply the base's words. Where no
 * refusal is expected, thrownMessage gives "no error".
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Model/SessionModel/WordMapping.hpp"
#include "AurenMeeting/Model/SessionModel/WordProvenance.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace WordProvenanceTests {

using Kind = TranscriptWordFixKind;
using Owners = std::vector<std::int64_t>;
using Coverage = std::vector<std::vector<std::int64_t>>;
using testsupport::thrownMessage;

const std::string invalid = "The fixed transcript's word provenance is invalid.";
const std::string unknownKind = "The fixed transcript has unknown word-fix provenance.";
const std::string unmappable = "The fixed transcript's words cannot be mapped to the speaker labels.";
const std::string addedWords = "The fixed transcript added words to an empty segment.";
const std::string countsDiffer =
    "The transcript's word fixes do not match the transcript they were fixed from, so speaker labels cannot be kept.";

TranscriptWordFix fix(std::int64_t first, std::int64_t end, std::string heard, Kind kind,
                      std::optional<std::int64_t> heardWords = std::nullopt) {
    return TranscriptWordFix{first, end, std::move(heard), kind, heardWords, std::nullopt};
}

// A segment of `text` without timed words (its words are estimated), with fixes.
TranscriptSegment untimed(const std::string& text, std::vector<TranscriptWordFix> fixes = {}) {
    TranscriptSegment made = testsupport::segment("S", 0, 10, text);
    if (!fixes.empty()) made.fixes = std::move(fixes);
    return made;
}

// A segment whose words are measured at the given [start, end) times.
TranscriptSegment timed(const std::vector<std::pair<double, double>>& times) {
    TranscriptSegment made = testsupport::segment("S", 0, 10, "");
    for (const auto& [start, end] : times) {
        if (!made.text.empty()) made.text += " ";
        // Words are named by position, so two segments of equal length read the same and differ in
        // their times only.
        const std::string word = "w" + std::to_string(made.words.size());
        made.words.push_back(TimedWord{word, start, end, static_cast<std::int64_t>(made.text.size()),
                                       static_cast<std::int64_t>(word.size()), std::nullopt});
        made.text += word;
    }
    return made;
}

// The pairs are later compared exactly, which works because the expected places, such as 2.5, have
// exact double values.
std::vector<std::pair<double, double>> originPairs(const WordProvenance::Origins& origins) {
    std::vector<std::pair<double, double>> pairs;
    for (const auto& origin : origins.origins) pairs.emplace_back(origin.start, origin.end);
    return pairs;
}

// An unfixed word is one unit wide, and a fix spreads its heard count evenly over its words. In "a
// X Y d" with three words heard for X and Y, each is 3 / 2 = 1.5 wide: X is 1..2.5, Y 2.5..4 and
// "d" 4..5, so the base has 5 words. Without a recorded count, the words of the heard text are
// counted; a reviewRevert ignores both and gives each word one unit.
TEST(WordProvenanceOrigins, PlaceEachWordOnTheBaseLine) {
    const struct {
        const char* name;
        TranscriptSegment segment;
        std::vector<std::pair<double, double>> origins;
        std::int64_t baseWords;
    } cases[] = {
        {"no fixes", untimed("a b c"), {{0, 1}, {1, 2}, {2, 3}}, 3},
        {"two words over three heard", untimed("a X Y d", {fix(1, 3, "b c e", Kind::correction, 3)}),
         {{0, 1}, {1, 2.5}, {2.5, 4}, {4, 5}}, 5},
        {"the heard count from the heard text", untimed("a X Y d", {fix(1, 3, "b  c\te", Kind::term)}),
         {{0, 1}, {1, 2.5}, {2.5, 4}, {4, 5}}, 5},
        {"a revert is one for one whatever was heard", untimed("a b c d", {fix(1, 4, "one", Kind::reviewRevert, 1)}),
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 4},
        {"fixes taken in word order", untimed("A b C", {fix(2, 3, "x y", Kind::reviewEdit), fix(0, 1, "p q r", Kind::liveCorrection)}),
         {{0, 3}, {3, 4}, {4, 6}}, 6},
        {"a heard count up to the heard text's UTF-16 length", untimed("X", {fix(0, 1, "\xF0\x9F\x98\x80", Kind::correction, 2)}),
         {{0, 2}}, 2},
        {"no words", untimed(""), {}, 0},
    };
    for (const auto& c : cases) {
        const auto origins = WordProvenance::origins(c.segment);
        EXPECT_EQ(originPairs(origins), c.origins) << c.name;
        EXPECT_EQ(origins.baseWords, c.baseWords) << c.name;
    }
}

// The text has three words, so a valid fix lies within 0..3, is not empty and shares no word with
// another: [0, 2) and [1, 3) both claim word 1. The heard count must be at least one, and a heard
// text of one space yields none. An unknown kind has a message of its own.
TEST(WordProvenanceOrigins, RefuseFixesThatCannotBePlaced) {
    const struct {
        const char* name;
        std::vector<TranscriptWordFix> fixes;
        std::string message;
    } cases[] = {
        {"overlapping fixes", {fix(0, 2, "a", Kind::term), fix(1, 3, "b", Kind::term)}, invalid},
        {"a fix over no word", {fix(1, 1, "a", Kind::term)}, invalid},
        {"a fix past the last word", {fix(2, 4, "a", Kind::term)}, invalid},
        {"a negative first word", {fix(-1, 1, "a", Kind::term)}, invalid},
        // U+00E9 twice: four UTF-8 bytes, two UTF-16 units.
        {"a heard count above the heard units", {fix(0, 1, "\xC3\xA9\xC3\xA9", Kind::correction, 3)}, invalid},
        {"a heard count of zero", {fix(0, 1, "a", Kind::reviewEdit, 0)}, invalid},
        {"nothing heard", {fix(0, 1, " ", Kind::liveCorrection)}, invalid},
        {"an unknown kind", {fix(0, 1, "a", Kind{"guess"})}, unknownKind},
    };
    for (const auto& c : cases) {
        const auto segment = untimed("a b c", c.fixes);
        EXPECT_EQ(thrownMessage([&] { WordProvenance::origins(segment); }), c.message) << c.name;
    }
}

// `owners` picks one old word per new word, while `ownerCoverage` lists each one it overlaps. For
// 0.5..2.5 the overlap is 0.5 with 0..1 and 1.5 with 1..4, so word 1 owns it and both cover it.
// Without overlap the nearest midpoint decides: 3.7 is 3.2 from 0.5 and 1.8 from 5.5, giving word
// 1. Ties go to the lower index.
TEST(WordProvenanceOwners, ByTimeEveryNewWordGetsTheOldWordItSharesMostWith) {
    const struct {
        const char* name;
        TranscriptSegment old;
        TranscriptSegment fresh;
        Owners owners;
        Coverage coverage;
    } cases[] = {
        {"the larger overlap wins over the nearer midpoint", timed({{0, 1}, {1, 4}}), timed({{0.5, 2.5}}), {1}, {{0, 1}}},
        {"a word overlapping none: the nearest midpoint", timed({{0, 1}, {5, 6}}), timed({{3.6, 3.8}}), {1}, {{1}}},
        {"a word overlapping none, equally near: the lower index", timed({{0, 1}, {5, 6}}), timed({{3, 3}}), {0}, {{0}}},
        {"equal overlap and distance: the lower index", timed({{0, 2}, {2, 4}}), timed({{1, 3}}), {0}, {{0, 1}}},
        {"one old word owns everything", timed({{0, 1}}), timed({{7, 8}, {0.2, 0.4}}), {0, 0}, {{0}, {0}}},
        {"a new segment without words", timed({{0, 1}}), timed({}), {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WordProvenance::owners(c.old, c.fresh, false), c.owners) << c.name;
        EXPECT_EQ(WordProvenance::ownerCoverage(c.old, c.fresh, false), c.coverage) << c.name;
    }
}

TEST(WordProvenanceOwners, ByBasePlaceOnlyUnderACommonBase) {
    const auto base = untimed("a b c d");
    const auto fixed = untimed("a X d", {fix(1, 2, "b c", Kind::correction, 2)});
    // "X" stands at 1..3 on the base line and shares one unit each with "b" and "c"; the tie gives
    // it to word 1, while its coverage holds both. "d" stands at 3..4 on either side, so new word
    // 2 belongs to old word 3.
    EXPECT_EQ(WordProvenance::owners(base, fixed, true), (Owners{0, 1, 3}));
    EXPECT_EQ(WordProvenance::ownerCoverage(base, fixed, true), (Coverage{{0}, {1, 2}, {3}}));
    // Back the other way: both heard words come from the fixed word.
    EXPECT_EQ(WordProvenance::ownerCoverage(fixed, base, true), (Coverage{{0}, {1}, {1}, {2}}));

    // Without a common base both sides need measured times; one measured side is not enough. With
    // one, the base lines must be equally long: "a X d" with one word heard for "X" comes to 3
    // against the 4 of "a b c d" and is refused.
    const struct {
        const char* name;
        TranscriptSegment old;
        TranscriptSegment fresh;
        bool commonBase;
        std::string message;
    } cases[] = {
        {"estimated words without a common base", base, fixed, false, unmappable},
        {"measured words on one side only", timed({{0, 1}, {1, 2}, {2, 3}, {3, 4}}), fixed, false, unmappable},
        {"base lines of different lengths", base, untimed("a X d", {fix(1, 2, "b", Kind::correction, 1)}), true, unmappable},
        {"words into an empty segment", untimed(""), fixed, true, addedWords},
        {"words into an empty segment, by time", timed({}), timed({{0, 1}}), false, addedWords},
        {"invalid provenance on the new side", base, untimed("a X d", {fix(1, 4, "b", Kind::correction)}), true, invalid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownMessage([&] { WordProvenance::owners(c.old, c.fresh, c.commonBase); }), c.message) << c.name;
        EXPECT_EQ(thrownMessage([&] { WordProvenance::ownerCoverage(c.old, c.fresh, c.commonBase); }), c.message)
            << c.name;
    }
}

// An empty new segment is answered before the sides are compared. Estimated words without a common
// base, and an old segment without words, would both be refused if the new segment had words, yet
// here they give empty results.
TEST(WordProvenanceOwners, ANewSegmentWithoutWordsHasNoOwnersInEveryMode) {
    const struct {
        const char* name;
        TranscriptSegment old;
        bool commonBase;
    } cases[] = {
        {"by time", timed({{0, 1}}), false},
        {"estimated without a common base", untimed("a b"), false},
        {"from an empty segment", untimed(""), false},
        {"under a common base", untimed("a b"), true},
    };
    for (const auto& c : cases) {
        for (const auto& fresh : {untimed(""), timed({})}) {
            EXPECT_TRUE(WordProvenance::owners(c.old, fresh, c.commonBase).empty()) << c.name;
            EXPECT_TRUE(WordProvenance::ownerCoverage(c.old, fresh, c.commonBase).empty()) << c.name;
        }
    }
}

// A fixed revision "F" of base revision "B": segment "S" reads "a X d" where
// "b c" was heard, recorded as `heardWords` heard words; segment "T" is
// unchanged.
Transcript fixedRevision(std::int64_t heardWords, Kind kind = Kind::correction) {
    Transcript t;
    t.id = "F";
    t.fixedFrom = "B";
    // With `heardWords` 2 the segment stands for 1 + 2 + 1 = 4 base words, as many as "a b c d"
    // has. With 3 it stands for 5. "b c" is three UTF-16 units long, so a count of 3 is still a
    // valid fix and only the comparison with the base can refuse it.
    TranscriptSegment s = untimed("a X d", {fix(1, 2, "b c", kind, heardWords)});
    TranscriptSegment other = testsupport::segment("T", 10, 20, "e f");
    t.segments = {s, other};
    return t;
}

// The id matters: `fixedFrom` names "B", so the same words under another id do not count as the
// base.
Transcript baseRevision(std::string id = "B") {
    Transcript t;
    t.id = std::move(id);
    t.segments = {untimed("a b c d"), testsupport::segment("T", 10, 20, "e f")};
    return t;
}

TEST(WordProvenanceCheckFixCounts, RefusesOnlyCountsTheBaseContradicts) {
    testsupport::LiveSessionFixture fixture;
    const auto session = fixture.session();
    Transcript repeated = baseRevision();
    repeated.segments.push_back(repeated.segments.back());
    Transcript withoutSegment = baseRevision();
    withoutSegment.segments.erase(withoutSegment.segments.begin());
    Transcript unfixed = fixedRevision(3);
    unfixed.fixedFrom.reset();
    Transcript edited = fixedRevision(3, Kind::reviewEdit);
    // The heard text now has three words, which would again make 5 against 4. The case still
    // passes because only a recorded count is held against the base.
    Transcript uncounted = fixedRevision(3);
    uncounted.segments[0].fixes->front().heardWords.reset();
    uncounted.segments[0].fixes->front().heard = "b c e";

    // Apart from the first case, each transcript that passes has a count or heard text that would
    // not fit. It passes because the check cannot or need not compare: no `fixedFrom`, no
    // correction or term, no recorded count, or no usable base segment.
    const struct {
        const char* name;
        Transcript transcript;
        std::optional<Transcript> base;  // handed over as `unfixed`; the session holds no revision
        std::string result;
    } cases[] = {
        {"counts that fit", fixedRevision(2), baseRevision(), "no error"},
        {"counts that no longer fit", fixedRevision(3), baseRevision(), countsDiffer},
        {"fixed from no revision", unfixed, baseRevision(), "no error"},
        {"no correction or term", edited, baseRevision(), "no error"},
        {"a correction without a recorded count", uncounted, baseRevision(), "no error"},
        {"a base that cannot be read", fixedRevision(3), std::nullopt, "no error"},
        {"another revision than the base given", fixedRevision(3), baseRevision("Other"), "no error"},
        {"a base repeating a segment id", fixedRevision(3), repeated, "no error"},
        {"a segment the base does not have", fixedRevision(3), withoutSegment, "no error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownMessage([&] { WordProvenance::checkFixCounts(c.transcript, session, c.base, testsupport::testEnv()); }), c.result)
            << c.name;
    }
}

TEST(WordProvenanceCheckFixCounts, ReadsTheBaseFromTheSessionWhenNotGivenIt) {
    testsupport::LiveSessionFixture fixture;
    fixture.archive()->saveTranscript(baseRevision(), false);
    EXPECT_EQ(thrownMessage([&] { WordProvenance::checkFixCounts(fixedRevision(3), fixture.session(), std::nullopt, testsupport::testEnv()); }),
              countsDiffer);
    // A base with the wrong id is set aside and "B" is read from the session. In the test above
    // the same "Other" gives no error, because there the session holds no revision to fall back
    // on.
    EXPECT_EQ(thrownMessage([&] {
                  WordProvenance::checkFixCounts(fixedRevision(3), fixture.session(), baseRevision("Other"), testsupport::testEnv());
              }),
              countsDiffer);
    EXPECT_EQ(thrownMessage([&] { WordProvenance::checkFixCounts(fixedRevision(2), fixture.session(), std::nullopt, testsupport::testEnv()); }),
              "no error");
}

// Segment "S" of words measured at `times`, reading `words`.
TranscriptSegment timedWords(const std::vector<std::string>& words,
                             const std::vector<std::pair<double, double>>& times) {
    TranscriptSegment made = testsupport::segment("S", 0, 10, "");
    // `times` is indexed without a bounds check, so it needs at least as many entries as `words`.
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (!made.text.empty()) made.text += " ";
        made.words.push_back(TimedWord{words[k], times[k].first, times[k].second,
                                       static_cast<std::int64_t>(made.text.size()),
                                       static_cast<std::int64_t>(words[k].size()), std::nullopt});
        made.text += words[k];
    }
    return made;
}

TEST(WordProvenanceCheckFixCounts, TheWordsOfAMappingGiveTheSameVerdict) {
    testsupport::LiveSessionFixture fixture;
    const auto session = fixture.session();
    // Base "B" reads "a b c d" in "S"; "F" reads "a X d", "X" (1–3 s) fixed
    // from `heard` heard as `heardWords` words. "T" is left alone.
    Transcript base;
    base.id = "B";
    base.segments = {timedWords({"a", "b", "c", "d"}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}),
                     testsupport::segment("T", 10, 20, "e f")};
    const auto fixed = [&](std::string heard, std::int64_t heardWords) {
        Transcript t;
        t.id = "F";
        t.fixedFrom = "B";
        t.segments = {timedWords({"a", "X", "d"}, {{0, 1}, {1, 3}, {3, 4}}), base.segments[1]};
        // "X" lasts 1..3 s, the time of "b" and "c" together. The heard text is compared as well
        // as the count: "b z" with 2 gives a fitting 1 + 2 + 1 = 4, but the base reads "c" where
        // "z" is claimed, so it is refused.
        t.segments[0].fixes = std::vector<TranscriptWordFix>{fix(1, 2, std::move(heard), Kind::correction, heardWords)};
        return t;
    };
    const struct {
        const char* name;
        Transcript transcript;
        std::string result;
    } cases[] = {
        {"counts that fit", fixed("b c", 2), "no error"},
        {"counts that no longer fit", fixed("b c", 3), countsDiffer},
        {"heard words the base does not hold", fixed("b z", 2), countsDiffer},
    };
    const std::optional<Transcript> unfixed = base;
    for (const auto& c : cases) {
        // The verdict without a mapping is settled first and ends the test if wrong, since the
        // calls below are meant to repeat it.
        ASSERT_EQ(thrownMessage([&] { WordProvenance::checkFixCounts(c.transcript, session, unfixed, testsupport::testEnv()); }), c.result)
            << c.name;
        // The mapping's old words stand in for the base's when the base is
        // the revision it maps from, or a copy of it.
        const WordMapping fromBase(*unfixed, c.transcript);
        EXPECT_EQ(thrownMessage([&] {
                      WordProvenance::checkFixCounts(c.transcript, session, unfixed, *unfixed, fromBase, testsupport::testEnv());
                  }),
                  c.result)
            << c.name;
        const WordMapping fromCopy(base, c.transcript);
        EXPECT_EQ(thrownMessage([&] {
                      WordProvenance::checkFixCounts(c.transcript, session, unfixed, base, fromCopy, testsupport::testEnv());
                  }),
                  c.result)
            << c.name;
        // A mapping from a revision whose "S" has other words than the base's
        // leaves the base's own words to be read.
        Transcript other = base;
        other.id = "A";
        // Five words make a misuse of this mapping visible. A count of 3 gives 1 + 3 + 1 = 5,
        // which would fit these words and wrongly pass, while the correct count of 2 gives 4 and
        // would be refused. The verdicts stay right only if the base's own four words are read.
        other.segments[0] = timedWords({"a", "b", "c", "d", "e"}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
        const WordMapping fromOther(other, c.transcript);
        EXPECT_EQ(thrownMessage([&] {
                      WordProvenance::checkFixCounts(c.transcript, session, unfixed, other, fromOther, testsupport::testEnv());
                  }),
                  c.result)
            << c.name;
    }
}

}  // namespace WordProvenanceTests
}  // namespace auren
