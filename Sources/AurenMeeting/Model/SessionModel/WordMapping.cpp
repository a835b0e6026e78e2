/*
 * Works out, for two revisions of a transcript, which old words each new word comes from, and the
 * reverse. One constructor compares any two revisions, pairing segments by id and mapping them in
 * groups of neighbours; the other follows a single review edit or its undo. Both store all words
 * in one flat list, describe each new segment by a range into it, and append owners word by word
 * in transcript order. Building the reverse lists comes last, because it reads the finished ranges
 * and owners. Revisions that do not fit together are refused with an exception instead of being
 * mapped in part.
 */
#include "AurenMeeting/Model/SessionModel/WordMapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <span>
#include <tuple>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Model/SessionModel/WordProvenance.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

namespace {

// The most owners one review replacement may give out (replaced words times
// replacement words).
constexpr std::int64_t wordMappingPairLimit = 1'000'000;

AurenError wordMappingChanged() {
    return AurenError::invalidInput("The fixed transcript changed its segments, so speaker labels cannot be kept.");
}

AurenError wordMappingEditMismatch() {
    return AurenError::invalidInput("The edited transcript does not match the speaker labels' words.");
}

// Called between groups or segments, so a stop request takes effect only there. Since it throws
// inside a constructor, the caller never gets a half-built mapping.
void wordMappingPoll(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// The part of an id before its last "/" when a decimal number follows it
// ("x/2" -> "x"); any other id is its own family.
std::string_view wordMappingFamily(std::string_view id) {
    // Only the last slash counts: "x/2/3" gives "x/2", while "x/" and "x/a" stay whole. The result
    // is a view into the id and must not outlive it.
    const auto slash = id.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == id.size()) return id;
    const std::string_view tail = id.substr(slash + 1);
    if (!std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; })) return id;
    return id.substr(0, slash);
}

// The revision a transcript's words were last derived from by fixes.
const std::string& wordMappingBaseKey(const Transcript& transcript) {
    // A live correction takes precedence over a fix, and a transcript with neither is its own
    // base. So a transcript A and one fixed from A share the key A.
    if (transcript.liveCorrectedFrom) return *transcript.liveCorrectedFrom;
    if (transcript.fixedFrom) return *transcript.fixedFrom;
    return transcript.id;
}

bool wordMappingSameTexts(std::span<const EffectiveWord> a, std::size_t aFrom, std::span<const EffectiveWord> b,
                          std::size_t bFrom, std::size_t count) {
    if (aFrom + count > a.size() || bFrom + count > b.size()) return false;
    for (std::size_t k = 0; k < count; ++k) {
        if (a[aFrom + k].text != b[bFrom + k].text) return false;
    }
    return true;
}

bool wordMappingFinite(std::span<const EffectiveWord> words) {
    return std::all_of(words.begin(), words.end(),
                       [](const EffectiveWord& word) { return std::isfinite(word.start) && std::isfinite(word.end); });
}

// The edit must cover exactly this range; a wider or overlapping one does not count as the mark of
// the move.
bool wordMappingHasEdit(const TranscriptSegment& segment, std::int64_t first, std::int64_t end) {
    if (!segment.fixes) return false;
    return std::any_of(segment.fixes->begin(), segment.fixes->end(), [&](const TranscriptWordFix& fix) {
        return fix.kind == TranscriptWordFixKind::reviewEdit && fix.first == first && fix.end == end;
    });
}

// An old segment index for a new segment without an old namesake.
constexpr std::size_t wordMappingNone = std::numeric_limits<std::size_t>::max();

// The timed words of the segments, the least their effective words number.
std::size_t wordMappingTimedWords(const std::vector<TranscriptSegment>& segments) {
    std::size_t count = 0;
    for (const auto& segment : segments) count += segment.words.size();
    return count;
}

}  // namespace

// Returns a position, not a pointer, because later appends may move the list's storage. Ranges
// that store such positions stay valid.
std::size_t WordMapping::keepWords(std::vector<EffectiveWord>&& words) {
    const std::size_t first = words_.size();
    words_.insert(words_.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    return first;
}

// Checks for damage first and maps only afterwards. The loops stop at the first damage found, and
// the error is thrown in one place below, before any range is used.
WordMapping::WordMapping(const Transcript& from, const Transcript& to, std::stop_token stop) {
    const std::size_t count = to.segments.size();
    // The new segments' places index the old segments too: a new id seen
    // twice, or an old one, marks the revisions damaged.
    order_.reserve(count);
    place_.reserve(count);
    bool damaged = false;
    for (std::size_t k = 0; k < count; ++k) {
        order_.push_back(to.segments[k].id);
        // The insertion stands left of the `||` so that it runs for every segment, even once
        // damage has been seen.
        damaged = !place_.emplace(to.segments[k].id, k).second || damaged;
    }
    constexpr std::size_t none = wordMappingNone;
    std::vector<std::size_t> oldOf(count, none);
    bool oldOnly = false;  // an old id without a new namesake
    for (std::size_t k = 0; k < from.segments.size() && !damaged; ++k) {
        const auto found = place_.find(std::string_view(from.segments[k].id));
        if (found == place_.end()) {
            // A missing namesake is not damage by itself; it is only noted here, and the segment
            // counts are compared after mapping.
            oldOnly = true;
        } else if (oldOf[found->second] != none) {
            damaged = true;
        } else {
            oldOf[found->second] = k;
        }
    }
    // Repeated old ids with a new namesake were caught above through `oldOf`. With old ids a, b, b
    // and only a in the new revision, neither b reaches that check, so they are looked for
    // separately.
    if (oldOnly && !damaged) damaged = TranscriptWordEdit::hasRepeatedSegmentIDs(from);
    // A new segment equal to its old namesake shares its words, and is as
    // sound as that one; every other one is checked on its own words. Every
    // segment's effective words are computed once and serve both the damage
    // check and the mapping.
    std::vector<char> unchanged(count, 0);
    std::size_t changedWords = 0;
    for (std::size_t k = 0; k < count && !damaged; ++k) {
        if (oldOf[k] != none) unchanged[k] = from.segments[oldOf[k]] == to.segments[k] ? 1 : 0;
        if (unchanged[k] == 0) changedWords += to.segments[k].words.size();
    }
    words_.reserve(wordMappingTimedWords(from.segments) + changedWords);
    std::vector<std::pair<std::size_t, std::size_t>> oldWords;  // by old index: first, count
    oldWords.reserve(from.segments.size());
    for (std::size_t k = 0; k < from.segments.size() && !damaged; ++k) {
        auto words = WordTiming::effectiveWords(from.segments[k]);
        damaged = TranscriptWordEdit::isDamaged(from.segments[k], words);
        // The position and count are noted before the words are moved into the flat list, which
        // changes both sizes.
        oldWords.emplace_back(words_.size(), words.size());
        keepWords(std::move(words));
    }
    ranges_.resize(count);
    for (std::size_t k = 0; k < count && !damaged; ++k) {
        Range& range = ranges_[k];
        // A new segment without a namesake keeps an empty old range; `mapGroups` refuses it later.
        if (oldOf[k] != none) std::tie(range.oldFirst, range.oldCount) = oldWords[oldOf[k]];
        if (unchanged[k] != 0) {
            // Both sides point at the same stored words, so an unchanged segment costs no second
            // copy.
            range.freshFirst = range.oldFirst;
            range.freshCount = range.oldCount;
            continue;
        }
        auto words = WordTiming::effectiveWords(to.segments[k]);
        damaged = TranscriptWordEdit::isDamaged(to.segments[k], words);
        // The count must be read before the next line moves the words away.
        range.freshCount = words.size();
        range.freshFirst = keepWords(std::move(words));
    }
    if (damaged) {
        throw AurenError::invalidInput(
            "The transcript's words or word fixes are damaged, so speaker labels cannot be kept.");
    }
    const bool commonBase = wordMappingBaseKey(from) == wordMappingBaseKey(to);

    mapGroups(from, to, oldOf, unchanged, commonBase, stop);
    // By now every new segment has its own old namesake, so a differing count can only mean that
    // old segments were lost. Three old segments and two new ones end here.
    if (count != from.segments.size()) throw wordMappingChanged();
    index();
}

// Splits the new segments into runs of neighbours with the same id family and track, and maps each
// run by the simplest way that fits: identity, segment by segment, or as one combined line.
void WordMapping::mapGroups(const Transcript& from, const Transcript& to, const std::vector<std::size_t>& oldOf,
                            const std::vector<char>& unchanged, bool commonBase, const std::stop_token& stop) {
    const std::size_t count = to.segments.size();
    ownerList_.reserve(words_.size());
    ownerEnds_.reserve(words_.size());
    std::size_t first = 0;
    while (first < count) {
        const TranscriptSegment& head = to.segments[first];
        const std::string_view family = wordMappingFamily(head.id);
        // Only adjacent segments join. "x/1" and "x/2" on one track form a group; a following "y",
        // or an "x/3" on another track, starts the next.
        std::size_t end = first + 1;
        while (end < count && wordMappingFamily(to.segments[end].id) == family
               && to.segments[end].track == head.track) {
            ++end;
        }
        wordMappingPoll(stop);
        bool same = true;
        for (std::size_t k = first; k < end; ++k) {
            if (oldOf[k] == wordMappingNone) throw wordMappingChanged();
            // One changed segment takes the whole group off the identity path, since words may
            // have moved between its parts.
            same = same && unchanged[k] != 0;
        }
        if (same) {
            for (std::size_t k = first; k < end; ++k) mapIdentity(k);
        } else {
            std::vector<const TranscriptSegment*> before;
            std::vector<const TranscriptSegment*> after;
            for (std::size_t k = first; k < end; ++k) {
                before.push_back(&from.segments[oldOf[k]]);
                after.push_back(&to.segments[k]);
            }
            // When `mapIndividually` returns false it has not yet appended any owners, so
            // `mapCombined` can start from the same state.
            if (!mapIndividually(before, after, first, commonBase)) mapCombined(before, after, first, commonBase);
        }
        first = end;
    }
}

// Gives each new word the old word with the same number. The caller must have set the range
// already and made sure that both sides have equally many words.
void WordMapping::mapIdentity(std::size_t place) {
    Range& range = ranges_[place];
    range.endsFirst = ownerEnds_.size();
    range.identity = true;
    for (std::size_t j = 0; j < range.freshCount; ++j) {
        ownerList_.push_back(Word{place, static_cast<std::int64_t>(j)});
        endWord();
    }
}

// Maps each segment of a group against its own namesake. Returns false when an old and a new
// segment do not cover the same base words, in which case the group has to be mapped as a whole.
bool WordMapping::mapIndividually(const std::vector<const TranscriptSegment*>& before,
                                  const std::vector<const TranscriptSegment*>& after, std::size_t first,
                                  bool commonBase) {
    std::vector<std::vector<std::vector<std::int64_t>>> coverages;
    coverages.reserve(after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        const Range& range = ranges_[first + k];
        const auto old = wordsOf(range.oldFirst, range.oldCount);
        const auto fresh = wordsOf(range.freshFirst, range.freshCount);
        // Infinite or NaN times are refused before the words are handed on to the coverage step.
        if (!wordMappingFinite(old) || !wordMappingFinite(fresh)) {
            throw AurenError::invalidInput("The transcript has unusable word timing, so speaker labels cannot be kept.");
        }
        // A lone segment has no neighbour in its group to exchange words with, and without a
        // common base the base words of the two sides could not be compared.
        if (after.size() >= 2 && commonBase) {
            const auto oldBase = WordProvenance::origins(*before[k], static_cast<std::int64_t>(old.size()));
            const auto newBase = WordProvenance::origins(*after[k], static_cast<std::int64_t>(fresh.size()));
            if (oldBase.baseWords != newBase.baseWords) return false;
        }
        coverages.push_back(WordProvenance::ownerCoverage(*before[k], old, *after[k], fresh, commonBase));
    }
    // Owners are appended only after all segments of the group have passed, which keeps the shared
    // lists untouched when this method gives up or throws.
    for (std::size_t k = 0; k < after.size(); ++k) {
        ranges_[first + k].endsFirst = ownerEnds_.size();
        for (const auto& indices : coverages[k]) {
            for (const std::int64_t index : indices) ownerList_.push_back(Word{first + k, index});
            endWord();
        }
    }
    return true;
}

// Maps a group as if it were one long segment, so that a new word may be owned by an old word of a
// neighbouring segment.
void WordMapping::mapCombined(const std::vector<const TranscriptSegment*>& before,
                              const std::vector<const TranscriptSegment*>& after, std::size_t first,
                              bool commonBase) {
    const Combined old = combined(before);
    const Combined fresh = combined(after);
    const auto coverage = WordProvenance::ownerCoverage(old.segment, fresh.segment, commonBase);
    // There must be one entry per new word, because the loop below reads the coverage by running
    // position.
    if (coverage.size() != fresh.refs.size()) throw wordMappingChanged();
    // The old line's words as places: the group's segments pair by position.
    std::vector<Word> line;
    // Turns a position in the combined old line back into a segment and word. If the group starts
    // at place 4 and its segments had 3 and 2 old words, position 3 is word 0 of place 5.
    line.reserve(old.refs.size());
    for (std::size_t k = 0; k < before.size(); ++k) {
        for (std::size_t j = 0; j < ranges_[first + k].oldCount; ++j) {
            line.push_back(Word{first + k, static_cast<std::int64_t>(j)});
        }
    }
    std::size_t offset = 0;
    for (std::size_t k = 0; k < after.size(); ++k) {
        Range& range = ranges_[first + k];
        range.endsFirst = ownerEnds_.size();
        for (std::size_t i = 0; i < range.freshCount; ++i) {
            for (const std::int64_t p : coverage[offset + i]) ownerList_.push_back(line[static_cast<std::size_t>(p)]);
            endWord();
        }
        // The next segment's coverage begins right after this one's words.
        offset += range.freshCount;
    }
}

WordMapping::Combined WordMapping::combined(const std::vector<const TranscriptSegment*>& segments) {
    Combined result;
    std::vector<TranscriptWordFix> fixes;
    std::int64_t total = 0;
    for (const TranscriptSegment* segment : segments) {
        const auto count = static_cast<std::int64_t>(WordTiming::effectiveWordCount(*segment));
        for (const auto& fix : segment->fixes.value_or(std::vector<TranscriptWordFix>{})) {
            TranscriptWordFix shifted = fix;
            // Fixes count words within their own segment, so they move by the number of words
            // before it: after a segment of 3 words, a fix from 0 to 1 becomes 3 to 4. `total` may
            // therefore grow only after this loop.
            shifted.first += total;
            shifted.end += total;
            fixes.push_back(std::move(shifted));
        }
        for (std::int64_t j = 0; j < count; ++j) result.refs.push_back(WordRef{segment->id, j});
        total += count;
    }
    TranscriptSegment& made = result.segment;
    made.id = newUUIDString();
    made.start = 0;
    // One time unit per word, and at least 1, so that a group without words still gets an end
    // after its start.
    made.end = static_cast<double>(std::max<std::int64_t>(1, total));
    // Each word takes at most five characters with its space: 3 words make 14, within the 15
    // reserved.
    made.text.reserve(static_cast<std::size_t>(total) * 5);
    for (std::int64_t j = 0; j < total; ++j) made.text += j == 0 ? "word" : " word";
    if (!fixes.empty()) made.fixes = std::move(fixes);
    return result;
}

// Maps a known review edit. Only the edited segment may differ in its words; all others must read
// the same, or the edit does not belong to these revisions.
WordMapping::WordMapping(const Transcript& from, const Transcript& to, const ReviewWordMove& move, bool undo,
                         std::stop_token stop) {
    // Equal counts, unique old ids and the check in the loop below together prove that both
    // revisions hold the same set of ids. Their order may still differ, so old segments are looked
    // up by id.
    if (from.segments.size() != to.segments.size() || TranscriptWordEdit::hasRepeatedSegmentIDs(from)) {
        throw wordMappingEditMismatch();
    }
    std::unordered_map<std::string_view, const TranscriptSegment*> oldByID;
    oldByID.reserve(from.segments.size());
    for (const auto& segment : from.segments) oldByID.emplace(segment.id, &segment);
    order_.reserve(to.segments.size());
    place_.reserve(to.segments.size());
    for (std::size_t k = 0; k < to.segments.size(); ++k) {
        const TranscriptSegment& segment = to.segments[k];
        if (!oldByID.contains(segment.id) || !place_.emplace(segment.id, k).second) throw wordMappingEditMismatch();
        order_.push_back(segment.id);
    }
    // An edit starts at the same word on both sides; only its end can differ.
    if (!oldByID.contains(move.segmentID) || move.replaced.lowerBound != move.replacement.lowerBound
        || move.replaced.lowerBound < 0) {
        throw wordMappingEditMismatch();
    }
    ranges_.resize(to.segments.size());
    for (std::size_t k = 0; k < to.segments.size(); ++k) {
        wordMappingPoll(stop);
        const TranscriptSegment& segment = to.segments[k];
        const TranscriptSegment& old = *oldByID.at(segment.id);
        if (segment.id == move.segmentID) {
            mapMoved(old, segment, move, undo, k);
            continue;
        }
        auto oldWords = WordTiming::effectiveWords(old);
        auto newWords = WordTiming::effectiveWords(segment);
        // The counts are compared as well, since the text comparison alone would not notice extra
        // old words at the end.
        if (oldWords.size() != newWords.size() || !wordMappingSameTexts(oldWords, 0, newWords, 0, newWords.size())) {
            throw wordMappingEditMismatch();
        }
        Range& range = ranges_[k];
        range.oldCount = oldWords.size();
        range.oldFirst = keepWords(std::move(oldWords));
        range.freshCount = newWords.size();
        range.freshFirst = keepWords(std::move(newWords));
        // This reads the new word count from the range, so the range has to be filled first.
        mapIdentity(k);
    }
    index();
}

// Maps the edited segment in one of three cases: all its words deleted, all restored, or a run of
// words replaced by another. Each case is checked against the actual words before owners are
// written.
void WordMapping::mapMoved(const TranscriptSegment& old, const TranscriptSegment& fresh, const ReviewWordMove& move,
                           bool undo, std::size_t place) {
    auto oldWords = WordTiming::effectiveWords(old);
    auto newWords = WordTiming::effectiveWords(fresh);
    const auto oldCount = static_cast<std::int64_t>(oldWords.size());
    const auto newCount = static_cast<std::int64_t>(newWords.size());
    const HalfOpenRange replaced = move.replaced;
    const HalfOpenRange replacement = move.replacement;
    const std::int64_t lower = replaced.lowerBound;
    // A move that neither takes nor gives words matches none of the three cases.
    if (replaced.isEmpty() && replacement.isEmpty()) throw wordMappingEditMismatch();
    // The owners of each new word, as a number of old words from `from`:
    // none for a restored word, one for a kept word, every replaced word for
    // a replacing one.
    std::int64_t replacedCount = 0;
    std::int64_t replacementCount = 0;
    if (replacement.isEmpty()) {
        // The whole segment deleted: its words went into its removed record.
        const bool whole = newCount == 0 && fresh.removed && !old.removed && lower == 0
                           && replaced.upperBound == oldCount;
        if (!whole) throw wordMappingEditMismatch();
    } else if (replaced.isEmpty()) {
        // The whole segment restored; the plan gives its words back to the
        // turns that held them.
        const bool whole = oldCount == 0 && old.removed && !fresh.removed && lower == 0
                           && replacement.upperBound == newCount;
        if (!whole) throw wordMappingEditMismatch();
    } else {
        replacedCount = replaced.count();
        replacementCount = replacement.count();
        // The number of kept words must be equal on both sides. The limit is tested by division
        // first, so the product is computed only when it cannot overflow; the divisor is not zero
        // because the replacement is not empty here.
        const bool fits = replaced.upperBound <= oldCount && replacement.upperBound <= newCount
                          && newCount - replacementCount == oldCount - replacedCount
                          && replacedCount <= wordMappingPairLimit / replacementCount
                          && replacedCount * replacementCount <= wordMappingPairLimit;
        if (!fits) throw wordMappingEditMismatch();
        const auto lowerIndex = static_cast<std::size_t>(lower);
        // All words before and after the replaced run must be unchanged, otherwise the shifted
        // numbers used below would point to the wrong old words.
        const bool keptAround =
            wordMappingSameTexts(oldWords, 0, newWords, 0, lowerIndex)
            && wordMappingSameTexts(oldWords, static_cast<std::size_t>(replaced.upperBound), newWords,
                                    static_cast<std::size_t>(replacement.upperBound),
                                    static_cast<std::size_t>(newCount - replacement.upperBound));
        // The edit's mark lies in the revision that contains the edit: the new one normally, the
        // old one when undoing.
        const bool marked = undo ? wordMappingHasEdit(old, lower, replaced.upperBound)
                                 : wordMappingHasEdit(fresh, lower, replacement.upperBound);
        if (!keptAround || !marked) throw wordMappingEditMismatch();
    }
    Range& range = ranges_[place];
    range.oldCount = oldWords.size();
    range.freshCount = newWords.size();
    range.endsFirst = ownerEnds_.size();
    const bool restored = replaced.isEmpty();
    // With 5 old words, 1 to 3 replaced by the single new word 1, the 4 new words get these
    // owners: word 0 has 0, word 1 has 1 and 2, word 2 has 2 - 1 + 2 = 3, and word 3 has 4.
    for (std::int64_t i = 0; i < newCount; ++i) {
        if (!restored && i < lower) {
            ownerList_.push_back(Word{place, i});
        } else if (!restored && i < replacement.upperBound) {
            for (std::int64_t w = lower; w < replaced.upperBound; ++w) ownerList_.push_back(Word{place, w});
        } else if (!restored) {
            ownerList_.push_back(Word{place, i - replacementCount + replacedCount});
        }
        // Called for restored words too, so that a word without owners still takes its place in
        // the list of ends.
        endWord();
    }
    // The words are moved only now, because the checks above still compare their texts.
    range.oldFirst = keepWords(std::move(oldWords));
    range.freshFirst = keepWords(std::move(newWords));
}

// Turns the owner lists around, from old words to the new words they own, in two passes: count
// first, then fill. No list per word has to be allocated.
void WordMapping::index() {
    // The old words' slots, a segment after another.
    const std::size_t count = ranges_.size();
    // One entry more than there are segments, so the last one is the total. Old counts of 3 and 2
    // give 0, 3, 5.
    ownedFirst_.assign(count + 1, 0);
    for (std::size_t p = 0; p < count; ++p) ownedFirst_[p + 1] = ownedFirst_[p] + ranges_[p].oldCount;
    ownedEnd_.assign(count, 0);
    // How many new words each old word owns, then where its words begin; the
    // owners of a segment only name old words it has (its own, or its
    // group's).
    ownedEnds_.assign(ownedFirst_[count], 0);
    for (const Word& owner : ownerList_) {
        ++ownedEnds_[ownedFirst_[owner.segment] + static_cast<std::size_t>(owner.word)];
        // One past the highest old word that owns anything in the segment; it stays 0 when none
        // does.
        ownedEnd_[owner.segment] = std::max(ownedEnd_[owner.segment], owner.word + 1);
    }
    std::size_t start = 0;
    // Replaces each count by the sum of those before it: 2, 0, 1 becomes 0, 2, 2. `std::exchange`
    // hands back the old count while storing the start.
    for (std::size_t& slot : ownedEnds_) start += std::exchange(slot, start);
    // Filled in transcript order, each slot's cursor ends one past its words.
    ownedList_.resize(ownerList_.size());
    for (std::size_t p = 0; p < count; ++p) {
        const Segment segment = segmentAt(p);
        for (std::size_t j = 0; j < segment.fresh.size(); ++j) {
            for (const Word& owner : segment.owners(j)) {
                // Each write advances its slot's cursor, so 0, 2, 2 ends as 2, 2, 3. A slot's
                // words then begin where the previous slot ends, and an old word that owns nothing
                // has an empty stretch.
                std::size_t& cursor = ownedEnds_[ownedFirst_[owner.segment] + static_cast<std::size_t>(owner.word)];
                ownedList_[cursor++] = Word{p, static_cast<std::int64_t>(j)};
            }
        }
    }
}

}  // namespace auren
