#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Speakers/WordTimingQuality.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/PostProcessing/ReviewWordMove.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"

namespace auren {

// Internal to carrying speaker labels across a transcript change: for every
// segment of the new revision, word by word, the words of the old revision
// each new word comes from (its owners), and the lookups that move turn
// spans, turn times, dropped words and split points onto the new words.
// Built once for one change, then only read.
//
// Word indices are effective words (WordTiming::effectiveWords). Every
// refusal is AurenError::invalidInput with a complete sentence; a stop
// request, polled once a group of segments (automatic) or once a segment
// (review edit), throws CancellationError. Nothing partial is ever returned.
class WordMapping {
public:
    // The mapping of one new segment.
    struct Segment {
        std::vector<EffectiveWord> old;             // the words of the old segment with the same id
        std::vector<EffectiveWord> fresh;           // the words of the new segment
        std::vector<std::vector<WordRef>> owners;   // one entry a new word; empty for a restored word

        bool operator==(const Segment&) const = default;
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

    const std::unordered_map<std::string, Segment>& segments() const noexcept { return segments_; }
    const std::vector<std::string>& order() const noexcept { return order_; }
    // For each old word, the new words it owns, in transcript order.
    const std::unordered_map<WordRef, std::vector<WordRef>>& owned() const noexcept { return owned_; }
    const std::unordered_map<std::string, std::int64_t>& place() const noexcept { return place_; }
    // For each old segment, one past its last word that owns a new word.
    const std::unordered_map<std::string, std::int64_t>& ownedEnd() const noexcept { return ownedEnd_; }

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
    // The action on the new words: a split point moves to the first new word
    // its word owns, else to the first owned by a later word of its segment;
    // every other action is unchanged.
    SpeakerEditAction action(const SpeakerEditAction& edit) const;

    // One group of consecutive segments (equal positions paired) mapped pair
    // by pair into `into`. False, leaving `into` untouched, when under a
    // common base a pair's base lines differ in length.
    static bool mapIndividually(const std::vector<const TranscriptSegment*>& before,
                                const std::vector<const TranscriptSegment*>& after, bool commonBase,
                                std::unordered_map<std::string, Segment>& into);
    // The group as one segment of placeholder words with its fixes shifted
    // into place.
    static Combined combined(const std::vector<const TranscriptSegment*>& segments);

private:
    void index();
    void mapGroup(const std::vector<const TranscriptSegment*>& before,
                  const std::vector<const TranscriptSegment*>& after, bool commonBase);
    void mapMoved(const TranscriptSegment& old, const TranscriptSegment& fresh, const ReviewWordMove& move, bool undo);

    std::unordered_map<std::string, Segment> segments_;
    std::vector<std::string> order_;
    std::unordered_map<WordRef, std::vector<WordRef>> owned_;
    std::unordered_map<std::string, std::int64_t> place_;
    std::unordered_map<std::string, std::int64_t> ownedEnd_;
};

}  // namespace auren
