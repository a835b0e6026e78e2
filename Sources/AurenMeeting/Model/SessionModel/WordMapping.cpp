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

AurenError wordMappingTurnLost(const std::string& turnID) {
    return AurenError::invalidInput("Speaker labels cannot be kept across this word change (turn " + turnID + ").");
}

void wordMappingPoll(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// The part of an id before its last "/" when a decimal number follows it
// ("x/2" -> "x"); any other id is its own family.
std::string_view wordMappingFamily(std::string_view id) {
    const auto slash = id.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == id.size()) return id;
    const std::string_view tail = id.substr(slash + 1);
    if (!std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; })) return id;
    return id.substr(0, slash);
}

// The revision a transcript's words were last derived from by fixes.
const std::string& wordMappingBaseKey(const Transcript& transcript) {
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

bool wordMappingHasEdit(const TranscriptSegment& segment, std::int64_t first, std::int64_t end) {
    if (!segment.fixes) return false;
    return std::any_of(segment.fixes->begin(), segment.fixes->end(), [&](const TranscriptWordFix& fix) {
        return fix.kind == TranscriptWordFixKind::reviewEdit && fix.first == first && fix.end == end;
    });
}

// An old segment index for a new segment without an old namesake.
constexpr std::size_t wordMappingNone = std::numeric_limits<std::size_t>::max();

// Whether two segment ids are the same: they are short, so their bytes are
// compared here rather than through a call.
bool wordMappingSameID(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k]) return false;
    }
    return true;
}

// The timed words of the segments, the least their effective words number.
std::size_t wordMappingTimedWords(const std::vector<TranscriptSegment>& segments) {
    std::size_t count = 0;
    for (const auto& segment : segments) count += segment.words.size();
    return count;
}

}  // namespace

std::size_t WordMapping::keepWords(std::vector<EffectiveWord>&& words) {
    const std::size_t first = words_.size();
    words_.insert(words_.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    return first;
}

WordMapping::WordMapping(const Transcript& from, const Transcript& to, std::stop_token stop) {
    const std::size_t count = to.segments.size();
    // The new segments' places index the old segments too: a new id seen
    // twice, or an old one, marks the revisions damaged.
    order_.reserve(count);
    place_.reserve(count);
    bool damaged = false;
    for (std::size_t k = 0; k < count; ++k) {
        order_.push_back(to.segments[k].id);
        damaged = !place_.emplace(to.segments[k].id, k).second || damaged;
    }
    constexpr std::size_t none = wordMappingNone;
    std::vector<std::size_t> oldOf(count, none);
    bool oldOnly = false;  // an old id without a new namesake
    for (std::size_t k = 0; k < from.segments.size() && !damaged; ++k) {
        const auto found = place_.find(std::string_view(from.segments[k].id));
        if (found == place_.end()) {
            oldOnly = true;
        } else if (oldOf[found->second] != none) {
            damaged = true;
        } else {
            oldOf[found->second] = k;
        }
    }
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
        oldWords.emplace_back(words_.size(), words.size());
        keepWords(std::move(words));
    }
    ranges_.resize(count);
    for (std::size_t k = 0; k < count && !damaged; ++k) {
        Range& range = ranges_[k];
        if (oldOf[k] != none) std::tie(range.oldFirst, range.oldCount) = oldWords[oldOf[k]];
        if (unchanged[k] != 0) {
            range.freshFirst = range.oldFirst;
            range.freshCount = range.oldCount;
            continue;
        }
        auto words = WordTiming::effectiveWords(to.segments[k]);
        damaged = TranscriptWordEdit::isDamaged(to.segments[k], words);
        range.freshCount = words.size();
        range.freshFirst = keepWords(std::move(words));
    }
    if (damaged) {
        throw AurenError::invalidInput(
            "The transcript's words or word fixes are damaged, so speaker labels cannot be kept.");
    }
    const bool commonBase = wordMappingBaseKey(from) == wordMappingBaseKey(to);

    mapGroups(from, to, oldOf, unchanged, commonBase, stop);
    if (count != from.segments.size()) throw wordMappingChanged();
    index();
}

void WordMapping::mapGroups(const Transcript& from, const Transcript& to, const std::vector<std::size_t>& oldOf,
                            const std::vector<char>& unchanged, bool commonBase, const std::stop_token& stop) {
    const std::size_t count = to.segments.size();
    ownerList_.reserve(words_.size());
    ownerEnds_.reserve(words_.size());
    std::size_t first = 0;
    while (first < count) {
        const TranscriptSegment& head = to.segments[first];
        const std::string_view family = wordMappingFamily(head.id);
        std::size_t end = first + 1;
        while (end < count && wordMappingFamily(to.segments[end].id) == family
               && to.segments[end].track == head.track) {
            ++end;
        }
        wordMappingPoll(stop);
        bool same = true;
        for (std::size_t k = first; k < end; ++k) {
            if (oldOf[k] == wordMappingNone) throw wordMappingChanged();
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
            if (!mapIndividually(before, after, first, commonBase)) mapCombined(before, after, first, commonBase);
        }
        first = end;
    }
}

void WordMapping::mapIdentity(std::size_t place) {
    Range& range = ranges_[place];
    range.endsFirst = ownerEnds_.size();
    range.identity = true;
    for (std::size_t j = 0; j < range.freshCount; ++j) {
        ownerList_.push_back(Word{place, static_cast<std::int64_t>(j)});
        endWord();
    }
}

bool WordMapping::mapIndividually(const std::vector<const TranscriptSegment*>& before,
                                  const std::vector<const TranscriptSegment*>& after, std::size_t first,
                                  bool commonBase) {
    std::vector<std::vector<std::vector<std::int64_t>>> coverages;
    coverages.reserve(after.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        const Range& range = ranges_[first + k];
        const auto old = wordsOf(range.oldFirst, range.oldCount);
        const auto fresh = wordsOf(range.freshFirst, range.freshCount);
        if (!wordMappingFinite(old) || !wordMappingFinite(fresh)) {
            throw AurenError::invalidInput("The transcript has unusable word timing, so speaker labels cannot be kept.");
        }
        if (after.size() >= 2 && commonBase) {
            const auto oldBase = WordProvenance::origins(*before[k], static_cast<std::int64_t>(old.size()));
            const auto newBase = WordProvenance::origins(*after[k], static_cast<std::int64_t>(fresh.size()));
            if (oldBase.baseWords != newBase.baseWords) return false;
        }
        coverages.push_back(WordProvenance::ownerCoverage(*before[k], old, *after[k], fresh, commonBase));
    }
    for (std::size_t k = 0; k < after.size(); ++k) {
        ranges_[first + k].endsFirst = ownerEnds_.size();
        for (const auto& indices : coverages[k]) {
            for (const std::int64_t index : indices) ownerList_.push_back(Word{first + k, index});
            endWord();
        }
    }
    return true;
}

void WordMapping::mapCombined(const std::vector<const TranscriptSegment*>& before,
                              const std::vector<const TranscriptSegment*>& after, std::size_t first,
                              bool commonBase) {
    const Combined old = combined(before);
    const Combined fresh = combined(after);
    const auto coverage = WordProvenance::ownerCoverage(old.segment, fresh.segment, commonBase);
    if (coverage.size() != fresh.refs.size()) throw wordMappingChanged();
    // The old line's words as places: the group's segments pair by position.
    std::vector<Word> line;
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
    made.end = static_cast<double>(std::max<std::int64_t>(1, total));
    made.text.reserve(static_cast<std::size_t>(total) * 5);
    for (std::int64_t j = 0; j < total; ++j) made.text += j == 0 ? "word" : " word";
    if (!fixes.empty()) made.fixes = std::move(fixes);
    return result;
}

WordMapping::WordMapping(const Transcript& from, const Transcript& to, const ReviewWordMove& move, bool undo,
                         std::stop_token stop) {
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
        if (oldWords.size() != newWords.size() || !wordMappingSameTexts(oldWords, 0, newWords, 0, newWords.size())) {
            throw wordMappingEditMismatch();
        }
        Range& range = ranges_[k];
        range.oldCount = oldWords.size();
        range.oldFirst = keepWords(std::move(oldWords));
        range.freshCount = newWords.size();
        range.freshFirst = keepWords(std::move(newWords));
        mapIdentity(k);
    }
    index();
}

void WordMapping::mapMoved(const TranscriptSegment& old, const TranscriptSegment& fresh, const ReviewWordMove& move,
                           bool undo, std::size_t place) {
    auto oldWords = WordTiming::effectiveWords(old);
    auto newWords = WordTiming::effectiveWords(fresh);
    const auto oldCount = static_cast<std::int64_t>(oldWords.size());
    const auto newCount = static_cast<std::int64_t>(newWords.size());
    const HalfOpenRange replaced = move.replaced;
    const HalfOpenRange replacement = move.replacement;
    const std::int64_t lower = replaced.lowerBound;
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
        const bool fits = replaced.upperBound <= oldCount && replacement.upperBound <= newCount
                          && newCount - replacementCount == oldCount - replacedCount
                          && replacedCount <= wordMappingPairLimit / replacementCount
                          && replacedCount * replacementCount <= wordMappingPairLimit;
        if (!fits) throw wordMappingEditMismatch();
        const auto lowerIndex = static_cast<std::size_t>(lower);
        const bool keptAround =
            wordMappingSameTexts(oldWords, 0, newWords, 0, lowerIndex)
            && wordMappingSameTexts(oldWords, static_cast<std::size_t>(replaced.upperBound), newWords,
                                    static_cast<std::size_t>(replacement.upperBound),
                                    static_cast<std::size_t>(newCount - replacement.upperBound));
        const bool marked = undo ? wordMappingHasEdit(old, lower, replaced.upperBound)
                                 : wordMappingHasEdit(fresh, lower, replacement.upperBound);
        if (!keptAround || !marked) throw wordMappingEditMismatch();
    }
    Range& range = ranges_[place];
    range.oldCount = oldWords.size();
    range.freshCount = newWords.size();
    range.endsFirst = ownerEnds_.size();
    const bool restored = replaced.isEmpty();
    for (std::int64_t i = 0; i < newCount; ++i) {
        if (!restored && i < lower) {
            ownerList_.push_back(Word{place, i});
        } else if (!restored && i < replacement.upperBound) {
            for (std::int64_t w = lower; w < replaced.upperBound; ++w) ownerList_.push_back(Word{place, w});
        } else if (!restored) {
            ownerList_.push_back(Word{place, i - replacementCount + replacedCount});
        }
        endWord();
    }
    range.oldFirst = keepWords(std::move(oldWords));
    range.freshFirst = keepWords(std::move(newWords));
}

void WordMapping::index() {
    // The old words' slots, a segment after another.
    const std::size_t count = ranges_.size();
    ownedFirst_.assign(count + 1, 0);
    for (std::size_t p = 0; p < count; ++p) ownedFirst_[p + 1] = ownedFirst_[p] + ranges_[p].oldCount;
    ownedEnd_.assign(count, 0);
    // How many new words each old word owns, then where its words begin; the
    // owners of a segment only name old words it has (its own, or its
    // group's).
    ownedEnds_.assign(ownedFirst_[count], 0);
    for (const Word& owner : ownerList_) {
        ++ownedEnds_[ownedFirst_[owner.segment] + static_cast<std::size_t>(owner.word)];
        ownedEnd_[owner.segment] = std::max(ownedEnd_[owner.segment], owner.word + 1);
    }
    std::size_t start = 0;
    for (std::size_t& slot : ownedEnds_) start += std::exchange(slot, start);
    // Filled in transcript order, each slot's cursor ends one past its words.
    ownedList_.resize(ownerList_.size());
    for (std::size_t p = 0; p < count; ++p) {
        const Segment segment = segmentAt(p);
        for (std::size_t j = 0; j < segment.fresh.size(); ++j) {
            for (const Word& owner : segment.owners(j)) {
                std::size_t& cursor = ownedEnds_[ownedFirst_[owner.segment] + static_cast<std::size_t>(owner.word)];
                ownedList_[cursor++] = Word{p, static_cast<std::int64_t>(j)};
            }
        }
    }
}

WordMapping::Segment WordMapping::segmentAt(std::size_t place) const noexcept {
    const Range& range = ranges_[place];
    Segment segment;
    segment.old = wordsOf(range.oldFirst, range.oldCount);
    segment.fresh = wordsOf(range.freshFirst, range.freshCount);
    segment.ownerList_ = ownerList_.data();
    segment.ownerEnds_ = std::span<const std::size_t>(ownerEnds_).subspan(range.endsFirst, range.freshCount);
    segment.ownerStart_ = range.endsFirst == 0 ? 0 : ownerEnds_[range.endsFirst - 1];
    return segment;
}

std::optional<WordMapping::Segment> WordMapping::segment(std::string_view id) const {
    const auto found = place_.find(id);
    if (found == place_.end()) return std::nullopt;
    return segmentAt(found->second);
}

std::optional<std::size_t> WordMapping::place(std::string_view id) const {
    const auto found = place_.find(id);
    if (found == place_.end()) return std::nullopt;
    return found->second;
}

std::span<const WordMapping::Word> WordMapping::owned(const WordRef& word) const {
    const auto found = place_.find(std::string_view(word.segmentID));
    if (found == place_.end()) return {};
    return owned(Word{found->second, word.word});
}

std::span<const WordMapping::Word> WordMapping::owned(Word word) const noexcept {
    if (word.segment >= ranges_.size() || word.word < 0
        || word.word >= static_cast<std::int64_t>(ranges_[word.segment].oldCount)) {
        return {};
    }
    const std::size_t slot = ownedFirst_[word.segment] + static_cast<std::size_t>(word.word);
    const std::size_t first = slot == 0 ? 0 : ownedEnds_[slot - 1];
    return {ownedList_.data() + first, ownedEnds_[slot] - first};
}

std::int64_t WordMapping::ownedEnd(std::string_view id) const {
    const auto found = place_.find(id);
    return found == place_.end() ? 0 : ownedEnd_[found->second];
}

std::vector<WordMapping::Key> WordMapping::ownedKeys(const std::vector<WordSpan>& spans,
                                                     const std::vector<WordRef>& adding,
                                                     std::vector<std::size_t>* places) const {
    std::vector<Key> keys;
    keys.reserve(adding.size() + 16);
    for (const WordRef& ref : adding) {
        const auto found = place_.find(std::string_view(ref.segmentID));
        if (found == place_.end()) {
            keys.push_back(Key{0, ref.word, &ref.segmentID, false});
        } else {
            keys.push_back(Key{found->second, ref.word, &order_[found->second], true});
        }
    }
    for (const WordSpan& span : spans) {
        const auto found = place_.find(std::string_view(span.segmentID));
        if (places != nullptr) places->push_back(found == place_.end() ? wordMappingNone : found->second);
        if (found == place_.end()) continue;
        const std::size_t place = found->second;
        const std::int64_t last = std::min(span.end, ownedEnd_[place]);
        for (std::int64_t word = std::max<std::int64_t>(span.first, 0); word < last; ++word) {
            for (const Word& owned : owned(Word{place, word})) {
                keys.push_back(Key{owned.segment, owned.word, &order_[owned.segment], true});
            }
        }
    }
    const auto before = [](const Key& a, const Key& b) {
        if (a.place != b.place) return a.place < b.place;
        if (a.word != b.word) return a.word < b.word;
        return a.id != b.id && *a.id < *b.id;
    };
    // Words owned span by span mostly come in order already.
    if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
    const auto same = [](const Key& a, const Key& b) {
        return a.word == b.word && (a.id == b.id || *a.id == *b.id);
    };
    keys.erase(std::unique(keys.begin(), keys.end(), same), keys.end());
    return keys;
}

std::vector<WordSpan> WordMapping::spansOf(std::span<const Key> keys) {
    std::vector<WordSpan> result;
    const std::string* last = nullptr;  // the id of the last span
    for (const Key& key : keys) {
        if (last != nullptr && result.back().end == key.word && (last == key.id || *last == *key.id)) {
            ++result.back().end;
        } else {
            result.push_back(WordSpan{*key.id, key.word, key.word + 1});
            last = key.id;
        }
    }
    return result;
}

std::vector<WordSpan> WordMapping::spansAllowingEmpty(const std::vector<WordSpan>& spans,
                                                      const std::vector<WordRef>& adding) const {
    return spansOf(ownedKeys(spans, adding));
}

std::size_t WordMapping::placeNear(std::string_view id, std::size_t near) const {
    for (std::size_t guess = near; guess < order_.size() && guess <= near + 1; ++guess) {
        if (wordMappingSameID(order_[guess], id)) return guess;
    }
    const auto found = place_.find(id);
    return found == place_.end() ? wordMappingNone : found->second;
}

std::optional<std::pair<std::size_t, std::size_t>> WordMapping::orderedKeys(const std::vector<WordSpan>& spans,
                                                                          std::span<Key> keys,
                                                                          std::span<std::size_t> places,
                                                                          std::size_t& near) const {
    if (spans.size() > places.size()) return std::nullopt;
    std::size_t count = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const WordSpan& span = spans[k];
        places[k] = placeNear(span.segmentID, near);
        if (places[k] == wordMappingNone) continue;
        const std::size_t place = places[k];
        near = place;
        const std::int64_t last = std::min(span.end, ownedEnd_[place]);
        for (std::int64_t word = std::max<std::int64_t>(span.first, 0); word < last; ++word) {
            for (const Word& owned : owned(Word{place, word})) {
                // Known words of one place share one id: strictly rising
                // (place, word) pairs are sorted without repeats.
                if (count == keys.size()) return std::nullopt;
                if (count > 0) {
                    const Key& previous = keys[count - 1];
                    const bool rising = previous.place < owned.segment
                                        || (previous.place == owned.segment && previous.word < owned.word);
                    if (!rising) return std::nullopt;
                }
                keys[count++] = Key{owned.segment, owned.word, &order_[owned.segment], true};
            }
        }
    }
    return std::pair{count, spans.size()};
}

WordMapping::Carried WordMapping::carry(const std::vector<WordSpan>& spans, const std::vector<WordRef>& adding,
                                        std::size_t* near) const {
    // Most turns hold a few spans whose words come in order: they are carried
    // without allocating anything but the result, and without gathering the
    // new words one by one where their segments are mapped onto themselves.
    if (adding.empty()) {
        std::size_t guess = near != nullptr ? *near : 0;
        if (auto same = carriedOnItself(spans, guess)) {
            if (near != nullptr) *near = guess;
            return std::move(*same);
        }
        std::array<Key, 64> keys;
        std::array<std::size_t, 8> places;
        std::size_t start = near != nullptr ? *near : 0;
        if (const auto counts = orderedKeys(spans, keys, places, start)) {
            if (near != nullptr) *near = start;
            return carried(spans, std::span<const Key>(keys.data(), counts->first),
                           std::span<const std::size_t>(places.data(), counts->second));
        }
    }
    std::vector<std::size_t> places;  // of `spans`, found once for both passes
    places.reserve(spans.size());
    const std::vector<Key> keys = ownedKeys(spans, adding, &places);
    return carried(spans, keys, places);
}

std::optional<WordMapping::Carried> WordMapping::carriedOnItself(const std::vector<WordSpan>& spans,
                                                                 std::size_t& near) const {
    if (spans.empty()) return std::nullopt;
    Timing timing;
    bool anyEstimated = false;
    bool anyMeasured = false;
    bool sameTimes = true;
    std::size_t start = near;
    std::size_t lastPlace = 0;
    std::int64_t lastEnd = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const WordSpan& span = spans[k];
        const std::size_t place = placeNear(span.segmentID, start);
        if (place == wordMappingNone) return std::nullopt;
        const Range& range = ranges_[place];
        const auto count = static_cast<std::int64_t>(std::min(range.oldCount, range.freshCount));
        if (!range.identity || span.first < 0 || span.first >= span.end || span.end > count) return std::nullopt;
        // Spans out of order, or touching, would come out sorted or joined.
        if (k > 0 && (place < lastPlace || (place == lastPlace && span.first <= lastEnd))) return std::nullopt;
        start = lastPlace = place;
        lastEnd = span.end;
        const bool shared = range.oldFirst == range.freshFirst;
        for (std::int64_t j = span.first; j < span.end; ++j) {
            const EffectiveWord& word = words_[range.freshFirst + static_cast<std::size_t>(j)];
            if ((k == 0 && j == span.first) || word.start < timing.start) timing.start = word.start;
            if ((k == 0 && j == span.first) || word.end > timing.end) timing.end = word.end;
            (word.estimated ? anyEstimated : anyMeasured) = true;
            if (!shared && sameTimes) {
                const EffectiveWord& old = words_[range.oldFirst + static_cast<std::size_t>(j)];
                sameTimes = old.start == word.start && old.end == word.end && old.estimated == word.estimated;
            }
        }
    }
    timing.quality = !anyEstimated  ? WordTimingQuality::measured
                     : !anyMeasured ? WordTimingQuality::estimated
                                    : WordTimingQuality::mixed;
    near = start;
    return Carried{spans, timing, sameTimes};
}

WordMapping::Carried WordMapping::carried(const std::vector<WordSpan>& spans, std::span<const Key> keys,
                                          std::span<const std::size_t> places) const {
    Carried result;
    result.spans = spansOf(keys);
    // Every new word must be one of its segment's, as `timing` asks; its
    // words in the order of the spans.
    const auto freshWord = [this](const Key& key) -> const EffectiveWord* {
        if (!key.known || key.word < 0 || key.word >= static_cast<std::int64_t>(ranges_[key.place].freshCount)) {
            return nullptr;
        }
        return &words_[ranges_[key.place].freshFirst + static_cast<std::size_t>(key.word)];
    };
    if (!std::all_of(keys.begin(), keys.end(), [&](const Key& key) { return freshWord(key) != nullptr; })) {
        return result;
    }
    if (!keys.empty()) {
        Timing timing;
        bool anyEstimated = false;
        bool anyMeasured = false;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const EffectiveWord& word = *freshWord(keys[k]);
            if (k == 0 || word.start < timing.start) timing.start = word.start;
            if (k == 0 || word.end > timing.end) timing.end = word.end;
            (word.estimated ? anyEstimated : anyMeasured) = true;
        }
        timing.quality = !anyEstimated  ? WordTimingQuality::measured
                         : !anyMeasured ? WordTimingQuality::estimated
                                        : WordTimingQuality::mixed;
        result.timing = timing;
    }
    // The old words of `spans` against the new ones, pair by pair: any span
    // outside its words, or another number of words, and they differ.
    std::size_t next = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const WordSpan& span = spans[k];
        if (places[k] == wordMappingNone) return result;
        const Range& range = ranges_[places[k]];
        if (span.first < 0 || span.end < span.first || span.end > static_cast<std::int64_t>(range.oldCount)) {
            return result;
        }
        for (std::int64_t j = span.first; j < span.end; ++j) {
            if (next == keys.size()) return result;
            const EffectiveWord& a = words_[range.oldFirst + static_cast<std::size_t>(j)];
            const EffectiveWord& b = *freshWord(keys[next++]);
            if (a.start != b.start || a.end != b.end || a.estimated != b.estimated) return result;
        }
    }
    result.sameTimes = next == keys.size();
    return result;
}

WordMapping::Timing WordMapping::timing(const std::vector<WordSpan>& spans, const std::string& turnID) const {
    if (spans.empty()) throw wordMappingTurnLost(turnID);
    Timing result;
    bool anyEstimated = false;
    bool anyMeasured = false;
    bool first = true;
    for (const WordSpan& span : spans) {
        const auto found = segment(span.segmentID);
        if (!found || span.first < 0 || span.first >= span.end
            || span.end > static_cast<std::int64_t>(found->fresh.size())) {
            throw wordMappingTurnLost(turnID);
        }
        for (std::int64_t j = span.first; j < span.end; ++j) {
            const EffectiveWord& word = found->fresh[static_cast<std::size_t>(j)];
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

bool WordMapping::sameTimes(const std::vector<WordSpan>& oldSpans, const std::vector<WordSpan>& newSpans) const {
    // The words of one span on one side; nothing when the span is not there.
    const auto wordsOf = [this](const WordSpan& span, bool old) -> std::optional<std::span<const EffectiveWord>> {
        const auto found = segment(span.segmentID);
        if (!found) return std::nullopt;
        const auto list = old ? found->old : found->fresh;
        if (span.first < 0 || span.end < span.first || span.end > static_cast<std::int64_t>(list.size())) {
            return std::nullopt;
        }
        return list.subspan(static_cast<std::size_t>(span.first),
                                                            static_cast<std::size_t>(span.end - span.first));
    };
    // Both sides whole and as many words, before any is compared.
    const auto count = [&](const std::vector<WordSpan>& spans, bool old) -> std::optional<std::size_t> {
        std::size_t total = 0;
        for (const WordSpan& span : spans) {
            const auto words = wordsOf(span, old);
            if (!words) return std::nullopt;
            total += words->size();
        }
        return total;
    };
    const auto before = count(oldSpans, true);
    const auto after = count(newSpans, false);
    if (!before || !after || *before != *after) return false;
    std::size_t next = 0;  // the new span being compared
    std::span<const EffectiveWord> fresh;
    for (const WordSpan& span : oldSpans) {
        const auto old = wordsOf(span, true);
        for (const EffectiveWord& a : *old) {
            while (fresh.empty()) fresh = wordsOf(newSpans[next++], false).value();
            const EffectiveWord& b = fresh.front();
            fresh = fresh.subspan(1);
            if (a.start != b.start || a.end != b.end || a.estimated != b.estimated) return false;
        }
    }
    return true;
}

SpeakerEditAction WordMapping::action(const SpeakerEditAction& edit) const {
    const auto* split = std::get_if<SpeakerEditAction::SplitTurn>(&edit.value);
    if (split == nullptr) return edit;
    const WordRef& at = split->at;
    std::optional<Word> moved;
    if (const auto exact = owned(at); !exact.empty()) moved = exact.front();
    // Else the first new word, in transcript order, owned by a later word of
    // the segment: each word's owned words are in that order.
    const auto place = moved ? std::nullopt : this->place(at.segmentID);
    if (!moved && place) {
        const auto count = static_cast<std::int64_t>(ranges_[*place].oldCount);
        for (std::int64_t word = at.word < 0 ? 0 : at.word + 1; at.word < count && word < count; ++word) {
            const auto owners = owned(Word{*place, word});
            if (!owners.empty() && (!moved || owners.front() < *moved)) moved = owners.front();
        }
    }
    if (!moved) throw AurenError::invalidInput("A split speaker turn cannot be kept across this word change.");
    SpeakerEditAction result = edit;
    std::get<SpeakerEditAction::SplitTurn>(result.value).at = ref(*moved);
    return result;
}

}  // namespace auren
