/*
 * Takes unconfirmed speaker labels out of one heard segment and rebuilds what is left. The
 * segment's own words, or pieces cut from its text, go to the label search with a callback that
 * looks up the reference words around each label. The caller gets the segment unchanged, a rebuilt
 * copy or no segment, along with the number of labels removed.
 */
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptLabels.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::DeepTranscriptGuards {

LabelsRemoved withoutLabels(const DeepHeardSegment& segment, const SpokenWords* spoken,
                            const DeepTranscribedLabel::WordSet& promptWords) {
    const bool real = !segment.words.empty();
    std::vector<DeepTranscribedWord> pieces;
    if (!real) {
        for (const std::string& piece : Graphemes::splitAtWhitespace(segment.text)) {
            // A piece has no time of its own and carries the whole segment's span, so a label in
            // it is checked against a window drawn from that span.
            pieces.push_back(DeepTranscribedWord{" " + piece, segment.start, segment.end, std::nullopt});
        }
    }
    const std::vector<DeepTranscribedWord>& words = real ? segment.words : pieces;
    if (words.empty()) return LabelsRemoved{segment, 0};

    const auto said = [&](DeepTranscribedLabel::WordSlice label, DeepTranscribedLabel::Match::Kind kind) {
        if (spoken == nullptr) return false;
        const auto window = DeepTranscribedLabel::heardSpan(label, kind);
        return DeepTranscribedLabel::isHeard(label, kind, spoken->words(segment.track, window.from, window.to));
    };
    auto stripped = DeepTranscribedLabel::strip(words, promptWords, said);
    const int labels = stripped.removed.labels;
    if (labels == 0) return LabelsRemoved{segment, 0};
    if (stripped.words.empty()) return LabelsRemoved{std::nullopt, labels};

    DeepHeardSegment rebuilt = segment;
    if (real) {
        rebuilt.text = joined(stripped.words, "", &DeepTranscribedWord::text);
        // A segment from 10.0 whose first remaining word starts at 10.8 now starts at 10.8; a word
        // timed 9.9 leaves it at 10.0.
        rebuilt.start = std::max(segment.start, stripped.words.front().start);
        rebuilt.words = std::move(stripped.words);
    } else {
        // Each piece was given a leading space above; without the trim the join would double it.
        rebuilt.text = joined(stripped.words, " ",
                              [](const DeepTranscribedWord& word) { return Unicode::trimmedWhitespace(word.text); });
    }
    return LabelsRemoved{std::move(rebuilt), labels};
}

}  // namespace auren::DeepTranscriptGuards
