/*
 * Turns what a pass heard into transcript segments and finds stretches where the model gave no
 * words although the reference has some. Segments marked unheard skip the guards and go to the
 * lost check; the rest are guarded, converted and sorted. The run turns down a pass with any lost
 * stretch and uses the message functions here to tell the user what happened.
 */
#include <algorithm>
#include <cmath>

#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepAudio.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::DeepTranscriptionStage {

namespace {

// A total order of times: numbers ascending, anything not a number last.
bool deepTimeBefore(double left, double right) {
    // Two values that are not numbers compare as equal. A plain less-than would make them equal to
    // every number too, which breaks the ordering the sorts rely on.
    if (std::isnan(left)) return false;
    if (std::isnan(right)) return true;
    return left < right;
}

std::string deepCount(std::int64_t count, const std::string& one, const std::string& many) {
    return count == 1 ? "1 " + one : std::to_string(count) + " " + many;
}

}  // namespace

GuardedSegments segments(const std::vector<DeepHeardSegment>& heard, const Transcript* reference,
                         const std::string& prompt) {
    std::vector<DeepHeardSegment> spoken;
    std::vector<DeepHeardSegment> unheard;
    for (const DeepHeardSegment& segment : heard) (segment.unheard ? unheard : spoken).push_back(segment);
    GuardedSegments result;
    result.guards = DeepTranscriptGuards::apply(spoken, reference != nullptr ? &reference->segments : nullptr, prompt,
                                                DeepTranscriptGuards::silenceThresholdDB);
    for (const DeepHeardSegment& kept : result.guards.kept) {
        // A kept segment may yield no transcript segment and is then left out, so the result can
        // be shorter than the guards' list.
        if (auto segment = DeepAudio::transcriptSegment(kept)) result.segments.push_back(std::move(*segment));
    }
    std::stable_sort(result.segments.begin(), result.segments.end(),
                     [](const TranscriptSegment& left, const TranscriptSegment& right) {
                         // Tracks can overlap in time, so equal starts are ordered by track name;
                         // a segment without a track sorts as an empty name.
                         if (deepTimeBefore(left.start, right.start)) return true;
                         if (deepTimeBefore(right.start, left.start)) return false;
                         return left.track.value_or("") < right.track.value_or("");
                     });
    result.lost = lost(unheard, reference);
    return result;
}

std::vector<DeepHeardSegment> lost(const std::vector<DeepHeardSegment>& unheard, const Transcript* reference) {
    // Without a reference nothing shows that words were missed.
    if (reference == nullptr) return {};
    std::vector<DeepHeardSegment> sorted = unheard;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DeepHeardSegment& left, const DeepHeardSegment& right) {
        // Sorting by track first lets the merge below compare each segment with the last stretch
        // alone.
        if (left.track != right.track) return left.track < right.track;
        return deepTimeBefore(left.start, right.start);
    });
    std::vector<DeepHeardSegment> stretches;
    for (const DeepHeardSegment& segment : sorted) {
        if (!stretches.empty() && stretches.back().track == segment.track &&
            segment.start - stretches.back().end <= lostMergeGapSeconds) {
            // The maximum matters for a segment inside the stretch: 12 to 18 merged into 10 to 20
            // must still end at 20.
            stretches.back().end = std::max(stretches.back().end, segment.end);
        } else {
            stretches.push_back(segment);
        }
    }
    // Back to time order across tracks, so that lostMessage names the earliest starts first.
    std::stable_sort(stretches.begin(), stretches.end(),
                     [](const DeepHeardSegment& left, const DeepHeardSegment& right) {
                         return deepTimeBefore(left.start, right.start);
                     });
    std::vector<DeepHeardSegment> result;
    for (const DeepHeardSegment& stretch : stretches) {
        int words = 0;
        for (const TranscriptSegment& segment : reference->segments) {
            // A reference segment without a track counts towards stretches of any track.
            if (segment.track && *segment.track != stretch.track) continue;
            for (const EffectiveWord& word : WordTiming::effectiveWords(segment)) {
                // A word belongs where it starts: for a stretch from 10 to 20, a word starting at
                // 10 counts and one starting at 20 does not.
                if (word.start >= stretch.start && word.start < stretch.end) ++words;
            }
        }
        // The count must exceed the limit; exactly lostWordLimit words are tolerated.
        if (words > lostWordLimit) result.push_back(stretch);
    }
    return result;
}

std::string lostMessage(const std::vector<DeepHeardSegment>& lost) {
    std::string starts;
    // Only the first starts are listed, while the count in the sentence covers the whole list.
    for (std::size_t index = 0; index < lost.size() && index < lostStartsListed; ++index) {
        if (index > 0) starts += ", ";
        const double start = lost[index].start;
        // A start of 75.4 is shown as "75 s". Rounding a value that is not finite to an integer
        // has no defined result, hence the question mark.
        starts += (std::isfinite(start) ? std::to_string(std::llround(start)) : std::string("?")) + " s";
    }
    return deepCount(static_cast<std::int64_t>(lost.size()), "stretch of audible audio", "stretches of audible audio") +
           " where the recorded transcript has words came back without words from the model (from " + starts + ").";
}

std::string summary(std::int64_t segments, std::int64_t droppedSilent, std::int64_t droppedRepeats,
                    std::int64_t droppedLabels, std::int64_t promptTerms, std::string_view model) {
    std::string text = "Transcribed again with " + std::string(model) + ": " +
                       deepCount(segments, "passage", "passages");
    if (promptTerms >= 1)
        text += ", with " + std::to_string(promptTerms) + " vocabulary " + (promptTerms == 1 ? "term" : "terms") +
                " in its prompt";
    // Zero counts are left unmentioned. With 12 segments, 2 silent, 1 repeat, no labels or terms
    // and model "M", the text is "Transcribed again with M: 12 passages; left out 2 passages over
    // silence and 1 repeat."
    std::vector<std::string> leftOut;
    if (droppedSilent >= 1) leftOut.push_back(deepCount(droppedSilent, "passage over silence", "passages over silence"));
    if (droppedRepeats >= 1) leftOut.push_back(deepCount(droppedRepeats, "repeat", "repeats"));
    if (!leftOut.empty()) {
        text += "; left out " + leftOut.front();
        for (std::size_t index = 1; index < leftOut.size(); ++index) text += " and " + leftOut[index];
    }
    if (droppedLabels >= 1) text += "; removed " + deepCount(droppedLabels, "speaker label", "speaker labels") + " nobody said";
    return text + ".";
}

}  // namespace auren::DeepTranscriptionStage
