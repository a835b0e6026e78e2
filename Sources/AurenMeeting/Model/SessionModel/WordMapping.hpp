#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Speakers/WordTimingQuality.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"

namespace auren {

// Internal to carrying speaker labels across a transcript change: for every
// segment of the new revision, word by word, the words of the old revision
// each new word comes from (its owners), and the lookups that move turn
// spans, turn times, dropped words and split points onto the new words.
// Built once for one change, then only read.
//
// Both revisions hold the same segment ids, so a word of either is named by
// its segment's place in `order()` and its index there (`Word`; `ref` turns
// one into a WordRef). Everything is kept flat: the effective words of both
// revisions in one list (a segment the change left alone keeps one copy for
// both), the owners of every new word in one list with an offset a word,
// and the new words each old word owns likewise.
//
// Word indices are effective words (WordTiming::effectiveWords). Every
// refusal is AurenError::invalidInput with a complete sentence; a stop
// request, polled once a group of segments (automatic) or once a segment
// (review edit), throws CancellationError. Nothing partial is ever returned.
class WordMapping {
public:
    // One word of either revision: its segment's place in `order()` and its
    // index in that segment.
    struct Word {
        std::size_t segment = 0;
        std::int64_t word = 0;

        bool operator==(const Word&) const = default;
        auto operator<=>(const Word&) const = default;
    };

    // The mapping of one new segment, as a view of the mapping it came from:
    // valid while that mapping lives and is not moved from.
    class Segment {
    public:
        std::span<const EffectiveWord> old;    // the words of the old segment with the same id
        std::span<const EffectiveWord> fresh;  // the words of the new segment

        // The old words new word `word` (below fresh.size()) comes from, in
        // index order; none for a restored word.
        std::span<const Word> owners(std::size_t word) const noexcept {
            const std::size_t first = word == 0 ? ownerStart_ : ownerEnds_[word - 1];
            return {ownerList_ + first, ownerEnds_[word] - first};
        }

    private:
        friend class WordMapping;
        const Word* ownerList_ = nullptr;
        std::span<const std::size_t> ownerEnds_;  // one a new word: one past its last owner
        std::size_t ownerStart_ = 0;              // where the first new word's owners begin
    };

    // A turn's times over its new words.
    struct Timing {
        double start = 0;
        double end = 0;
        WordTimingQuality quality = WordTimingQuality::measured;

        bool operator==(const Timing&) const = default;
    };

    // A segment, and a word reference for each of its words, that stands for
    // a group of consecutive segments in a single word line.
    struct Combined {
        TranscriptSegment segment;
        std::vector<WordRef> refs;
    };

    // The mapping of a change the pipeline made (word fixes, a final
    // transcript, a language pass, live corrections): both revisions must
    // keep the same segment ids.
    WordMapping(const Transcript& from, const Transcript& to, std::stop_token stop = {});
    // The mapping of one review word edit, or of its undo.
    WordMapping(const Transcript& from, const Transcript& to, const ReviewWordMove& move, bool undo,
                std::stop_token stop = {});

    // The segment ids of the new revision, in transcript order.
    const std::vector<std::string>& order() const noexcept { return order_; }
    // The mapping of the new segment at `place` (below order().size()).
    Segment segmentAt(std::size_t place) const noexcept;
    // The mapping of the new segment `id`; nothing when there is none.
    std::optional<Segment> segment(std::string_view id) const;
    // Where segment `id` stands in `order()`; nothing when it is unknown.
    std::optional<std::size_t> place(std::string_view id) const;
    // The word as a segment id and an index.
    WordRef ref(Word word) const { return WordRef{order_[word.segment], word.word}; }
    // The new words the old word `word` owns, in transcript order; none for
    // an unknown word.
    std::span<const Word> owned(const WordRef& word) const;
    std::span<const Word> owned(Word word) const noexcept;
    // One past the last word of old segment `id` that owns a new word; 0
    // when none does.
    std::int64_t ownedEnd(std::string_view id) const;

    // The new words owned by the words of `spans` and the `adding` words, as
    // spans in transcript order; empty when there are none.
    std::vector<WordSpan> spansAllowingEmpty(const std::vector<WordSpan>& spans,
                                             const std::vector<WordRef>& adding) const;
    // The first start and last end of the new words of `spans` and how they
    // were timed. Refuses spans outside the new words, and no spans at all,
    // naming turn `turnID`.
    Timing timing(const std::vector<WordSpan>& spans, const std::string& turnID) const;
    // True when the old words of `oldSpans` and the new words of `newSpans`
    // are as many and pairwise have the same times and estimation.
    bool sameTimes(const std::vector<WordSpan>& oldSpans, const std::vector<WordSpan>& newSpans) const;
    // A turn's words carried onto the new words in one pass: the new spans
    // `spansAllowingEmpty` gives, their `timing` (nothing where it refuses
    // them) and whether `sameTimes` holds for `spans` and them.
    struct Carried {
        std::vector<WordSpan> spans;
        std::optional<Timing> timing;
        bool sameTimes = false;
    };
    // `near`, when given, is a place to look at first for the spans'
    // segments (callers carrying turns in transcript order pass the same one
    // to every call); it may be moved to where the last span's segment
    // stands. It only saves lookups: the result is the same without it.
    Carried carry(const std::vector<WordSpan>& spans, const std::vector<WordRef>& adding,
                  std::size_t* near = nullptr) const;
    // The action on the new words: a split point moves to the first new word
    // its word owns, else to the first owned by a later word of its segment;
    // every other action is unchanged.
    SpeakerEditAction action(const SpeakerEditAction& edit) const;

    // The group as one segment of placeholder words with its fixes shifted
    // into place.
    static Combined combined(const std::vector<const TranscriptSegment*>& segments);

private:
    struct IDHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
    };
    // A new word by place, index and id; an added word of an unknown segment
    // sorts at place 0 under its own id.
    struct Key {
        std::size_t place = 0;
        std::int64_t word = 0;
        const std::string* id = nullptr;
        bool known = false;
    };
    // The new words owned by the words of `spans`, and the `adding` words,
    // in transcript order without repeats. With `places`, each span's place
    // (the largest value for an unknown segment) is appended to it, span by span.
    std::vector<Key> ownedKeys(const std::vector<WordSpan>& spans, const std::vector<WordRef>& adding,
                               std::vector<std::size_t>* places = nullptr) const;
    static std::vector<WordSpan> spansOf(std::span<const Key> keys);
    // The same keys as `ownedKeys` without `adding`, into `keys` and
    // `places` (of at most their sizes): the count of each, or nothing when
    // they do not fit or come out of order, so only `ownedKeys` can give them.
    // A span's segment is looked for first at `near` and the place after it,
    // and `near` is left at the last place found.
    std::optional<std::pair<std::size_t, std::size_t>> orderedKeys(const std::vector<WordSpan>& spans,
                                                                   std::span<Key> keys,
                                                                   std::span<std::size_t> places,
                                                                   std::size_t& near) const;
    // Where segment `id` stands in `order()`, trying `near` and the place
    // after it before the index; the largest std::size_t when it is unknown.
    std::size_t placeNear(std::string_view id, std::size_t near) const;
    // `carry` for spans that lie each inside one segment mapped onto itself,
    // in transcript order, none empty and none touching the one before, so
    // they come out unchanged; nothing for any other spans. `near` as for
    // `orderedKeys`, left there only when the spans qualify.
    std::optional<Carried> carriedOnItself(const std::vector<WordSpan>& spans, std::size_t& near) const;
    // `carry` once the keys and the spans' places are known.
    Carried carried(const std::vector<WordSpan>& spans, std::span<const Key> keys,
                    std::span<const std::size_t> places) const;
    // Where a new segment's words and its new words' owners are kept.
    struct Range {
        std::size_t oldFirst = 0;    // in words_
        std::size_t oldCount = 0;
        std::size_t freshFirst = 0;  // in words_
        std::size_t freshCount = 0;
        std::size_t endsFirst = 0;   // in ownerEnds_
        bool identity = false;       // new word j owned by old word j alone
    };

    std::span<const EffectiveWord> wordsOf(std::size_t first, std::size_t count) const noexcept {
        return {words_.data() + first, count};
    }
    // Appends the words, returning where they begin.
    std::size_t keepWords(std::vector<EffectiveWord>&& words);
    // Ends the owners of the next new word of the segment being added.
    void endWord() { ownerEnds_.push_back(ownerList_.size()); }
    // The new segments in groups of one family on one track (x/1, x/2, ...),
    // each paired with its old namesake `oldOf` and mapped onto itself when
    // every segment of the group is `unchanged`, else pair by pair or as one.
    void mapGroups(const Transcript& from, const Transcript& to, const std::vector<std::size_t>& oldOf,
                   const std::vector<char>& unchanged, bool commonBase, const std::stop_token& stop);
    // The segment at `place`, its words kept, mapped onto itself: new word j
    // owned by old word j alone.
    void mapIdentity(std::size_t place);
    // One group of consecutive new segments from place `first`, paired by
    // position with their old namesakes `before`, their words kept, mapped
    // pair by pair. False, mapping nothing, when under a common base a pair's
    // base lines differ in length.
    bool mapIndividually(const std::vector<const TranscriptSegment*>& before,
                         const std::vector<const TranscriptSegment*>& after, std::size_t first, bool commonBase);
    // The same group mapped as one combined segment.
    void mapCombined(const std::vector<const TranscriptSegment*>& before,
                     const std::vector<const TranscriptSegment*>& after, std::size_t first, bool commonBase);
    void mapMoved(const TranscriptSegment& old, const TranscriptSegment& fresh, const ReviewWordMove& move, bool undo,
                  std::size_t place);
    void index();

    std::vector<std::string> order_;
    std::unordered_map<std::string, std::size_t, IDHash, std::equal_to<>> place_;
    std::vector<EffectiveWord> words_;  // the words of both revisions
    std::vector<Range> ranges_;         // by place
    std::vector<Word> ownerList_;       // every new word's owners, word after word
    std::vector<std::size_t> ownerEnds_;  // one a new word: one past its last owner in ownerList_
    // The new words each old word owns: the old words of the segment at
    // place p take the slots from ownedFirst_[p], one a word; a slot's words
    // end in ownedList_ at ownedEnds_[slot] and begin where the slot before
    // ended.
    std::vector<std::size_t> ownedFirst_;
    std::vector<std::size_t> ownedEnds_;
    std::vector<Word> ownedList_;
    std::vector<std::int64_t> ownedEnd_;  // by place
};

}  // namespace auren
