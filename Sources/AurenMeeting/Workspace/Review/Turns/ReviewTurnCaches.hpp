#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// What a review keeps of its turns between calls: each turn's text and word
// list as last worked out, good while the turn's spans are equal, and which
// turns hold the words of each segment of the shown labels. The review
// drops them when what they were made from changes. On the review's main
// executor.
class ReviewTurnCaches {
public:
    // A turn's text as last worked out, with the spans it was made from.
    struct Text {
        std::vector<WordSpan> spans;
        std::string text;
        // The text's search form (Unicode::foldedForSearch), made on the
        // first search that reads this entry.
        std::optional<std::string> searchForm{};
        bool operator==(const Text&) const = default;
    };
    // A turn's word list as last worked out, with the spans it was made from.
    struct Words {
        std::vector<WordSpan> spans;
        std::vector<ReviewWord> words;
        bool operator==(const Words&) const = default;
    };
    // Of each segment, the spans of the turns holding any of its words.
    using SegmentSpans = std::vector<std::vector<WordSpan>>;

    // The turn's entry while its spans are the turn's; null otherwise.
    Text* text(const ProjectedTurn& turn);
    // Keeps `text` as the turn's, made from its spans now.
    Text& keepText(const ProjectedTurn& turn, std::string text);
    const std::vector<ReviewWord>* words(const ProjectedTurn& turn) const;
    const std::vector<ReviewWord>& keepWords(const ProjectedTurn& turn, std::vector<ReviewWord> words);

    // The spans of segment `segmentID` of the turns of `projection` that
    // have any, in projection order. Turns without words of the segment own
    // none of its words, so TranscriptWordEdit::sameOwners answers alike
    // over these and over every turn. The answers for every segment are made
    // in one pass and kept until forgetOwners.
    const SegmentSpans& segmentOwners(const std::optional<SpeakerProjection>& projection,
                                      const std::string& segmentID) const;

    // The texts and words go when the transcript or the speaker head
    // changes; the segments' owners when other labels are shown.
    void forgetTexts() { texts_.clear(); }
    void forgetWords() { words_.clear(); }
    void forgetOwners() { owners_.reset(); }

    // By turn id, for tests and benchmarks.
    const std::map<std::string, Text>& texts() const noexcept { return texts_; }
    const std::map<std::string, Words>& wordLists() const noexcept { return words_; }
    // The entry under the turn id, made empty when there is none.
    Text& textEntry(const std::string& turnID) { return texts_[turnID]; }

private:
    std::map<std::string, Text> texts_;
    std::map<std::string, Words> words_;
    mutable std::optional<std::map<std::string, SegmentSpans>> owners_;
};

}  // namespace auren
