/*
 * Builds a time index of the recorded transcript's single words and collects those that overlap a
 * window. The constructor normalises and splits the texts, tracks the longest duration seen, and
 * sorts each list after the last segment is in. Lookups depend on both that order and that
 * duration, so words added later without updating them could be missed.
 */
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptSpokenWords.hpp"

#include <algorithm>
#include <cmath>

#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptGuards.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::DeepTranscriptGuards {

namespace {

void sortSpokenByStart(std::vector<SpokenWords::Word>& words) {
    std::stable_sort(words.begin(), words.end(),
                     [](const SpokenWords::Word& a, const SpokenWords::Word& b) { return a.start < b.start; });
}

void collectSpokenWords(const std::vector<SpokenWords::Word>& list, double from, double to, double longest,
                        DeepTranscribedLabel::WordSet& into) {
    // Words are sorted by start, not by end, so the search begins early enough to catch one that
    // is still running at `from`. With `longest` 2 and the window 10...12 it begins at start 8: a
    // word at 9...10.5 is taken, one at 8.5...9 is passed over, and the first start after 12 ends
    // the loop.
    auto word =
        std::lower_bound(list.begin(), list.end(), from - longest,
                         [](const SpokenWords::Word& candidate, double time) { return candidate.start < time; });
    for (; word != list.end() && word->start <= to; ++word) {
        if (word->end >= from) into.insert(word->text);
    }
}

}  // namespace

SpokenWords::SpokenWords(const std::vector<TranscriptSegment>& reference) {
    for (const TranscriptSegment& segment : reference) {
        auto& list = segment.track ? tracks[*segment.track] : untracked;
        const auto add = [&](double start, double end, std::string_view text) {
            if (!std::isfinite(start) || !std::isfinite(end)) return;
            const std::string form = normalized(text);
            // One item can give several words, each with the item's full times: "anna-maria"
            // becomes "anna maria" and is stored as "anna" and "maria". A text that normalises to
            // nothing adds none.
            for (std::size_t at = 0; at < form.size();) {
                const std::size_t space = std::min(form.find(' ', at), form.size());
                list.push_back(Word{start, end, form.substr(at, space - at)});
                // One maximum serves all the lists; for a track with shorter words it only makes
                // the search begin earlier.
                longest = std::max(longest, end - start);
                at = space + 1;
            }
        };
        const auto words = WordTiming::effectiveWords(segment);
        if (words.empty()) add(segment.start, segment.end, segment.text);
        for (const EffectiveWord& word : words) add(word.start, word.end, word.text);
    }
    for (auto& [track, list] : tracks) sortSpokenByStart(list);
    sortSpokenByStart(untracked);
}

DeepTranscribedLabel::WordSet SpokenWords::words(std::string_view track, double from, double to) const {
    DeepTranscribedLabel::WordSet heard;
    // Looked up with find because the method is const and an unknown track must not add an entry;
    // such a track still gets the untracked words.
    if (const auto own = tracks.find(std::string(track)); own != tracks.end()) {
        collectSpokenWords(own->second, from, to, longest, heard);
    }
    collectSpokenWords(untracked, from, to, longest, heard);
    return heard;
}

}  // namespace auren::DeepTranscriptGuards
