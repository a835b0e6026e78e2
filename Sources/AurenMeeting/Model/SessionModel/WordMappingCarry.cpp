/*
 * Moves turn spans, turn times and split points from old words onto new ones by reading the
 * finished mapping, which nothing here changes. With no words to add, `carry` first tries spans
 * that come back as they are, then keys gathered in fixed stack buffers; whatever fits neither
 * goes through the sorted list of `ownedKeys`. The last two routes meet in `carried`, which joins
 * the keys into spans and derives the times. An attempt that does not fit returns nothing and
 * leaves the caller's `near` alone. Only `timing` and `action` throw refusals; `carry` reports the
 * same loss as an absent timing.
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

// No place: an id the mapping does not hold.
constexpr std::size_t wordMappingNoPlace = std::numeric_limits<std::size_t>::max();

// Built here and thrown by `timing`, so that its two refusals, no spans at all and a span outside
// the new words, read the same.
AurenError wordMappingTurnLost(const std::string& turnID) {
    return AurenError::invalidInput("Speaker labels cannot be kept across this word change (turn " + turnID + ").");
}

// Whether two segment ids are the same: they are short, so their bytes are
// compared here rather than through a call.
bool wordMappingSameID(std::string_view a, std::string_view b) {
    // This also keeps b[k] in range below, where the loop is bounded by the length of `a` alone.
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k]) return false;
    }
    return true;
}

}  // namespace

// `place` is not checked, so it must be below order().size(). The result only points into this
// mapping's lists and copies no words.
WordMapping::Segment WordMapping::segmentAt(std::size_t place) const noexcept {
    const Range& range = ranges_[place];
    Segment segment;
    segment.old = wordsOf(range.oldFirst, range.oldCount);
    segment.fresh = wordsOf(range.freshFirst, range.freshCount);
    segment.ownerList_ = ownerList_.data();
    // The ends are positions in the whole owner list, not counted from this segment, which is why
    // `ownerList_` above is the start of the whole list.
    segment.ownerEnds_ = std::span<const std::size_t>(ownerEnds_).subspan(range.endsFirst, range.freshCount);
    // A segment's first owners begin where the word before it ended. With ends {1, 2, 4, 5} and
    // endsFirst 3, the first word starts at 4 and ends at 5, so it has one owner.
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

// An unknown segment gives an empty view here; an index outside the old words is caught by the
// overload below.
std::span<const WordMapping::Word> WordMapping::owned(const WordRef& word) const {
    const auto found = place_.find(std::string_view(word.segmentID));
    if (found == place_.end()) return {};
    return owned(Word{found->second, word.word});
}

std::span<const WordMapping::Word> WordMapping::owned(Word word) const noexcept {
    // The bound is the old word count, since the slots belong to old words; a new word's index
    // must not be passed here.
    if (word.segment >= ranges_.size() || word.word < 0
        || word.word >= static_cast<std::int64_t>(ranges_[word.segment].oldCount)) {
        return {};
    }
    // Slots run on across segments. If place 1 starts at slot 3, its word 1 is slot 4; with ends
    // {1, 1, 2, 3, 5} that slot holds entries 3 and 4, two new words, while slot 1 begins and ends
    // at 1 and owns none.
    const std::size_t slot = ownedFirst_[word.segment] + static_cast<std::size_t>(word.word);
    const std::size_t first = slot == 0 ? 0 : ownedEnds_[slot - 1];
    return {ownedList_.data() + first, ownedEnds_[slot] - first};
}

// A result of 0 does not tell an unknown segment from one whose words own nothing.
std::int64_t WordMapping::ownedEnd(std::string_view id) const {
    const auto found = place_.find(id);
    return found == place_.end() ? 0 : ownedEnd_[found->second];
}

// The general route: spans may overlap or come in any order, and added words may name unknown
// segments. The keys hold pointers to ids in `order_` or in `adding`, so they must not outlive
// either.
std::vector<WordMapping::Key> WordMapping::ownedKeys(const std::vector<WordSpan>& spans,
                                                     const std::vector<WordRef>& adding,
                                                     std::vector<std::size_t>* places) const {
    std::vector<Key> keys;
    keys.reserve(adding.size() + 16);
    for (const WordRef& ref : adding) {
        const auto found = place_.find(std::string_view(ref.segmentID));
        if (found == place_.end()) {
            // The word is kept rather than dropped: it still becomes a span under its own id, and
            // `known` being false makes `carried` leave the timing out.
            keys.push_back(Key{0, ref.word, &ref.segmentID, false});
        } else {
            keys.push_back(Key{found->second, ref.word, &order_[found->second], true});
        }
    }
    for (const WordSpan& span : spans) {
        const auto found = place_.find(std::string_view(span.segmentID));
        // Unknown segments are recorded too, so that places[k] goes on matching spans[k] in
        // `carried`.
        if (places != nullptr) places->push_back(found == place_.end() ? wordMappingNoPlace : found->second);
        if (found == place_.end()) continue;
        const std::size_t place = found->second;
        // Words from ownedEnd_ on own nothing, so a span reaching far past the segment costs no
        // extra steps: 2 to 1000 with an owned end of 6 visits words 2 to 5.
        const std::int64_t last = std::min(span.end, ownedEnd_[place]);
        for (std::int64_t word = std::max<std::int64_t>(span.first, 0); word < last; ++word) {
            for (const Word& owned : owned(Word{place, word})) {
                keys.push_back(Key{owned.segment, owned.word, &order_[owned.segment], true});
            }
        }
    }
    // The id decides only at place 0, where words of unknown segments mix with those of the first
    // segment. Without it, equal keys could end up apart and the removal of repeats, which looks
    // at neighbours only, would miss them.
    const auto before = [](const Key& a, const Key& b) {
        if (a.place != b.place) return a.place < b.place;
        if (a.word != b.word) return a.word < b.word;
        return a.id != b.id && *a.id < *b.id;
    };
    // Words owned span by span mostly come in order already.
    if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
    // Repeats arise when two old words own one new word, when spans overlap, or when an added word
    // is also owned. The place need not be compared, because one id has one place.
    const auto same = [](const Key& a, const Key& b) {
        return a.word == b.word && (a.id == b.id || *a.id == *b.id);
    };
    keys.erase(std::unique(keys.begin(), keys.end(), same), keys.end());
    return keys;
}

// Expects sorted keys without repeats. Words 4, 5 and 7 of one segment give the spans 4 to 6 and 7
// to 8, ends excluded; a repeated word would open a second, overlapping span.
std::vector<WordSpan> WordMapping::spansOf(std::span<const Key> keys) {
    std::vector<WordSpan> result;
    const std::string* last = nullptr;  // the id of the last span
    for (const Key& key : keys) {
        // The id must match as well: a span ending at 3 in one segment must not swallow word 3 of
        // the next.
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
    // Tries the segment of the last span and the one after it, the usual cases for turns in
    // transcript order. A poor `near` costs two comparisons at most, and one past the end skips
    // the loop.
    for (std::size_t guess = near; guess < order_.size() && guess <= near + 1; ++guess) {
        if (wordMappingSameID(order_[guess], id)) return guess;
    }
    const auto found = place_.find(id);
    return found == place_.end() ? wordMappingNoPlace : found->second;
}

// Moves `near` as it goes, even when it gives up later, so `carry` passes a copy and takes it over
// only on success.
std::optional<std::pair<std::size_t, std::size_t>> WordMapping::orderedKeys(const std::vector<WordSpan>& spans,
                                                                          std::span<Key> keys,
                                                                          std::span<std::size_t> places,
                                                                          std::size_t& near) const {
    if (spans.size() > places.size()) return std::nullopt;
    std::size_t count = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const WordSpan& span = spans[k];
        places[k] = placeNear(span.segmentID, near);
        // The span keeps its entry in `places` but adds no keys, as in `ownedKeys`.
        if (places[k] == wordMappingNoPlace) continue;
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
                    // An equal key fails too. If old words 3 and 4 both own new word 3, the second
                    // key does not rise, and `ownedKeys` has to remove the repeat.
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
        // A copy for each attempt, so that one that fails does not shift where the next begins to
        // look.
        std::size_t guess = near != nullptr ? *near : 0;
        if (auto same = carriedOnItself(spans, guess)) {
            if (near != nullptr) *near = guess;
            return std::move(*same);
        }
        // A turn with more than 64 new words or more than 8 spans does not fit and takes the
        // allocating route below.
        std::array<Key, 64> keys;
        std::array<std::size_t, 8> places;
        std::size_t start = near != nullptr ? *near : 0;
        if (const auto counts = orderedKeys(spans, keys, places, start)) {
            if (near != nullptr) *near = start;
            return carried(spans, std::span<const Key>(keys.data(), counts->first),
                           std::span<const std::size_t>(places.data(), counts->second));
        }
    }
    // This route looks every segment up in the index and leaves `near` where it was.
    std::vector<std::size_t> places;  // of `spans`, found once for both passes
    places.reserve(spans.size());
    const std::vector<Key> keys = ownedKeys(spans, adding, &places);
    return carried(spans, keys, places);
}

std::optional<WordMapping::Carried> WordMapping::carriedOnItself(const std::vector<WordSpan>& spans,
                                                                 std::size_t& near) const {
    // No spans means no timing, but this route always fills one in; `carried` handles the case,
    // leaving the timing out and `sameTimes` true.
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
        if (place == wordMappingNoPlace) return std::nullopt;
        const Range& range = ranges_[place];
        // Each index is used in both the old and the new list below, so the shorter one sets the
        // limit.
        const auto count = static_cast<std::int64_t>(std::min(range.oldCount, range.freshCount));
        if (!range.identity || span.first < 0 || span.first >= span.end || span.end > count) return std::nullopt;
        // Spans out of order, or touching, would come out sorted or joined.
        if (k > 0 && (place < lastPlace || (place == lastPlace && span.first <= lastEnd))) return std::nullopt;
        start = lastPlace = place;
        lastEnd = span.end;
        // An unchanged segment keeps one copy of its words, so comparing old with new would
        // compare each word with itself.
        const bool shared = range.oldFirst == range.freshFirst;
        for (std::int64_t j = span.first; j < span.end; ++j) {
            const EffectiveWord& word = words_[range.freshFirst + static_cast<std::size_t>(j)];
            // The very first word sets both times; otherwise the default start of 0 would beat any
            // later start. All words are examined, so they need not be in time order.
            if ((k == 0 && j == span.first) || word.start < timing.start) timing.start = word.start;
            if ((k == 0 && j == span.first) || word.end > timing.end) timing.end = word.end;
            (word.estimated ? anyEstimated : anyMeasured) = true;
            if (!shared && sameTimes) {
                const EffectiveWord& old = words_[range.oldFirst + static_cast<std::size_t>(j)];
                sameTimes = old.start == word.start && old.end == word.end && old.estimated == word.estimated;
            }
        }
    }
    // No span is empty here, so at least one of the flags is set.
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
        // A null result stands for a word `timing` would refuse: one of an unknown segment, or an
        // index outside the new words.
        if (!key.known || key.word < 0 || key.word >= static_cast<std::int64_t>(ranges_[key.place].freshCount)) {
            return nullptr;
        }
        return &words_[ranges_[key.place].freshFirst + static_cast<std::size_t>(key.word)];
    };
    // The spans are still returned, with no timing and `sameTimes` false. Past this point
    // `freshWord` is never null, which the dereferences below rely on.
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
    // Keys are in transcript order but the spans are taken as given, so spans listed out of that
    // order may pair different words and count as differing. An empty span is accepted and adds no
    // pairs.
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const WordSpan& span = spans[k];
        if (places[k] == wordMappingNoPlace) return result;
        const Range& range = ranges_[places[k]];
        if (span.first < 0 || span.end < span.first || span.end > static_cast<std::int64_t>(range.oldCount)) {
            return result;
        }
        for (std::int64_t j = span.first; j < span.end; ++j) {
            // More old words than new ones.
            if (next == keys.size()) return result;
            const EffectiveWord& a = words_[range.oldFirst + static_cast<std::size_t>(j)];
            const EffectiveWord& b = *freshWord(keys[next++]);
            if (a.start != b.start || a.end != b.end || a.estimated != b.estimated) return result;
        }
    }
    // New words left over also count as a difference: two old words against three keys stop at 2
    // and give false.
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
        // Empty spans are refused here, although `sameTimes` accepts them; `spansOf` never makes
        // one.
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
    // Equal totals guarantee a new word for every old one, so the refill below cannot run past the
    // end of `newSpans`.
    if (!before || !after || *before != *after) return false;
    // The two sides may be cut differently: old words 0 to 4 can be compared with new spans 0 to 2
    // and 5 to 7, word by word. Empty new spans are stepped over.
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
        // A negative index starts the search at word 0; one at or past the end finds nothing and
        // is refused below.
        for (std::int64_t word = at.word < 0 ? 0 : at.word + 1; at.word < count && word < count; ++word) {
            const auto owners = owned(Word{*place, word});
            // The search does not stop at the first hit, because later old words may own earlier
            // new ones. If word 3 owns new word 7 and word 4 owns new word 5, the split goes to 5.
            if (!owners.empty() && (!moved || owners.front() < *moved)) moved = owners.front();
        }
    }
    if (!moved) throw AurenError::invalidInput("A split speaker turn cannot be kept across this word change.");
    // Copies the whole action, so that everything but the split point stays as it was.
    SpeakerEditAction result = edit;
    std::get<SpeakerEditAction::SplitTurn>(result.value).at = ref(*moved);
    return result;
}

}  // namespace auren
