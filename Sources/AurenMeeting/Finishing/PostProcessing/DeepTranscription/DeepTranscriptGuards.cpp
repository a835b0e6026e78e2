/*
 * Filters heard segments in three passes, each working on what the one before left: labels are
 * taken out, quiet segments without reference words are dropped, and repeats in a loop are
 * dropped. Kept segments stay in input order, and the result counts what each pass removed. The
 * repeat pass works on indices sorted by start time and only returns marks, so it never reorders
 * the segments themselves.
 */
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptGuards.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "AurenCore/TextRepair/DeepTranscribedLabel.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptLabels.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptReferenceWords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptSpokenWords.hpp"

namespace auren::DeepTranscriptGuards {

namespace {

// A total order of start times: a start that is not a number comes last.
bool startsBefore(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

// Words on the segment's own track are tried first, then words without a track. Words known to
// belong to another track don't count as support.
bool quietSegmentSupported(const DeepHeardSegment& segment, const ReferenceWords& reference) {
    if (const auto own = reference.tracks.find(segment.track); own != reference.tracks.end()) {
        if (own->second.supports(segment.start, segment.end, referencePaddingSeconds)) return true;
    }
    return reference.untracked.supports(segment.start, segment.end, referencePaddingSeconds);
}

// The repeat guard over the survivors of the silence guard: which of them
// repeat the first segment of a loop.
class RepeatLoops {
public:
    explicit RepeatLoops(const std::vector<DeepHeardSegment>& survivors) : segments_(survivors) {
        texts_.reserve(segments_.size());
        for (const DeepHeardSegment& segment : segments_) texts_.push_back(normalized(segment.text));
        byStart_.resize(segments_.size());
        std::iota(byStart_.begin(), byStart_.end(), std::size_t{0});
        // The comparison puts NaN starts last because a plain less-than would break the strict
        // weak ordering that sorting requires. Stability keeps segments with equal starts in input
        // order.
        std::stable_sort(byStart_.begin(), byStart_.end(), [this](std::size_t a, std::size_t b) {
            return startsBefore(segments_[a].start, segments_[b].start);
        });
        starts_.reserve(byStart_.size());
        for (const std::size_t i : byStart_) starts_.push_back(segments_[i].start);
    }

    // Returns one mark per survivor, by its index in the input and not by start order. Runs are
    // sought within each track, so alternating segments of two tracks can still form a run on
    // either.
    std::vector<bool> repeated() const {
        std::vector<bool> marked(segments_.size(), false);
        std::vector<std::string> trackOrder;
        std::unordered_map<std::string, std::vector<std::size_t>> byTrack;
        for (const std::size_t i : byStart_) {
            auto [entry, added] = byTrack.try_emplace(segments_[i].track);
            if (added) trackOrder.push_back(segments_[i].track);
            entry->second.push_back(i);
        }
        for (const std::string& track : trackOrder) markRuns(byTrack.at(track), marked);
        return marked;
    }

private:
    void markRuns(const std::vector<std::size_t>& list, std::vector<bool>& marked) const {
        std::size_t p = 0;
        while (p < list.size()) {
            const std::string& text = texts_[list[p]];
            std::size_t q = p + 1;
            if (!text.empty()) {
                while (q < list.size() && continuesRun(list[q - 1], list[q], text)) ++q;
            }
            // The first segment of a long enough run stays. With p = 0 and q = 4, a run that
            // reaches the limit has 1, 2 and 3 marked and 0 kept. An empty text is never extended,
            // so it stays a run of one.
            if (q - p >= static_cast<std::size_t>(repeatRunLength)) {
                for (std::size_t k = p + 1; k < q; ++k) marked[list[k]] = true;
            }
            p = q;
        }
    }

    // The gap is measured from the direct predecessor, not from the run's first segment, so a loop
    // may last any length. Overlapping segments give a negative gap and continue the run; the
    // negated comparison makes a NaN gap end it.
    bool continuesRun(std::size_t previous, std::size_t next, const std::string& text) const {
        const DeepHeardSegment& before = segments_[previous];
        const DeepHeardSegment& after = segments_[next];
        if (texts_[next] != text || !(after.start - before.end <= repeatGapSeconds)) return false;
        return !otherSpeechBetween(before, after, text);
    }

    // Whether a segment of another track with another text starts strictly
    // between the two.
    bool otherSpeechBetween(const DeepHeardSegment& before, const DeepHeardSegment& after,
                            const std::string& text) const {
        // The upper bound skips every segment that starts together with the earlier one. With
        // starts 1, 2, 2, 5 and an earlier start of 2, the search begins at index 3; if the later
        // start is 5, nothing lies between.
        auto at = std::upper_bound(starts_.begin(), starts_.end(), before.start, startsBefore) - starts_.begin();
        for (auto i = static_cast<std::size_t>(at); i < starts_.size() && startsBefore(starts_[i], after.start); ++i) {
            const std::size_t other = byStart_[i];
            if (segments_[other].track != before.track && texts_[other] != text) return true;
        }
        return false;
    }

    // Held by reference, so the survivors must outlive this object and stay unchanged while it is
    // used.
    const std::vector<DeepHeardSegment>& segments_;
    std::vector<std::string> texts_;
    std::vector<std::size_t> byStart_;  // survivor numbers by (start, number)
    std::vector<double> starts_;        // their starts, in that order
};

}  // namespace

std::string normalized(std::string_view text) { return DeepTranscribedLabel::normalized(text); }

Result apply(const std::vector<DeepHeardSegment>& segments, const std::vector<TranscriptSegment>* reference,
             std::string_view prompt, double thresholdDB) {
    Result result;
    const std::optional<SpokenWords> spoken =
        reference ? std::optional<SpokenWords>(SpokenWords(*reference)) : std::nullopt;
    const auto promptWords = DeepTranscribedLabel::promptWords(prompt);
    std::vector<DeepHeardSegment> unlabelled;
    for (const DeepHeardSegment& segment : segments) {
        auto [rest, labels] = withoutLabels(segment, spoken ? &*spoken : nullptr, promptWords);
        result.droppedLabels += labels;
        if (rest) unlabelled.push_back(std::move(*rest));
    }

    const ReferenceWords intervals = reference ? ReferenceWords(*reference) : ReferenceWords();
    std::vector<DeepHeardSegment> survivors;
    for (DeepHeardSegment& segment : unlabelled) {
        // A level equal to the threshold passes, and the reference is consulted only for segments
        // below it.
        if (segment.levelDB < thresholdDB && !quietSegmentSupported(segment, intervals)) {
            ++result.droppedSilent;
        } else {
            survivors.push_back(std::move(segment));
        }
    }

    // Marks are complete before any survivor is moved out below, since the texts and times are
    // read from those survivors. Segments dropped as silent are already gone, so they neither
    // lengthen a run nor interrupt one.
    const std::vector<bool> repeated = RepeatLoops(survivors).repeated();
    for (std::size_t i = 0; i < survivors.size(); ++i) {
        if (repeated[i]) {
            ++result.droppedRepeats;
        } else {
            result.kept.push_back(std::move(survivors[i]));
        }
    }
    return result;
}

}  // namespace auren::DeepTranscriptGuards
