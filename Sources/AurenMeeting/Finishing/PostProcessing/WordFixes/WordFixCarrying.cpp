/*
 * Reads the fixes of one transcript revision back as text plus place, and looks for them again in
 * the working copies of another. Word origins come first: a fix can be placed only once every word
 * of its segment has a position among the heard words. The search then takes one winner at a time:
 * carryPass picks the nearest match for a segment, the caller applies or marks it, and the next
 * pass runs on the changed copy. The only state is that copy and a set of used fixes, which lives
 * for one call.
 */
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixCarrying.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <set>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::WordFixStage {

namespace {

// Lengths are counted in UTF-16 units because word offsets are; a character outside the basic
// plane counts as two.
std::int64_t carryUnits(const std::string& text) { return static_cast<std::int64_t>(UTF16::units(text).size()); }

// The length is compared with what is left after the offset, so offset plus length is not added up
// before both are known to fit and cannot overflow. In a text of 10 units, offset 8 with length 2
// passes and with length 3 fails.
bool carryInside(const EffectiveWord& word, std::int64_t textLength) {
    return word.utf16Offset >= 0 && word.utf16Length >= 0 && word.utf16Offset <= textLength
           && word.utf16Length <= textLength - word.utf16Offset;
}

// How many heard words stand under a fix, or nothing when its record cannot say.
std::optional<double> carryHeardCount(const TranscriptWordFix& fix) {
    using Kind = TranscriptWordFixKind;
    // A revert counts one heard word for each word now under it: first 2 and end 5 give 3. Its
    // stored heard count is not consulted here.
    if (fix.kind == Kind::reviewRevert) return static_cast<double>(fix.end - fix.first);
    if (fix.kind != Kind::correction && fix.kind != Kind::term && fix.kind != Kind::liveCorrection
        && fix.kind != Kind::reviewEdit) {
        return std::nullopt;
    }
    std::int64_t count = 0;
    if (fix.heardWords) {
        // Each heard word needs at least one unit of text, so a stored count above the text's
        // length cannot be right.
        if (*fix.heardWords > carryUnits(fix.heard)) return std::nullopt;
        count = *fix.heardWords;
    } else {
        count = static_cast<std::int64_t>(WordFixes::tokens(UTF16::units(fix.heard)).size());
    }
    // Zero or less would give the words of the fix no width, or a negative one, among the heard
    // words.
    if (count < 1) return std::nullopt;
    return static_cast<double>(count);
}

FixLocation carryLocation(const EffectiveWord& first, const EffectiveWord& last, const WordOrigin& firstOrigin,
                          const WordOrigin& lastOrigin) {
    FixLocation location;
    location.midpoint = (first.start + last.end) / 2;
    // A quarter of the stretch's length, but at least 0.05: words from 10.0 to 10.8 get 0.2, words
    // from 10.0 to 10.1 get 0.05.
    location.tolerance = std::max(0.25 * std::max(last.end - first.start, 0.0), 0.05);
    location.wordMidpoint = (firstOrigin.start + lastOrigin.end) / 2;
    // The same quarter in heard words, with a floor of one word: the floor holds up to four heard
    // words, and eight give 2.
    location.wordTolerance = std::max(0.25 * (lastOrigin.end - firstOrigin.start), 1.0);
    // One estimated end is enough to make distance() compare word positions instead of times.
    location.estimated = first.estimated || last.estimated;
    return location;
}

// One fix of a segment read back: the text it shows and where it lies.
struct CarryStretch {
    std::string visible;
    FixLocation location;
};

// Needs `words` and `origins` of equal size, since both are read at the same indices; carryEachFix
// checks that. The visible text runs from the start of the first word to the end of the last, with
// whatever stands between them.
std::optional<CarryStretch> carryStretch(const TranscriptWordFix& fix, const std::vector<EffectiveWord>& words,
                                         const std::vector<WordOrigin>& origins, std::u16string_view text) {
    const auto count = static_cast<std::int64_t>(words.size());
    // `end` is exclusive, so an empty fix is refused here and `end - 1` below is a valid index.
    if (fix.first < 0 || fix.first >= fix.end || fix.end > count) return std::nullopt;
    if (fix.heardWords && (*fix.heardWords < 1 || *fix.heardWords > carryUnits(fix.heard))) return std::nullopt;
    const auto firstIndex = static_cast<std::size_t>(fix.first);
    const auto lastIndex = static_cast<std::size_t>(fix.end - 1);
    const auto textLength = static_cast<std::int64_t>(text.size());
    const EffectiveWord& first = words[firstIndex];
    const EffectiveWord& last = words[lastIndex];
    if (!carryInside(first, textLength) || !carryInside(last, textLength)) return std::nullopt;
    const std::int64_t lower = first.utf16Offset;
    const std::int64_t upper = last.utf16Offset + last.utf16Length;
    // Stored words may be empty or out of order. Without this test a negative length would turn
    // into a huge unsigned one in the cut below.
    if (upper <= lower) return std::nullopt;
    return CarryStretch{
        UTF16::decoded(text.substr(static_cast<std::size_t>(lower), static_cast<std::size_t>(upper - lower))),
        carryLocation(first, last, origins[firstIndex], origins[lastIndex]),
    };
}

// Calls `each(segment, fix, stretch)` for every fix of one of `kinds` that
// can be read back, segment by segment in stored order.
template <class Each>
void carryEachFix(const Transcript& transcript, std::initializer_list<TranscriptWordFixKind> kinds, Each each) {
    for (const auto& segment : transcript.segments) {
        if (!segment.fixes || segment.fixes->empty()) continue;
        const auto origins = wordOrigins(segment);
        // One fix that cannot be counted drops all fixes of the segment, because the heard
        // position of each later word depends on it.
        if (!origins) continue;
        const auto words = WordTiming::effectiveWords(segment);
        if (words.size() != origins->size()) continue;
        const std::u16string text = UTF16::units(segment.text);
        for (const auto& fix : *segment.fixes) {
            if (std::find(kinds.begin(), kinds.end(), fix.kind) == kinds.end()) continue;
            if (auto stretch = carryStretch(fix, words, *origins, text)) each(segment, fix, std::move(*stretch));
        }
    }
}

// One earlier fix to look for again.
struct CarrySought {
    // These pointers borrow from the caller's list of earlier fixes, which must outlive the search
    // and must not grow meanwhile.
    const std::string* segmentID;
    const std::string* text;  // the text searched for
    const FixLocation* location;
};

// Where an earlier fix is found again in a working copy, and how far from
// its earlier place.
struct CarryFound {
    CorrectionList::Match match;
    double distance = 0;
};

bool carryOverlapsMark(const WordFixes::Working& working, HalfOpenRange range) {
    return std::any_of(working.marks.begin(), working.marks.end(),
                       [&](const WordFixes::Working::Mark& mark) { return mark.range.overlaps(range); });
}

// Turns a start and a length into a half-open range in signed units, as marks use: start 4 with
// length 3 becomes 4 to 7.
HalfOpenRange carryRange(const CorrectionList::Match& match) {
    const auto lower = static_cast<std::int64_t>(match.range.location.value);
    return HalfOpenRange{lower, lower + static_cast<std::int64_t>(match.range.length)};
}

// The nearest place in the working text where `sought` stands as whole
// words (any letter case), outside every mark and within its allowance; the
// earlier place on a tie.
std::optional<CarryFound> carryFind(const CarrySought& sought, const WordFixes::Working& working,
                                    const TranscriptSegment& segment) {
    // The list serves only for its matching. The word joiner added to the second text makes the
    // two sides differ; it reaches no transcript, because the callers take only the range from the
    // match.
    const CorrectionList list(std::vector<Correction>{Correction{*sought.text, *sought.text + "\u2060"}});
    std::optional<CarryFound> best;
    for (auto& match : list.matches(working.text)) {
        const HalfOpenRange range = carryRange(match);
        // The mark test comes before location(), which finishes the whole working copy for each
        // match. An empty range passes here and is turned away by location().
        if (!range.isEmpty() && carryOverlapsMark(working, range)) continue;
        const auto place = location(match, working, segment);
        if (!place) continue;
        const auto apart = distance(*sought.location, *place);
        if (!apart.within) continue;
        if (!best || apart.distance < best->distance) best = CarryFound{std::move(match), apart.distance};
    }
    return best;
}

// The winner of one pass over the unused earlier fixes of a segment: the
// nearest found one, the earlier fix on a tie.
struct CarryWinner {
    std::size_t index = 0;
    CarryFound found;
};

std::optional<CarryWinner> carryPass(const std::vector<CarrySought>& sought, const std::set<std::size_t>& used,
                                     const WordFixes::Working& working, const TranscriptSegment& segment) {
    std::optional<CarryWinner> winner;
    for (std::size_t i = 0; i < sought.size(); ++i) {
        // Segments are paired by ID, not by index, so the two revisions need not hold them in the
        // same order.
        if (used.contains(i) || *sought[i].segmentID != segment.id) continue;
        auto found = carryFind(sought[i], working, segment);
        if (!found) continue;
        if (!winner || found->distance < winner->found.distance) winner = CarryWinner{i, std::move(*found)};
    }
    return winner;
}

}  // namespace

// Walks the words with two counters, one for current words and one for heard words, and spreads
// the heard words of a fix evenly over the words it shows. With three heard words shown as words 1
// and 2, word 0 gets 0 to 1, word 1 gets 1 to 2.5, word 2 gets 2.5 to 4, and word 3 starts at 4.
std::optional<std::vector<WordOrigin>> wordOrigins(const TranscriptSegment& segment) {
    const auto count = static_cast<std::int64_t>(WordTiming::effectiveWordCount(segment));
    // Sorted as a copy, since the walk needs word order while the segment keeps its stored order.
    std::vector<TranscriptWordFix> fixes = segment.fixes.value_or(std::vector<TranscriptWordFix>{});
    std::stable_sort(fixes.begin(), fixes.end(), [](const TranscriptWordFix& a, const TranscriptWordFix& b) {
        return a.first != b.first ? a.first < b.first : a.end < b.end;
    });
    std::vector<WordOrigin> origins;
    origins.reserve(static_cast<std::size_t>(count));
    std::int64_t word = 0;
    double heard = 0;
    // Words outside every fix stand for themselves, so both counters move on by one.
    const auto plain = [&](std::int64_t until) {
        for (; word < until; ++word, heard += 1) origins.push_back(WordOrigin{heard, heard + 1});
    };
    for (const auto& fix : fixes) {
        // `word` is the end of the previous fix, so a smaller `first` means an overlap, or a
        // negative index at the start. A fix that begins right where the last one ended is fine.
        if (fix.first < word || fix.first >= fix.end || fix.end > count) return std::nullopt;
        plain(fix.first);
        const auto heardCount = carryHeardCount(fix);
        if (!heardCount) return std::nullopt;
        const auto shown = static_cast<double>(fix.end - fix.first);
        for (std::int64_t m = 0; m < fix.end - fix.first; ++m) {
            const auto at = static_cast<double>(m);
            origins.push_back(WordOrigin{heard + *heardCount * at / shown, heard + *heardCount * (at + 1) / shown});
        }
        heard += *heardCount;
        word = fix.end;
    }
    plain(count);
    if (static_cast<std::int64_t>(origins.size()) != count) return std::nullopt;
    return origins;
}

std::vector<PriorFix> priorFixes(const Transcript& transcript) {
    using Kind = TranscriptWordFixKind;
    std::vector<PriorFix> found;
    // Live corrections and review edits are not collected, yet wordOrigins still counts their
    // heard words when it places the others.
    carryEachFix(transcript, {Kind::correction, Kind::term, Kind::reviewRevert},
                 [&](const TranscriptSegment& segment, const TranscriptWordFix& fix, CarryStretch stretch) {
                     found.push_back(
                         PriorFix{segment.id, fix.heard, std::move(stretch.visible), fix.kind, stretch.location});
                 });
    return found;
}

std::vector<RevertedFix> reviewReverts(const std::optional<Transcript>& transcript) {
    std::vector<RevertedFix> found;
    if (!transcript) return found;
    carryEachFix(*transcript, {TranscriptWordFixKind::reviewRevert},
                 [&](const TranscriptSegment& segment, const TranscriptWordFix& fix, CarryStretch stretch) {
                     // In the record of a revert, `heard` holds the text that was turned down, so
                     // it becomes `rejected`.
                     found.push_back(RevertedFix{segment.id, fix.heard, std::move(stretch.visible), stretch.location});
                 });
    return found;
}

// With this list fix() can settle a place for a term without asking the model again.
std::vector<AcceptedTerm> acceptedTerms(const std::optional<Transcript>& transcript) {
    std::vector<AcceptedTerm> found;
    if (!transcript) return found;
    carryEachFix(*transcript, {TranscriptWordFixKind::term},
                 [&](const TranscriptSegment& segment, const TranscriptWordFix& fix, CarryStretch stretch) {
                     found.push_back(AcceptedTerm{segment.id, fix.heard, std::move(stretch.visible), stretch.location});
                 });
    return found;
}

std::optional<FixLocation> location(const CorrectionList::Match& match, const WordFixes::Working& working,
                                    const TranscriptSegment& segment) {
    // Timings belong to words, and only a finished segment has the words of the working copy. The
    // match's range counts units of the working text and is compared with offsets in the finished
    // text, so positions in the two must agree.
    const TranscriptSegment finished = WordFixes::finished(working, segment);
    const auto origins = wordOrigins(finished);
    if (!origins) return std::nullopt;
    const auto words = WordTiming::effectiveWords(finished);
    if (words.size() != origins->size()) return std::nullopt;
    const HalfOpenRange range = carryRange(match);
    if (range.isEmpty()) return std::nullopt;
    const auto textLength = static_cast<std::int64_t>(UTF16::units(finished.text).size());
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const EffectiveWord& word = words[i];
        if (word.utf16Length <= 0 || !carryInside(word, textLength)) continue;
        // Half-open ranges that only touch do not overlap: a word at 5 to 9 meets a match at 8 to
        // 12, but not one at 9 to 12.
        if (word.utf16Offset < range.upperBound && range.lowerBound < word.utf16Offset + word.utf16Length) {
            if (!first) first = i;
            last = i;
        }
    }
    if (!first) return std::nullopt;
    return carryLocation(words[*first], words[last], (*origins)[*first], (*origins)[last]);
}

// The more generous of the two allowances counts, and its limit is included. Measured midpoints
// 12.0 and 12.25 with tolerances 0.2 and 0.3 lie 0.25 apart, which is within 0.3.
LocationDistance distance(const FixLocation& earlier, const FixLocation& candidate) {
    LocationDistance result;
    double allowance = 0;
    if (earlier.estimated || candidate.estimated) {
        result.distance = std::abs(earlier.wordMidpoint - candidate.wordMidpoint);
        allowance = std::max(earlier.wordTolerance, candidate.wordTolerance);
    } else {
        result.distance = std::abs(earlier.midpoint - candidate.midpoint);
        allowance = std::max(earlier.tolerance, candidate.tolerance);
    }
    result.within = result.distance <= allowance;
    return result;
}

// Each call makes a new id, even when no working copy differs from its segment, so a caller that
// wants to keep an unchanged transcript must test for that first.
Transcript fixedRevision(const Transcript& transcript, const std::vector<std::optional<WordFixes::Working>>& working,
                         const SystemEnv& env) {
    Transcript result;
    result.schemaVersion = 1;
    result.id = newUUIDString();
    result.createdAt = env.wallNow();
    result.source = transcript.source;
    result.locale = transcript.locale;
    result.backend = transcript.backend;
    result.languages = transcript.languages;
    result.liveCorrectedFrom = transcript.liveCorrectedFrom;
    result.engine = transcript.engine;
    result.fixedFrom = transcript.id;
    result.segments.reserve(transcript.segments.size());
    for (std::size_t s = 0; s < transcript.segments.size(); ++s) {
        const TranscriptSegment& segment = transcript.segments[s];
        // `working` may be shorter than the segment list; segments past its end are copied as they
        // are.
        result.segments.push_back(s < working.size() && working[s] ? WordFixes::finished(*working[s], segment)
                                                                   : segment);
    }
    return result;
}

Transcript preservingPriorFixes(const Transcript& from, const Transcript& on, const SystemEnv& env) {
    const std::vector<PriorFix> prior = priorFixes(from);
    if (prior.empty() || on.segments.empty()) return on;
    std::vector<CarrySought> sought;
    sought.reserve(prior.size());
    for (const auto& fix : prior) {
        const bool revert = fix.kind == TranscriptWordFixKind::reviewRevert;
        // The new revision is expected to show heard words again. A correction or term is
        // therefore sought by what was heard, but a revert by its visible text, which is the heard
        // wording put back.
        sought.push_back(CarrySought{&fix.segmentID, revert ? &fix.visible : &fix.heard, &fix.location});
    }
    std::vector<std::optional<WordFixes::Working>> working;
    working.reserve(on.segments.size());
    for (const auto& segment : on.segments) working.push_back(WordFixes::Working::of(segment, true));
    std::set<std::size_t> used;
    bool changed = false;
    for (std::size_t s = 0; s < on.segments.size(); ++s) {
        if (!working[s]) continue;
        // Applying a replacement can shift the text behind it, so each round searches the changed
        // copy afresh instead of using stored ranges.
        while (auto winner = carryPass(sought, used, *working[s], on.segments[s])) {
            const PriorFix& fix = prior[winner->index];
            // For a revert this writes the very text that was searched for; what matters then is
            // the kind and the turned-down text that go with it.
            const WordFixes::Replacement replacement{carryRange(winner->found.match), fix.visible, fix.kind, fix.heard,
                                                     std::nullopt, std::nullopt, std::nullopt};
            WordFixes::Working next = WordFixes::applying({replacement}, *working[s]);
            // A replacement may leave the copy equal to what it was, and that alone makes no new
            // revision. The fix counts as used either way, which is what ends the loop.
            if (next != *working[s]) changed = true;
            working[s] = std::move(next);
            used.insert(winner->index);
        }
    }
    if (!changed) return on;
    return fixedRevision(on, working, env);
}

void preserveReviewReverts(const std::optional<Transcript>& from, const Transcript& in,
                           std::vector<std::optional<WordFixes::Working>>& working) {
    const std::vector<RevertedFix> reverts = reviewReverts(from);
    if (reverts.empty()) return;
    std::vector<CarrySought> sought;
    sought.reserve(reverts.size());
    for (const auto& revert : reverts) sought.push_back(CarrySought{&revert.segmentID, &revert.visible, &revert.location});
    std::set<std::size_t> used;
    // The smaller size keeps both lists within their bounds.
    const std::size_t count = std::min(in.segments.size(), working.size());
    for (std::size_t s = 0; s < count; ++s) {
        if (!working[s]) continue;
        while (auto winner = carryPass(sought, used, *working[s], in.segments[s])) {
            // The new mark makes carryFind skip this spot in the next round, so a second revert
            // with the same text has to find a place of its own.
            working[s]->marks.push_back(WordFixes::Working::Mark{carryRange(winner->found.match),
                                                                 reverts[winner->index].rejected,
                                                                 TranscriptWordFixKind::reviewRevert, std::nullopt,
                                                                 std::nullopt});
            used.insert(winner->index);
        }
    }
}

}  // namespace auren::WordFixStage
