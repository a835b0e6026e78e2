/*
 * Works out, for each word of a new transcript revision, which words of the old revision own it,
 * so that speaker turns can follow a change of words. One constructor derives the owners from the
 * word fixes of both revisions, the other from a single review edit or its undo. Both fill
 * segments_ first, then order_, and call index() last, which turns the owners around into a lookup
 * from old word to new words. The span, timing and split queries read these tables and change
 * nothing. Revisions that cannot be matched are refused with an exception rather than mapped by
 * guesswork.
 */
#include "AurenMeeting/PostProcessing/WordMapping.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/PostProcessing/TranscriptWordEdit.hpp"
#include "AurenMeeting/PostProcessing/WordProvenance.hpp"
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

AurenError wordMappingTurnLost(const std::string& turnID) {
    return AurenError::invalidInput("Speaker labels cannot be kept across this word change (turn " + turnID + ").");
}

void wordMappingPoll(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// The part of an id before its last "/" when a decimal number follows it
// ("x/2" -> "x"); any other id is its own family.
std::string_view wordMappingFamily(std::string_view id) {
    // Only the last part is cut, so "x/2/3" gives "x/2", while "x/" and "x/2a" stay whole. The
    // result is a view into the given id and must not outlive it.
    const auto slash = id.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == id.size()) return id;
    const std::string_view tail = id.substr(slash + 1);
    if (!std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; })) return id;
    return id.substr(0, slash);
}

// The revision a transcript's words were last derived from by fixes.
const std::string& wordMappingBaseKey(const Transcript& transcript) {
    // The order matters: a transcript that names both revisions is keyed by where its live
    // corrections started. Two transcripts with equal keys count as having a common base.
    if (transcript.liveCorrectedFrom) return *transcript.liveCorrectedFrom;
    if (transcript.fixedFrom) return *transcript.fixedFrom;
    return transcript.id;
}

// Word j of the segment is owned by the old word j of the same id alone.
WordMapping::Segment wordMappingIdentity(const std::string& id, std::vector<EffectiveWord> old,
                                         std::vector<EffectiveWord> fresh) {
    WordMapping::Segment entry;
    entry.owners.reserve(fresh.size());
    for (std::size_t j = 0; j < fresh.size(); ++j) {
        entry.owners.push_back({WordRef{id, static_cast<std::int64_t>(j)}});
    }
    entry.old = std::move(old);
    entry.fresh = std::move(fresh);
    return entry;
}

bool wordMappingSameTexts(const std::vector<EffectiveWord>& a, std::size_t aFrom, const std::vector<EffectiveWord>& b,
                          std::size_t bFrom, std::size_t count) {
    // A stretch that runs past either list counts as different, so callers need not check the
    // bounds first. A count of zero within both lists is equal.
    if (aFrom + count > a.size() || bFrom + count > b.size()) return false;
    for (std::size_t k = 0; k < count; ++k) {
        if (a[aFrom + k].text != b[bFrom + k].text) return false;
    }
    return true;
}

bool wordMappingFinite(const std::vector<EffectiveWord>& words) {
    return std::all_of(words.begin(), words.end(),
                       [](const EffectiveWord& word) { return std::isfinite(word.start) && std::isfinite(word.end); });
}

// The range must agree exactly; a reviewEdit that merely overlaps it or contains it does not
// count.
bool wordMappingHasEdit(const TranscriptSegment& segment, std::int64_t first, std::int64_t end) {
    if (!segment.fixes) return false;
    return std::any_of(segment.fixes->begin(), segment.fixes->end(), [&](const TranscriptWordFix& fix) {
        return fix.kind == TranscriptWordFixKind::reviewEdit && fix.first == first && fix.end == end;
    });
}

}  // namespace

// Maps two whole revisions whose segments must carry the same ids. All segments are checked for
// damage before anything is mapped, then runs of related segments are mapped one group at a time,
// with a chance to cancel before each group.
WordMapping::WordMapping(const Transcript& from, const Transcript& to, std::stop_token stop) {
    // Every segment's effective words are computed once and serve both the
    // damage check and the mapping.
    std::unordered_map<std::string_view, std::size_t> oldByID;
    // The keys are views of the ids inside the old transcript, which stays unchanged while the
    // mapping is built.
    oldByID.reserve(from.segments.size());
    bool damaged = false;
    std::vector<std::vector<EffectiveWord>> oldWords;
    oldWords.reserve(from.segments.size());
    for (std::size_t k = 0; k < from.segments.size(); ++k) {
        const TranscriptSegment& segment = from.segments[k];
        // The insertion stands before the "or" so that it also runs once damage is known; a
        // repeated id counts as damage. In the check two lines below the order is reversed, which
        // skips needless work.
        damaged = !oldByID.emplace(segment.id, k).second || damaged;
        oldWords.push_back(WordTiming::effectiveWords(segment));
        damaged = damaged || TranscriptWordEdit::isDamaged(segment, oldWords.back());
    }
    // A new segment equal to its old namesake is as sound as that one, and
    // has its words.
    std::unordered_set<std::string_view> newIDs;
    newIDs.reserve(to.segments.size());
    std::vector<std::optional<std::size_t>> oldOf(to.segments.size());
    std::vector<char> unchanged(to.segments.size(), 0);
    for (std::size_t k = 0; k < to.segments.size(); ++k) {
        const TranscriptSegment& segment = to.segments[k];
        damaged = !newIDs.insert(segment.id).second || damaged;
        const auto old = oldByID.find(segment.id);
        if (old != oldByID.end()) {
            oldOf[k] = old->second;
            unchanged[k] = from.segments[old->second] == segment ? 1 : 0;
        }
        // Only a segment that differs from its namesake, or has none, needs its own check, because
        // an equal one was already judged with the old transcript.
        damaged = damaged || (unchanged[k] == 0 && TranscriptWordEdit::isDamaged(segment));
    }
    if (damaged) {
        throw AurenError::invalidInput(
            "The transcript's words or word fixes are damaged, so speaker labels cannot be kept.");
    }
    const bool commonBase = wordMappingBaseKey(from) == wordMappingBaseKey(to);

    segments_.reserve(to.segments.size());
    std::size_t first = 0;
    while (first < to.segments.size()) {
        const TranscriptSegment& head = to.segments[first];
        const std::string_view family = wordMappingFamily(head.id);
        // A group is a run of neighbours with the same family and track, since words may have
        // moved between such pieces. "x/1", "x/2", "y" form two groups; the same family met again
        // after "y" would start a new one.
        std::size_t end = first + 1;
        while (end < to.segments.size() && wordMappingFamily(to.segments[end].id) == family
               && to.segments[end].track == head.track) {
            ++end;
        }
        wordMappingPoll(stop);
        bool same = true;
        for (std::size_t k = first; k < end; ++k) {
            // A new segment without an old namesake has nothing to take its owners from, so the
            // whole mapping is refused.
            if (!oldOf[k]) throw wordMappingChanged();
            same = same && unchanged[k] != 0;
        }
        if (same) {
            for (std::size_t k = first; k < end; ++k) {
                const std::string& id = to.segments[k].id;
                // The words serve as both the old and the new list, so one copy is made before the
                // original is moved away. Ids are unique here, so no later segment needs the moved
                // list.
                auto words = oldWords[*oldOf[k]];
                segments_.insert_or_assign(id, wordMappingIdentity(id, std::move(oldWords[*oldOf[k]]),
                                                                    std::move(words)));
            }
        } else {
            std::vector<const TranscriptSegment*> before;
            std::vector<const TranscriptSegment*> after;
            for (std::size_t k = first; k < end; ++k) {
                before.push_back(&from.segments[*oldOf[k]]);
                after.push_back(&to.segments[k]);
            }
            mapGroup(before, after, commonBase);
        }
        first = end;
    }
    // Each new id is unique and was found among the old ones, so equal counts prove that no old
    // segment has disappeared.
    if (segments_.size() != from.segments.size()) throw wordMappingChanged();
    order_.reserve(to.segments.size());
    for (const auto& segment : to.segments) order_.push_back(segment.id);
    index();
}

// Maps a group segment by segment where that is possible. Otherwise it joins each side into one
// artificial segment, computes the coverage across the joint, and cuts the result back into the
// real segments.
void WordMapping::mapGroup(const std::vector<const TranscriptSegment*>& before,
                           const std::vector<const TranscriptSegment*>& after, bool commonBase) {
    if (mapIndividually(before, after, commonBase, segments_)) return;
    const Combined old = combined(before);
    const Combined fresh = combined(after);
    const auto coverage = WordProvenance::ownerCoverage(old.segment, fresh.segment, commonBase);
    // The coverage is read by joint position below, so it must have one entry for each new word of
    // the group.
    if (coverage.size() != fresh.refs.size()) throw wordMappingChanged();
    std::size_t offset = 0;
    for (std::size_t k = 0; k < after.size(); ++k) {
        Segment entry;
        entry.old = WordTiming::effectiveWords(*before[k]);
        entry.fresh = WordTiming::effectiveWords(*after[k]);
        entry.owners.reserve(entry.fresh.size());
        for (std::size_t i = 0; i < entry.fresh.size(); ++i) {
            std::vector<WordRef> refs;
            // offset is the number of new words in the earlier segments. After a first segment of
            // three words, word 0 of the second reads entry 3. The old positions found there are
            // joint ones too, and old.refs turns them back into a segment and a word.
            for (const std::int64_t p : coverage[offset + i]) refs.push_back(old.refs[static_cast<std::size_t>(p)]);
            entry.owners.push_back(std::move(refs));
        }
        offset += entry.fresh.size();
        segments_.insert_or_assign(after[k]->id, std::move(entry));
    }
}

// Returns false when the group has to be mapped as a whole, and throws when it cannot be mapped at
// all. Finished entries are held back until every segment has passed, so a false result leaves the
// target map as it was.
bool WordMapping::mapIndividually(const std::vector<const TranscriptSegment*>& before,
                                  const std::vector<const TranscriptSegment*>& after, bool commonBase,
                                  std::unordered_map<std::string, Segment>& into) {
    if (before.size() != after.size()) throw wordMappingChanged();
    std::vector<std::pair<std::string, Segment>> entries;
    entries.reserve(after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        const TranscriptSegment& oldSegment = *before[k];
        const TranscriptSegment& newSegment = *after[k];
        auto oldWords = WordTiming::effectiveWords(oldSegment);
        auto newWords = WordTiming::effectiveWords(newSegment);
        if (!wordMappingFinite(oldWords) || !wordMappingFinite(newWords)) {
            throw AurenError::invalidInput("The transcript has unusable word timing, so speaker labels cannot be kept.");
        }
        // With a common base, a segment that stands on a different number of base words than
        // before has exchanged words with a neighbour, and its owners may lie in another segment.
        // A single segment has no neighbour in its group, so the test is left out.
        if (after.size() >= 2 && commonBase) {
            const auto oldBase = WordProvenance::origins(oldSegment, static_cast<std::int64_t>(oldWords.size()));
            const auto newBase = WordProvenance::origins(newSegment, static_cast<std::int64_t>(newWords.size()));
            if (oldBase.baseWords != newBase.baseWords) return false;
        }
        const auto coverage = WordProvenance::ownerCoverage(oldSegment, oldWords, newSegment, newWords, commonBase);
        Segment entry;
        entry.owners.reserve(coverage.size());
        for (const auto& indices : coverage) {
            std::vector<WordRef> refs;
            refs.reserve(indices.size());
            for (const std::int64_t index : indices) refs.push_back(WordRef{oldSegment.id, index});
            entry.owners.push_back(std::move(refs));
        }
        entry.old = std::move(oldWords);
        entry.fresh = std::move(newWords);
        entries.emplace_back(newSegment.id, std::move(entry));
    }
    for (auto& [id, entry] : entries) into.insert_or_assign(std::move(id), std::move(entry));
    return true;
}

// Joins segments into one made of placeholder words, keeping the word counts and fixes. The refs
// list leads from each joint position back to the real segment and word.
WordMapping::Combined WordMapping::combined(const std::vector<const TranscriptSegment*>& segments) {
    Combined result;
    std::vector<TranscriptWordFix> fixes;
    std::int64_t total = 0;
    for (const TranscriptSegment* segment : segments) {
        const auto count = static_cast<std::int64_t>(WordTiming::effectiveWords(*segment).size());
        for (const auto& fix : segment->fixes.value_or(std::vector<TranscriptWordFix>{})) {
            TranscriptWordFix shifted = fix;
            // Fix positions count from the start of their own segment. After a segment of three
            // words, a fix at [0, 1) of the next one becomes [3, 4).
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
    // The length is at least 1, so the segment has a positive duration even when the group has no
    // words.
    made.end = static_cast<double>(std::max<std::int64_t>(1, total));
    // Each word takes five characters with its leading space; the first has none, so three words
    // need 14 of the 15 reserved.
    made.text.reserve(static_cast<std::size_t>(total) * 5);
    for (std::int64_t j = 0; j < total; ++j) made.text += j == 0 ? "word" : " word";
    if (!fixes.empty()) made.fixes = std::move(fixes);
    return result;
}

// Maps a single review edit, or its undo when the flag is set; from is the revision before the
// step in either case. Just one segment may have changed its words, and all others must keep their
// texts, though their times may differ.
WordMapping::WordMapping(const Transcript& from, const Transcript& to, const ReviewWordMove& move, bool undo,
                         std::stop_token stop) {
    if (from.segments.size() != to.segments.size() || TranscriptWordEdit::hasRepeatedSegmentIDs(from)) {
        throw wordMappingEditMismatch();
    }
    std::unordered_map<std::string_view, const TranscriptSegment*> oldByID;
    oldByID.reserve(from.segments.size());
    for (const auto& segment : from.segments) oldByID.emplace(segment.id, &segment);
    std::unordered_set<std::string_view> newIDs;
    for (const auto& segment : to.segments) {
        // With equal counts and no repeated old ids, this makes the ids match one to one. The
        // segments may still stand in another order.
        if (!oldByID.contains(segment.id) || !newIDs.insert(segment.id).second) throw wordMappingEditMismatch();
    }
    // Both ranges describe the same place, so they must begin at the same word; only their ends
    // may differ.
    if (!oldByID.contains(move.segmentID) || move.replaced.lowerBound != move.replacement.lowerBound
        || move.replaced.lowerBound < 0) {
        throw wordMappingEditMismatch();
    }
    for (const auto& segment : to.segments) {
        wordMappingPoll(stop);
        const TranscriptSegment& old = *oldByID.at(segment.id);
        if (segment.id == move.segmentID) {
            mapMoved(old, segment, move, undo);
            continue;
        }
        auto oldWords = WordTiming::effectiveWords(old);
        auto newWords = WordTiming::effectiveWords(segment);
        if (oldWords.size() != newWords.size() || !wordMappingSameTexts(oldWords, 0, newWords, 0, newWords.size())) {
            throw wordMappingEditMismatch();
        }
        segments_.insert_or_assign(segment.id, wordMappingIdentity(segment.id, std::move(oldWords), std::move(newWords)));
    }
    order_.reserve(to.segments.size());
    for (const auto& segment : to.segments) order_.push_back(segment.id);
    index();
}

// Handles three cases: the whole segment deleted, the whole segment restored, or a stretch
// rewritten. An empty range on one side is accepted only for a whole segment, and the removed
// records of both revisions must confirm it.
void WordMapping::mapMoved(const TranscriptSegment& old, const TranscriptSegment& fresh, const ReviewWordMove& move,
                           bool undo) {
    Segment entry;
    entry.old = WordTiming::effectiveWords(old);
    entry.fresh = WordTiming::effectiveWords(fresh);
    const auto oldCount = static_cast<std::int64_t>(entry.old.size());
    const auto newCount = static_cast<std::int64_t>(entry.fresh.size());
    const HalfOpenRange replaced = move.replaced;
    const HalfOpenRange replacement = move.replacement;
    const std::int64_t lower = replaced.lowerBound;
    if (replaced.isEmpty() && replacement.isEmpty()) throw wordMappingEditMismatch();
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
        // Each restored word gets an empty owner list, as the old segment has no words to refer
        // to. The list still has one entry for each new word.
        entry.owners.assign(entry.fresh.size(), {});
    } else {
        const std::int64_t replacedCount = replaced.count();
        const std::int64_t replacementCount = replacement.count();
        // The words outside the stretch must be equal in number: ten words with two replaced by
        // three must become eleven, as 11 - 3 = 10 - 2. Dividing the limit tests the pair count
        // without the risk of an overflowing product, and the divisor is not zero since the
        // replacement is not empty here.
        const bool fits = replaced.upperBound <= oldCount && replacement.upperBound <= newCount
                          && newCount - replacementCount == oldCount - replacedCount
                          && replacedCount <= wordMappingPairLimit / replacementCount
                          && replacedCount * replacementCount <= wordMappingPairLimit;
        if (!fits) throw wordMappingEditMismatch();
        const auto lowerIndex = static_cast<std::size_t>(lower);
        const bool keptAround =
            wordMappingSameTexts(entry.old, 0, entry.fresh, 0, lowerIndex)
            && wordMappingSameTexts(entry.old, static_cast<std::size_t>(replaced.upperBound), entry.fresh,
                                    static_cast<std::size_t>(replacement.upperBound),
                                    static_cast<std::size_t>(newCount - replacement.upperBound));
        // The reviewEdit fix is found in the edited revision. For an undo that is the old one,
        // with the mark over the replaced words; otherwise it is the new one, with the mark over
        // the replacement.
        const bool marked = undo ? wordMappingHasEdit(old, lower, replaced.upperBound)
                                 : wordMappingHasEdit(fresh, lower, replacement.upperBound);
        if (!keptAround || !marked) throw wordMappingEditMismatch();
        std::vector<WordRef> rewritten;
        rewritten.reserve(static_cast<std::size_t>(replacedCount));
        for (std::int64_t w = lower; w < replaced.upperBound; ++w) rewritten.push_back(WordRef{old.id, w});
        entry.owners.reserve(entry.fresh.size());
        for (std::int64_t i = 0; i < newCount; ++i) {
            if (i < lower) {
                entry.owners.push_back({WordRef{old.id, i}});
            } else if (i < replacement.upperBound) {
                // It cannot be told which old word became which new one, so each new word of the
                // stretch is owned by all the replaced ones.
                entry.owners.push_back(rewritten);
            } else {
                // Words after the stretch shift by the difference in length. When [2, 4) becomes
                // [2, 5), new word 5 belongs to old word 5 - 3 + 2 = 4.
                entry.owners.push_back({WordRef{old.id, i - replacementCount + replacedCount}});
            }
        }
    }
    segments_.insert_or_assign(fresh.id, std::move(entry));
}

// Builds the reverse lookups and must run after segments_ and order_ are complete. Segments are
// visited in transcript order and words in rising order, so the new words listed for an old word
// are sorted by position; action() relies on this when it takes the first.
void WordMapping::index() {
    owned_.clear();
    place_.clear();
    ownedEnd_.clear();
    std::size_t words = 0;
    for (const auto& [id, segment] : segments_) words += segment.owners.size();
    owned_.reserve(words);
    place_.reserve(order_.size());
    ownedEnd_.reserve(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const std::string& id = order_[i];
        if (!place_.emplace(id, static_cast<std::int64_t>(i)).second) continue;
        const auto found = segments_.find(id);
        if (found == segments_.end()) continue;
        const auto& owners = found->second.owners;
        // Owners come in runs of one old segment: its end is looked up once a run.
        const std::string* endOf = nullptr;
        std::int64_t* end = nullptr;
        for (std::size_t j = 0; j < owners.size(); ++j) {
            for (const WordRef& owner : owners[j]) {
                owned_[owner].push_back(WordRef{id, static_cast<std::int64_t>(j)});
                if (endOf == nullptr || *endOf != owner.segmentID) {
                    // A new entry starts at 0 and is raised to one past the highest owned word of
                    // that old segment. This lets span lookups stop early.
                    end = &ownedEnd_[owner.segmentID];
                    endOf = &owner.segmentID;
                }
                *end = std::max(*end, owner.word + 1);
            }
        }
    }
}

// Carries spans of old words over to the new revision. The words in adding are already new
// positions and join the result without being mapped. Old words that own nothing drop out, so the
// result can be empty.
std::vector<WordSpan> WordMapping::spansAllowingEmpty(const std::vector<WordSpan>& spans,
                                                      const std::vector<WordRef>& adding) const {
    std::vector<WordRef> refs = adding;
    for (const WordSpan& span : spans) {
        const auto end = ownedEnd_.find(span.segmentID);
        if (end == ownedEnd_.end()) continue;
        // The span is cut to the words that can own something, so a negative start or a far too
        // large end costs no extra steps.
        const std::int64_t last = std::min(span.end, end->second);
        for (std::int64_t word = std::max<std::int64_t>(span.first, 0); word < last; ++word) {
            const auto found = owned_.find(WordRef{span.segmentID, word});
            if (found != owned_.end()) refs.insert(refs.end(), found->second.begin(), found->second.end());
        }
    }
    const auto placeOf = [this](const std::string& id) {
        const auto found = place_.find(id);
        return found == place_.end() ? std::int64_t{0} : found->second;
    };
    std::sort(refs.begin(), refs.end(), [&](const WordRef& a, const WordRef& b) {
        const std::int64_t pa = placeOf(a.segmentID);
        const std::int64_t pb = placeOf(b.segmentID);
        if (pa != pb) return pa < pb;
        if (a.word != b.word) return a.word < b.word;
        // The id settles ties between segments that are not in the order list, which all get place
        // 0. Equal words thus end up side by side, as the removal of duplicates requires.
        return a.segmentID < b.segmentID;
    });
    // Several old words can own the same new word. If [2, 4) was rewritten as [2, 5), both old
    // words give 2, 3 and 4, and what remains is the single span [2, 5).
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    std::vector<WordSpan> result;
    for (const WordRef& ref : refs) {
        if (!result.empty() && result.back().segmentID == ref.segmentID && result.back().end == ref.word) {
            ++result.back().end;
        } else {
            result.push_back(WordSpan{ref.segmentID, ref.word, ref.word + 1});
        }
    }
    return result;
}

// Gives the time range of a turn in the new revision. A turn without spans, or with an empty or
// impossible span, is refused as lost, so at least one word has been read when the quality is
// chosen.
WordMapping::Timing WordMapping::timing(const std::vector<WordSpan>& spans, const std::string& turnID) const {
    if (spans.empty()) throw wordMappingTurnLost(turnID);
    Timing result;
    bool anyEstimated = false;
    bool anyMeasured = false;
    bool first = true;
    for (const WordSpan& span : spans) {
        const auto found = segments_.find(span.segmentID);
        if (found == segments_.end() || span.first < 0 || span.first >= span.end
            || span.end > static_cast<std::int64_t>(found->second.fresh.size())) {
            throw wordMappingTurnLost(turnID);
        }
        for (std::int64_t j = span.first; j < span.end; ++j) {
            const EffectiveWord& word = found->second.fresh[static_cast<std::size_t>(j)];
            // The earliest start and the latest end are sought over all words, so the spans need
            // not be in time order.
            if (first || word.start < result.start) result.start = word.start;
            if (first || word.end > result.end) result.end = word.end;
            first = false;
            (word.estimated ? anyEstimated : anyMeasured) = true;
        }
    }
    result.quality = !anyEstimated  ? WordTimingQuality::measured
                     : !anyMeasured ? WordTimingQuality::estimated
                                    : WordTimingQuality::mixed;
    return result;
}

// Compares word by word, with old spans read in the old words and new spans in the new ones. Times
// must be exactly equal. A span that does not fit its segment gives false instead of an exception,
// and two empty lists count as the same.
bool WordMapping::sameTimes(const std::vector<WordSpan>& oldSpans, const std::vector<WordSpan>& newSpans) const {
    const auto collect = [this](const std::vector<WordSpan>& spans, bool old) -> std::optional<std::vector<const EffectiveWord*>> {
        std::vector<const EffectiveWord*> words;
        for (const WordSpan& span : spans) {
            const auto found = segments_.find(span.segmentID);
            if (found == segments_.end()) return std::nullopt;
            const auto& list = old ? found->second.old : found->second.fresh;
            if (span.first < 0 || span.end < span.first || span.end > static_cast<std::int64_t>(list.size())) {
                return std::nullopt;
            }
            for (std::int64_t j = span.first; j < span.end; ++j) words.push_back(&list[static_cast<std::size_t>(j)]);
        }
        return words;
    };
    const auto before = collect(oldSpans, true);
    const auto after = collect(newSpans, false);
    if (!before || !after || before->size() != after->size()) return false;
    for (std::size_t k = 0; k < before->size(); ++k) {
        const EffectiveWord& a = *(*before)[k];
        const EffectiveWord& b = *(*after)[k];
        if (a.start != b.start || a.end != b.end || a.estimated != b.estimated) return false;
    }
    return true;
}

// Moves the point of a split to the new revision; every other kind of edit is returned as it is.
SpeakerEditAction WordMapping::action(const SpeakerEditAction& edit) const {
    const auto* split = std::get_if<SpeakerEditAction::SplitTurn>(&edit.value);
    if (split == nullptr) return edit;
    const WordRef& at = split->at;
    std::optional<WordRef> moved;
    const auto exact = owned_.find(at);
    // The list is in transcript order, so a word that became several is split at the first of
    // them.
    if (exact != owned_.end() && !exact->second.empty()) moved = exact->second.front();
    for (std::size_t i = 0; !moved && i < order_.size(); ++i) {
        const auto found = segments_.find(order_[i]);
        if (found == segments_.end()) continue;
        const auto& owners = found->second.owners;
        for (std::size_t j = 0; !moved && j < owners.size(); ++j) {
            // If the split word owns nothing, the split goes to the first new word that a later
            // word of the same old segment owns. With old word 3 gone and old word 4 now at
            // position 3, a split at 3 stays at 3.
            const bool later = std::any_of(owners[j].begin(), owners[j].end(), [&](const WordRef& owner) {
                return owner.segmentID == at.segmentID && owner.word > at.word;
            });
            if (later) moved = WordRef{order_[i], static_cast<std::int64_t>(j)};
        }
    }
    // This is reached when neither the split word nor a later one of its segment owns a new word,
    // as after the whole segment was deleted.
    if (!moved) throw AurenError::invalidInput("A split speaker turn cannot be kept across this word change.");
    SpeakerEditAction result = edit;
    std::get<SpeakerEditAction::SplitTurn>(result.value).at = *moved;
    return result;
}

}  // namespace auren
