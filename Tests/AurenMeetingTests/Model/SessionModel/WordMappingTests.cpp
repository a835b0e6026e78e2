/*
 * Exercises WordMapping by building small before and after transcripts, mapping one onto the
 * other, and comparing which old words own each new word. The builders make words that are either
 * measured (explicit times) or estimated (text alone), which together with the `fixedFrom` link
 * decides how changed words can be matched. One constructor works out the match itself; the other
 * takes a ReviewWordMove and checks that stated edit against both revisions. The later tests run
 * lookups on a finished mapping: spans, timing, time comparison, split points and the combined
 * `carry`. Refusals are compared by their exact message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Model/SessionModel/WordMapping.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace WordMappingTests {

using Kind = TranscriptWordFixKind;
using Refs = std::vector<WordRef>;
using Spans = std::vector<WordSpan>;
using testsupport::thrownMessage;

const std::string changed = "The fixed transcript changed its segments, so speaker labels cannot be kept.";
const std::string damaged = "The transcript's words or word fixes are damaged, so speaker labels cannot be kept.";
const std::string unusableTiming = "The transcript has unusable word timing, so speaker labels cannot be kept.";
const std::string unmappable = "The fixed transcript's words cannot be mapped to the speaker labels.";
const std::string editMismatch = "The edited transcript does not match the speaker labels' words.";
const std::string splitLost = "A split speaker turn cannot be kept across this word change.";

// `first` and `end` are word indexes in the fixed text, end exclusive: fix(1, 2, "b c", ...) says
// that word 1 stands where "b c" was heard. Without `heardWords` the fix records no count.
TranscriptWordFix fix(std::int64_t first, std::int64_t end, std::string heard, Kind kind,
                      std::optional<std::int64_t> heardWords = std::nullopt) {
    return TranscriptWordFix{first, end, std::move(heard), kind, heardWords, std::nullopt};
}

// A segment of `text` without timed words: its words are estimated.
TranscriptSegment untimed(std::string id, const std::string& text, std::vector<TranscriptWordFix> fixes = {},
                          std::optional<std::string> track = std::nullopt) {
    // The segment runs from 0 to 10 seconds whatever its text, so several of them in one
    // transcript share a time range and time cannot tell them apart.
    TranscriptSegment made = testsupport::segment(std::move(id), 0, 10, text);
    made.track = std::move(track);
    if (!fixes.empty()) made.fixes = std::move(fixes);
    return made;
}

// A segment whose words are measured, one second each from `start`, unless
// `times` gives their [start, end).
TranscriptSegment timed(std::string id, const std::vector<std::string>& words, double start = 0,
                        std::vector<std::pair<double, double>> times = {}) {
    TranscriptSegment made = testsupport::segment(std::move(id), start, start + static_cast<double>(words.size()), "");
    for (std::size_t k = 0; k < words.size(); ++k) {
        // The space goes in before the offset is taken below, so the offset points at the word's
        // first letter: after "a", the word "b" gets offset 2. Offset and length come from size(),
        // which counts bytes and equals UTF-16 units only for ASCII words.
        if (!made.text.empty()) made.text += " ";
        // `times` may be shorter than `words`; a word k beyond its end runs from start + k to
        // start + k + 1. The segment's own bounds ignore `times`.
        const auto [from, to] = k < times.size() ? times[k] : std::pair{start + static_cast<double>(k),
                                                                        start + static_cast<double>(k) + 1};
        made.words.push_back(TimedWord{words[k], from, to, static_cast<std::int64_t>(made.text.size()),
                                       static_cast<std::int64_t>(words[k].size()), std::nullopt});
        made.text += words[k];
    }
    return made;
}

Transcript revision(std::string id, std::vector<TranscriptSegment> segments,
                    std::optional<std::string> fixedFrom = std::nullopt) {
    Transcript t;
    t.id = std::move(id);
    t.fixedFrom = std::move(fixedFrom);
    t.segments = std::move(segments);
    return t;
}

// The mapping of new segment `id`, which must exist.
WordMapping::Segment segmentOf(const WordMapping& mapping, const std::string& id) {
    const auto found = mapping.segment(id);
    if (!found) throw std::out_of_range("no segment " + id);
    return *found;
}

// Gives one list per new word, in word order, holding the old words that own it. A new word
// without an owner yields an empty list and not a missing entry, so positions still match word
// indexes.
std::vector<Refs> ownersOf(const WordMapping& mapping, const std::string& id) {
    const WordMapping::Segment segment = segmentOf(mapping, id);
    std::vector<Refs> owners;
    for (std::size_t j = 0; j < segment.fresh.size(); ++j) {
        Refs refs;
        for (const WordMapping::Word& owner : segment.owners(j)) refs.push_back(mapping.ref(owner));
        owners.push_back(std::move(refs));
    }
    return owners;
}

Refs ownedBy(const WordMapping& mapping, const WordRef& word) {
    Refs refs;
    for (const WordMapping::Word& owned : mapping.owned(word)) refs.push_back(mapping.ref(owned));
    return refs;
}

Refs refs(const std::string& id, const std::vector<std::int64_t>& words) {
    Refs made;
    for (const auto word : words) made.push_back(WordRef{id, word});
    return made;
}

// "x/1" reads "a b" and "x/2" "c d" in base revision "B"; the fixed revision
// moved "c" into "x/1": "a B" where "b c" was heard, and "x/2" keeps "d".
// The two segments get `ids` and `tracks` in both revisions.
std::pair<Transcript, Transcript> movedAcross(const std::vector<std::string>& ids,
                                              const std::vector<std::optional<std::string>>& tracks) {
    std::vector<TranscriptSegment> before{untimed(ids[0], "a b", {}, tracks[0]), untimed(ids[1], "c d", {}, tracks[1])};
    // The fix makes "B" stand for two base words, so the first segment covers 1 + 2 = 3 of them
    // and the second 1. Apart, these do not fit the old 2 and 2; together both sides come to 4, so
    // the pair can be mapped only as a group.
    std::vector<TranscriptSegment> after{
        untimed(ids[0], "a B", {fix(1, 2, "b c", Kind::correction, 2)}, tracks[0]),
        untimed(ids[1], "d", {}, tracks[1])};
    for (std::size_t k = 2; k < ids.size(); ++k) {
        before.push_back(untimed(ids[k], "e", {}, tracks[k]));
        after.push_back(untimed(ids[k], "e", {}, tracks[k]));
    }
    return {revision("B", before), revision("F", after, "B")};
}

// The same moved word is put into differently named or tracked segments, so success depends on the
// grouping alone. Grouping needs ids of one family with numbered endings and equal tracks; two
// absent tracks count as equal, but an absent one beside "mic" does not.
TEST(WordMappingAutomatic, SplitSegmentsOfOneTrackAreMappedAsOneGroup) {
    const std::optional<std::string> mic = "mic";
    const std::optional<std::string> system = "system";
    const struct {
        const char* name;
        std::vector<std::string> ids;
        std::vector<std::optional<std::string>> tracks;
        bool grouped;
    } cases[] = {
        {"x/1 and x/2", {"x/1", "x/2"}, {mic, mic}, true},
        {"x/1, x/2 and x/3", {"x/1", "x/2", "x/3"}, {mic, mic, mic}, true},
        {"neither has a track", {"x/1", "x/2"}, {std::nullopt, std::nullopt}, true},
        {"x/ and x/2 share no family", {"x/", "x/2"}, {mic, mic}, false},
        {"x/1 and x/a", {"x/1", "x/a"}, {mic, mic}, false},
        {"x/1 and y/2", {"x/1", "y/2"}, {mic, mic}, false},
        {"one family on two tracks", {"x/1", "x/2"}, {mic, system}, false},
        {"one family, one track missing", {"x/1", "x/2"}, {mic, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        const auto [before, after] = movedAcross(c.ids, c.tracks);
        if (!c.grouped) {
            EXPECT_EQ(thrownMessage([&] { WordMapping(before, after); }), unmappable) << c.name;
            continue;
        }
        const WordMapping mapping(before, after);
        // The owners of "B" lie in two segments: old "b" is word 1 of the first and old "c" is
        // word 0 of the second. References must therefore name the old segment and not just an
        // index.
        const std::vector<Refs> first{refs(c.ids[0], {0}), {WordRef{c.ids[0], 1}, WordRef{c.ids[1], 0}}};
        EXPECT_EQ(ownersOf(mapping, c.ids[0]), first) << c.name;
        EXPECT_EQ(ownersOf(mapping, c.ids[1]), (std::vector<Refs>{refs(c.ids[1], {1})})) << c.name;
        // Grouping does not merge the segments themselves: the second still reports its own words,
        // "c d" before and "d" after.
        EXPECT_EQ(segmentOf(mapping, c.ids[1]).old.size(), 2u) << c.name;
        EXPECT_EQ(segmentOf(mapping, c.ids[1]).fresh.size(), 1u) << c.name;
        EXPECT_EQ(mapping.order(), c.ids) << c.name;
    }
}

TEST(WordMappingAutomatic, UnchangedGroupsKeepTheirWordsWithoutAnyAlignment) {
    // Estimated words in revisions of different bases cannot be aligned, so
    // only the identity can map them.
    const auto before = revision("A", {untimed("s1", "a b"), untimed("s2", "c")});
    const auto after = revision("Z", {untimed("s1", "a b"), untimed("s2", "c")});
    const WordMapping mapping(before, after);
    EXPECT_EQ(ownersOf(mapping, "s1"), (std::vector<Refs>{refs("s1", {0}), refs("s1", {1})}));
    EXPECT_EQ(ownersOf(mapping, "s2"), (std::vector<Refs>{refs("s2", {0})}));
    EXPECT_EQ(ownedBy(mapping, WordRef{"s1", 1}), refs("s1", {1}));
    // `ownedEnd` is an exclusive bound, 2 for words 0 and 1, while `place` counts segments from
    // zero.
    EXPECT_EQ(mapping.ownedEnd("s1"), 2);
    EXPECT_EQ(mapping.place("s2"), std::optional<std::size_t>{1});
}

// The revisions share no base, so measured times carry the match. Old "b" lasts 1..2 s; "bee"
// (1..1.5) and "see" (1.5..2) fall inside it and both get old word 1. "c" keeps old word 2 as its
// owner although its own index is now 3.
TEST(WordMappingAutomatic, MapsRewrittenWordsByTime) {
    const auto before = revision("A", {timed("s1", {"a", "b", "c"}), timed("s2", {"d"}, 5)});
    const auto after = revision("Z", {timed("s1", {"a", "bee", "see", "c"}, 0, {{0, 1}, {1, 1.5}, {1.5, 2}, {2, 3}}),
                                      timed("s2", {"d"}, 5)});
    const WordMapping mapping(before, after);
    EXPECT_EQ(ownersOf(mapping, "s1"),
              (std::vector<Refs>{refs("s1", {0}), refs("s1", {1}), refs("s1", {1}), refs("s1", {2})}));
    EXPECT_EQ(ownedBy(mapping, WordRef{"s1", 1}), refs("s1", {1, 2}));
}

TEST(WordMappingAutomatic, RefusesChangesThatCannotBeCarried) {
    const auto base = revision("A", {timed("s1", {"a", "b"}), timed("s2", {"c"}, 5)});
    // Besides the bad end time, the word reads "x" where the old one reads "b", so this is a
    // changed segment that needs its times for matching.
    const auto nonFinite = [](double value) {
        auto t = revision("Z", {timed("s1", {"a", "x"}), timed("s2", {"c"}, 5)});
        t.segments[0].words[1].end = value;
        return t;
    };
    // Estimated words take their times from the segment, so an infinite segment end has to be
    // refused just as an infinite word end is.
    auto untimedEnd = revision("Z", {untimed("s1", "a x"), timed("s2", {"c"}, 5)});
    untimedEnd.segments[0].end = std::numeric_limits<double>::infinity();
    auto repeated = base;
    repeated.segments.push_back(repeated.segments[0]);
    auto broken = base;
    broken.segments[1].words[0].utf16Offset = 7;

    // Some cases break two rules and fix which message wins. The old revision with "s9" twice also
    // lacks "s2", yet it is reported as damage and not as changed segments. With the same damage
    // on both sides the revisions are equal, and that equality must not let them through
    // unchecked.
    const struct {
        const char* name;
        Transcript before;
        Transcript after;
        std::string message;
    } cases[] = {
        {"a dropped segment", base, revision("Z", {timed("s1", {"a", "b"})}), changed},
        {"an added segment", base, revision("Z", {timed("s1", {"a", "b"}), timed("s2", {"c"}, 5), timed("s3", {"d"}, 9)}), changed},
        {"a renamed segment", base, revision("Z", {timed("s1", {"a", "b"}), timed("s9", {"c"}, 5)}), changed},
        {"a word ending at NaN", base, nonFinite(std::nan("")), unusableTiming},
        {"a word ending at infinity", base, nonFinite(std::numeric_limits<double>::infinity()), unusableTiming},
        {"estimated words over an infinite segment", base, untimedEnd, unusableTiming},
        {"a repeated segment id", base, repeated, damaged},
        {"a repeated old id the new revision lacks", revision("A", {timed("s1", {"a", "b"}), timed("s9", {"c"}, 5),
                                                                   timed("s9", {"d"}, 7)}),
         revision("Z", {timed("s1", {"a", "b"}), timed("s2", {"c"}, 5)}), damaged},
        {"a repeated old id of a new segment", repeated, base, damaged},
        {"a word outside its text, in the old revision", broken, base, damaged},
        {"a word outside its text, in the new revision", base, broken, damaged},
        {"the same damage in both revisions", broken, broken, damaged},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownMessage([&] { WordMapping(c.before, c.after); }), c.message) << c.name;
    }
}

// The transcript maps onto itself and has no reviewEdit mark. Without a stop the first constructor
// would succeed and the second would refuse the edit, so "cancelled" shows that each notices the
// stop before reaching its usual result.
TEST(WordMappingAutomatic, StopsWhenAsked) {
    std::stop_source source;
    source.request_stop();
    const auto t = revision("A", {timed("s1", {"a"})});
    EXPECT_EQ(thrownMessage([&] { WordMapping(t, t, source.get_token()); }), "cancelled");
    const ReviewWordMove move{"s1", {0, 1}, {0, 1}};
    EXPECT_EQ(thrownMessage([&] { WordMapping(t, t, move, false, source.get_token()); }), "cancelled");
}

// Segment "e" of `count` words "w0 w1 ...".
TranscriptSegment numbered(std::int64_t count, std::string prefix = "w") {
    std::string text;
    for (std::int64_t k = 0; k < count; ++k) text += (k == 0 ? "" : " ") + prefix + std::to_string(k);
    return untimed("e", text);
}

// The move says that old words [1, 3) became new words [1, 4). They are not paired up: P, Q and R
// each get both "b" and "c" as owners. Words after the edit shift by the difference in length, so
// "d", new word 4, belongs to old word 3.
TEST(WordMappingReview, AReplacementIsOwnedByEveryReplacedWord) {
    const auto before = revision("A", {untimed("e", "a b c d"), untimed("f", "x y")});
    const auto after = revision("Z", {untimed("e", "a P Q R d", {fix(1, 4, "b c", Kind::reviewEdit)}),
                                      untimed("f", "x y")});
    const WordMapping mapping(before, after, ReviewWordMove{"e", {1, 3}, {1, 4}}, false);
    const Refs both = refs("e", {1, 2});
    EXPECT_EQ(ownersOf(mapping, "e"), (std::vector<Refs>{refs("e", {0}), both, both, both, refs("e", {3})}));
    EXPECT_EQ(ownersOf(mapping, "f"), (std::vector<Refs>{refs("f", {0}), refs("f", {1})}));

    // Undone: the old revision carries the mark, over the words it replaced.
    const WordMapping undone(after, before, ReviewWordMove{"e", {1, 4}, {1, 3}}, true);
    const Refs three = refs("e", {1, 2, 3});
    EXPECT_EQ(ownersOf(undone, "e"), (std::vector<Refs>{refs("e", {0}), three, three, refs("e", {4})}));
}

TEST(WordMappingReview, RefusesEditsThatDoNotMatchTheWords) {
    const auto before = revision("A", {untimed("e", "a b c d"), untimed("f", "x y")});
    // The new text of "e" is the same whatever fixes it gets, so a refusal over the mark cannot
    // come from the words. `other` alters the segment that the edit should leave alone.
    const auto marked = [](std::vector<TranscriptWordFix> fixes, std::string other = "x y") {
        return revision("Z", {untimed("e", "a P Q R d", std::move(fixes)), untimed("f", other)});
    };
    const auto after = marked({fix(1, 4, "b c", Kind::reviewEdit)});
    const ReviewWordMove move{"e", {1, 3}, {1, 4}};
    auto extra = after;
    extra.segments.push_back(untimed("g", "z"));
    auto repeated = before;
    repeated.segments[1].id = "e";

    // The words outside the two ranges must be equal in number. The accepted move leaves 4 - 2 = 2
    // old and 5 - 3 = 2 new words; {1, 2} to {1, 4} leaves 4 - 1 = 3 against 2 and is refused.
    const struct {
        const char* name;
        Transcript before;
        Transcript after;
        ReviewWordMove move;
        bool undo;
    } cases[] = {
        {"no reviewEdit mark", before, marked({}), move, false},
        {"a mark of another kind", before, marked({fix(1, 4, "b c", Kind::correction)}), move, false},
        {"a mark over other words", before, marked({fix(1, 3, "b c", Kind::reviewEdit)}), move, false},
        {"undoing with the mark only on the new words", before, after, move, true},
        {"another segment's words changed", before, marked({fix(1, 4, "b c", Kind::reviewEdit)}, "x z"), move, false},
        {"a segment added", before, extra, move, false},
        {"repeated old ids", repeated, after, move, false},
        {"an unknown segment", before, after, ReviewWordMove{"q", {1, 3}, {1, 4}}, false},
        {"ranges starting apart", before, after, ReviewWordMove{"e", {1, 3}, {2, 4}}, false},
        {"a negative start", before, after, ReviewWordMove{"e", {-1, 3}, {-1, 4}}, false},
        {"both ranges empty", before, after, ReviewWordMove{"e", {1, 1}, {1, 1}}, false},
        {"replaced words past the old words", before, after, ReviewWordMove{"e", {1, 5}, {1, 4}}, false},
        {"counts outside the edit differ", before, after, ReviewWordMove{"e", {1, 2}, {1, 4}}, false},
        {"a partial deletion", before, after, ReviewWordMove{"e", {1, 3}, {1, 1}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownMessage([&] { WordMapping(c.before, c.after, c.move, c.undo); }), editMismatch) << c.name;
    }
}

// Each replaced word owns each new word, so the links grow with the product of both counts: 1000
// by 1000 makes 1,000,000 and is accepted, 1001 by 1000 is refused. Both sides of the limit are
// tested, so moving it either way shows here.
TEST(WordMappingReview, BoundsTheOwnersOfOneReplacement) {
    TranscriptSegment fresh = numbered(1000, "n");
    // The mark covers the 1000 new words exactly in both attempts; only the old word count
    // differs, so the refusal cannot come from the mark.
    fresh.fixes = std::vector<TranscriptWordFix>{fix(0, 1000, "heard", Kind::reviewEdit)};
    const auto after = revision("Z", {fresh});
    const WordMapping accepted(revision("A", {numbered(1000)}), after, ReviewWordMove{"e", {0, 1000}, {0, 1000}}, false);
    EXPECT_EQ(accepted.owned(WordRef{"e", 999}).size(), 1000u);
    EXPECT_EQ(thrownMessage([&] {
                  WordMapping(revision("A", {numbered(1001)}), after, ReviewWordMove{"e", {0, 1001}, {0, 1000}}, false);
              }),
              editMismatch);
}

// Segment "e" removed in review: no text or words, its words kept aside.
TranscriptSegment removedSegment() {
    // The emptied segment keeps its id and its place in the transcript, since a segment present in
    // only one revision is refused.
    TranscriptSegment made = untimed("e", "");
    made.removed = TranscriptRemovedWords{"a b c", {}, std::nullopt, std::nullopt};
    return made;
}

// Emptying or refilling a whole segment is accepted without a reviewEdit mark, which no segment
// here carries. One range of the move is empty and the other must cover the full segment, words 0
// to 3.
TEST(WordMappingReview, WholeSegmentsDeletedAndRestored) {
    const auto full = revision("A", {untimed("e", "a b c"), untimed("f", "x")});
    const auto removed = revision("Z", {removedSegment(), untimed("f", "x")});

    const WordMapping deletion(full, removed, ReviewWordMove{"e", {0, 3}, {0, 0}}, false);
    EXPECT_TRUE(segmentOf(deletion, "e").fresh.empty());
    EXPECT_EQ(segmentOf(deletion, "e").old.size(), 3u);
    // When the words of a span were all deleted, the result is empty and nothing is thrown, so a
    // caller has to be ready for no spans to remain.
    EXPECT_TRUE(deletion.spansAllowingEmpty({WordSpan{"e", 0, 3}}, {}).empty());
    EXPECT_EQ(deletion.spansAllowingEmpty({WordSpan{"e", 0, 3}, WordSpan{"f", 0, 1}}, {}), (Spans{{"f", 0, 1}}));

    const WordMapping restoration(removed, full, ReviewWordMove{"e", {0, 0}, {0, 3}}, false);
    // std::vector<Refs>(3) is three empty lists: no old word owns the restored ones. No old span
    // can lead to them, so the next check passes them as added words.
    EXPECT_EQ(ownersOf(restoration, "e"), (std::vector<Refs>(3)));
    EXPECT_EQ(restoration.spansAllowingEmpty({}, refs("e", {0, 1, 2})), (Spans{{"e", 0, 3}}));

    // A deletion must start from a segment with words and end in one without, a restoration the
    // reverse, and the range must take in all three words. Each case breaks one of these.
    const struct {
        const char* name;
        Transcript before;
        Transcript after;
        ReviewWordMove move;
    } refused[] = {
        {"a deletion leaving words", full, full, ReviewWordMove{"e", {0, 3}, {0, 0}}},
        {"a deletion of part of the words", full, removed, ReviewWordMove{"e", {0, 2}, {0, 0}}},
        {"a deletion not from the first word", full, removed, ReviewWordMove{"e", {1, 3}, {1, 1}}},
        {"a deletion from a segment already removed", removed, removed, ReviewWordMove{"e", {0, 3}, {0, 0}}},
        {"a restoration of part of the words", removed, full, ReviewWordMove{"e", {0, 0}, {0, 2}}},
        {"a restoration into a segment with words", full, full, ReviewWordMove{"e", {0, 0}, {0, 3}}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(thrownMessage([&] { WordMapping(c.before, c.after, c.move, false); }), editMismatch) << c.name;
    }
}

TEST(WordMappingLookups, SpansOfOwnedWordsInTranscriptOrder) {
    // Identity owners over "a" (5 words) and "b" (9 words), "b" first.
    const auto t = revision("A", {untimed("b", "0 1 2 3 4 5 6 7 8"), untimed("a", "0 1 2 3 4")});
    const WordMapping mapping(t, t);
    // The result is as if the spans became single new words, sorted, freed of duplicates and
    // joined where they touch: 7, then 3 and 4, plus 5 give 3..6 and 7..8. An unknown segment
    // gives nothing through a span, but its added words are kept and sorted as though it stood in
    // the first place; ties go by word index, then id.
    const struct {
        const char* name;
        Spans spans;
        Refs adding;
        Spans expected;
    } cases[] = {
        {"words 3, 4, 5 and 7", {{"b", 7, 8}, {"b", 3, 5}}, refs("b", {5}), {{"b", 3, 6}, {"b", 7, 8}}},
        {"segments in transcript order", {{"a", 0, 2}, {"b", 8, 9}}, {}, {{"b", 8, 9}, {"a", 0, 2}}},
        {"overlapping spans counted once", {{"a", 0, 3}, {"a", 1, 4}}, refs("a", {2}), {{"a", 0, 4}}},
        {"long spans clipped to the owned words", {{"a", -5, 1'000'000'000'000}}, {}, {{"a", 0, 5}}},
        {"a segment that owns nothing", {{"zz", 0, 1'000'000'000'000}}, {}, {}},
        {"an added word of an unknown segment sorts first", {{"a", 0, 1}}, refs("zz", {0}),
         {{"zz", 0, 1}, {"a", 0, 1}}},
        {"an unknown segment beside the first by index, then id", {{"b", 2, 4}}, refs("zz", {3}),
         {{"b", 2, 4}, {"zz", 3, 4}}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapping.spansAllowingEmpty(c.spans, c.adding), c.expected) << c.name;
    }
}

TEST(WordMappingLookups, TimingOfNewWords) {
    // "m" measured 0..3, "u" estimated over 10..14.
    TranscriptSegment estimated = testsupport::segment("u", 10, 14, "p q");
    const auto t = revision("A", {timed("m", {"a", "b", "c"}), estimated});
    const WordMapping mapping(t, t);
    using Timing = WordMapping::Timing;
    EXPECT_EQ(mapping.timing({{"m", 1, 3}}, "T1"), (Timing{1, 3, WordTimingQuality::measured}));
    EXPECT_EQ(mapping.timing({{"u", 0, 2}}, "T1"), (Timing{10, 14, WordTimingQuality::estimated}));
    // Spans need not be in time order: the result takes the earliest start (0, from "m") and the
    // latest end (14, from "u"), and measured beside estimated words gives mixed.
    EXPECT_EQ(mapping.timing({{"u", 1, 2}, {"m", 0, 1}}, "T1"), (Timing{0, 14, WordTimingQuality::mixed}));

    // Unlike spansAllowingEmpty, timing neither clips nor skips: one bad span spoils the request
    // even beside a good one, and an empty list has no time to give.
    const struct {
        const char* name;
        Spans spans;
    } refused[] = {
        {"no spans", {}},
        {"an unknown segment", {{"x", 0, 1}}},
        {"a negative first word", {{"m", -1, 1}}},
        {"an empty span", {{"m", 1, 1}}},
        {"words past the last", {{"m", 2, 4}}},
        {"a good span beside a bad one", {{"m", 0, 1}, {"u", 2, 3}}},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(thrownMessage([&] { mapping.timing(c.spans, "T7"); }),
                  "Speaker labels cannot be kept across this word change (turn T7).")
            << c.name;
    }
}

// The first argument's spans index old words, the second's new ones. "bee" ends at 1.5 where "b"
// ended at 2, which makes 0..2 differ, while words 0 and 2 kept their times. Spans over missing
// words give false and no exception.
TEST(WordMappingLookups, SameTimesComparesOldWordsWithNewWords) {
    const auto before = revision("A", {timed("s", {"a", "b", "c"})});
    const auto after = revision("Z", {timed("s", {"a", "bee", "c"}, 0, {{0, 1}, {1, 1.5}, {2, 3}})});
    const WordMapping mapping(before, after);
    const struct {
        const char* name;
        Spans old;
        Spans fresh;
        bool same;
    } cases[] = {
        {"the same times", {{"s", 0, 1}, {"s", 2, 3}}, {{"s", 0, 1}, {"s", 2, 3}}, true},
        {"a word with a new end", {{"s", 0, 2}}, {{"s", 0, 2}}, false},
        {"fewer new words", {{"s", 0, 2}}, {{"s", 0, 1}}, false},
        {"an unknown segment", {{"x", 0, 1}}, {{"s", 0, 1}}, false},
        {"a range past the words", {{"s", 2, 4}}, {{"s", 2, 3}}, false},
        {"nothing on either side", {}, {}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(mapping.sameTimes(c.old, c.fresh), c.same) << c.name;

    // The words are compared one by one whatever spans hold them.
    const auto t = revision("A", {timed("s", {"a", "b", "c"}), timed("t", {"d"}, 5)});
    const WordMapping same(t, t);
    // How words are divided among spans does not matter, and empty spans add nothing: 0..3 equals
    // 0..1 followed by 1..3. A bad span makes the answer false even after a word that matched.
    const struct {
        const char* name;
        Spans old;
        Spans fresh;
        bool same;
    } regrouped[] = {
        {"one span against two", {{"s", 0, 3}}, {{"s", 0, 1}, {"s", 1, 3}}, true},
        {"empty spans between", {{"s", 0, 1}, {"s", 1, 1}, {"s", 1, 3}}, {{"s", 0, 2}, {"s", 2, 2}, {"s", 2, 3}}, true},
        {"across segments", {{"s", 2, 3}, {"t", 0, 1}}, {{"s", 2, 3}, {"t", 0, 1}}, true},
        {"shifted by one word", {{"s", 0, 2}}, {{"s", 1, 3}}, false},
        {"a bad span after a difference", {{"s", 0, 1}, {"s", 5, 6}}, {{"s", 1, 2}, {"s", 0, 1}}, false},
        {"a bad new span past the first", {{"s", 0, 2}}, {{"s", 0, 1}, {"s", 3, 4}}, false},
    };
    for (const auto& c : regrouped) EXPECT_EQ(same.sameTimes(c.old, c.fresh), c.same) << c.name;
}

// `spans` index old words and `adding` names new ones, the same division that spansAllowingEmpty
// uses, so one case can feed both it and `carry`.
struct CarryCase {
    const char* name;
    Spans spans;
    Refs adding;
};

// `carry` gives what the lookups it combines give, for every case and every
// guess of where the words stand.
void expectCarryAgrees(const WordMapping& mapping, const std::vector<CarryCase>& cases, const char* mappingName) {
    for (const auto& c : cases) {
        const auto carried = mapping.carry(c.spans, c.adding);
        const auto spans = mapping.spansAllowingEmpty(c.spans, c.adding);
        EXPECT_EQ(carried.spans, spans) << mappingName << ": " << c.name;
        // timing refuses unusable spans by throwing, while carry reports the same situation as an
        // absent timing, so the refusal becomes an empty optional before comparing. Only
        // AurenError is caught; another exception still fails the test.
        std::optional<WordMapping::Timing> timing;
        try {
            timing = mapping.timing(spans, "T1");
        } catch (const AurenError&) {
        }
        EXPECT_EQ(carried.timing, timing) << mappingName << ": " << c.name;
        EXPECT_EQ(carried.sameTimes, mapping.sameTimes(c.spans, spans)) << mappingName << ": " << c.name;
        // A guess of where the words stand, right, wrong or out of range,
        // changes nothing.
        for (const std::size_t near : {std::size_t{0}, std::size_t{1}, std::size_t{2},
                                       std::numeric_limits<std::size_t>::max()}) {
            // The guess is handed over by address, so each call gets its own copy and starts from
            // the value named in the loop.
            std::size_t at = near;
            const auto guessed = mapping.carry(c.spans, c.adding, &at);
            EXPECT_EQ(guessed.spans, carried.spans) << mappingName << ": " << c.name << " near " << near;
            EXPECT_EQ(guessed.timing, carried.timing) << mappingName << ": " << c.name << " near " << near;
            EXPECT_EQ(guessed.sameTimes, carried.sameTimes) << mappingName << ": " << c.name << " near " << near;
        }
    }
}

TEST(WordMappingLookups, CarryAgreesWithTheLookupsItCombines) {
    // "b" became "bee see" (new words 1, 2) and "c" was dropped; "t" and "u"
    // kept, so they are mapped onto themselves.
    const auto before = revision("A", {timed("s", {"a", "b", "c", "d"}), timed("t", {"e", "f", "g"}, 9),
                                       timed("u", {"h"}, 20)});
    // Old "c" ran 2..3, and the new words leave that second free: "see" ends at 2 and "d" starts
    // at 3. Nothing new overlaps "c", so it owns no word.
    const auto after = revision("Z", {timed("s", {"a", "bee", "see", "d"}, 0, {{0, 1}, {1, 1.5}, {1.5, 2}, {3, 4}}),
                                      timed("t", {"e", "f", "g"}, 9), timed("u", {"h"}, 20)});
    // The case names fit the first mapping; under the review edit below "c" is kept and only "b"
    // is rewritten. Expected values are not listed, since the separate lookups supply them for
    // either mapping.
    const std::vector<CarryCase> cases{
        {"unchanged words", {{"t", 0, 2}}, {}},
        {"rewritten words", {{"s", 0, 2}}, {}},
        {"a dropped word alone", {{"s", 2, 3}}, {}},
        {"across segments, out of order", {{"t", 1, 2}, {"s", 3, 4}}, {}},
        {"nothing", {}, {}},
        {"an old span past its words", {{"s", 0, 9}}, {}},
        {"an old span of an unknown segment", {{"x", 0, 1}, {"t", 0, 1}}, {}},
        {"an added word", {{"s", 0, 1}}, refs("t", {1})},
        {"an added word past the new words", {{"s", 0, 1}}, refs("t", {5})},
        {"an added word of an unknown segment", {{"s", 0, 1}}, refs("zz", {0})},
        {"an added word before the first", {}, refs("s", {-1})},
        {"unchanged words apart", {{"t", 0, 1}, {"t", 2, 3}, {"u", 0, 1}}, {}},
        {"unchanged spans that touch", {{"t", 0, 1}, {"t", 1, 3}}, {}},
        {"unchanged spans that overlap", {{"t", 0, 2}, {"t", 1, 3}}, {}},
        {"unchanged spans out of order", {{"t", 2, 3}, {"t", 0, 1}}, {}},
        {"unchanged segments out of order", {{"u", 0, 1}, {"t", 0, 1}}, {}},
        {"an empty unchanged span", {{"t", 1, 1}}, {}},
        {"an empty unchanged span between", {{"t", 0, 1}, {"t", 1, 1}, {"u", 0, 1}}, {}},
        {"an unchanged span before the first word", {{"t", -1, 2}}, {}},
        {"an unchanged span past its words", {{"t", 1, 4}}, {}},
        {"unchanged words, then rewritten ones", {{"t", 0, 1}, {"s", 0, 2}}, {}},
        {"rewritten words, then unchanged ones", {{"s", 3, 4}, {"t", 0, 1}}, {}},
    };
    expectCarryAgrees(WordMapping(before, after), cases, "automatic");

    // A review edit maps the segments it leaves alone onto themselves even
    // where their words were timed anew.
    const auto edited = revision("A", {timed("s", {"a", "b", "c", "d"}), timed("t", {"e", "f", "g"}, 9),
                                       timed("u", {"h"}, 20)});
    // Word "f" ends at 10.5 here and at 11 before, so "t" maps onto itself and yet has other
    // times. For {"t", 0, 2} the new words are the same two, but sameTimes must be false: equal
    // indexes prove nothing about times.
    auto replaced = revision("Z", {timed("s", {"a", "B", "c", "d"}),
                                   timed("t", {"e", "f", "g"}, 9, {{9, 10}, {10, 10.5}, {11, 12}}),
                                   timed("u", {"h"}, 20)});
    replaced.segments[0].fixes = std::vector<TranscriptWordFix>{fix(1, 2, "b", Kind::reviewEdit)};
    expectCarryAgrees(WordMapping(edited, replaced, ReviewWordMove{"s", {1, 2}, {1, 2}}, false), cases, "review");
}

SpeakerEditAction split(std::string segment, std::int64_t word) {
    return SpeakerEditAction{SpeakerEditAction::SplitTurn{"T1", WordRef{std::move(segment), word}}};
}

TEST(WordMappingLookups, SplitPointsMoveOntoTheNewWords) {
    // "b" (1..2 s) became "bee see" and a word "z" came in before "a";
    // "c" (2..3 s) left no word behind.
    const auto before = revision("A", {timed("s", {"a", "b", "c", "d"}), timed("t", {"e"}, 9)});
    // The new indexes are z 0, a 1, bee 2, see 3 and d 4. "z" overlaps no old word and goes to the
    // nearest, "a".
    const auto after = revision("Z", {timed("s", {"z", "a", "bee", "see", "d"}, 0,
                                            {{-1, -0.5}, {0, 1}, {1, 1.5}, {1.5, 2}, {3, 4}}),
                                      timed("t", {"e"}, 9)});
    const WordMapping mapping(before, after);
    // A split is carried to the first new word that its old word owns: "b" owns 2 and 3, giving 2.
    // If it owns nothing, the next old word that does is used: "c" has none, so the split lands on
    // "d", now word 4.
    const struct {
        const char* name;
        SpeakerEditAction action;
        SpeakerEditAction expected;
    } cases[] = {
        {"a word made two: the first", split("s", 1), split("s", 2)},
        {"a word that owns nothing: the next that does", split("s", 2), split("s", 4)},
        {"a word of another segment", split("t", 0), split("t", 0)},
        {"other actions unchanged", SpeakerEditAction{SpeakerEditAction::Merge{"A", "B"}},
         SpeakerEditAction{SpeakerEditAction::Merge{"A", "B"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(mapping.action(c.action), c.expected) << c.name;

    const WordMapping deletion(revision("A", {untimed("e", "a b c"), untimed("f", "x")}),
                               revision("Z", {removedSegment(), untimed("f", "x")}),
                               ReviewWordMove{"e", {0, 3}, {0, 0}}, false);
    // No word of "e" owns anything after the deletion, so there is nothing later to land on. "x"
    // in "f" is not taken in its place: the split may not move to another segment.
    EXPECT_EQ(thrownMessage([&] { deletion.action(split("e", 1)); }), splitLost);
    // Old "t" holds only word 0, so a split at word 1 has no word to move to.
    EXPECT_EQ(thrownMessage([&] { mapping.action(split("t", 1)); }), splitLost);
}

}  // namespace WordMappingTests
}  // namespace auren
