#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/WordChanges.hpp"

namespace auren {

// What the tidy pane shows of a tidied text: the text cut into kept, added
// and removed stretches, in text order. The kept and added segments together
// spell the text; the removed ones are the old words shown in between.
class TidyReview {
public:
    struct Segment {
        enum class Kind { kept, added, removed };
        std::string text;
        Kind kind = Kind::kept;
        bool operator==(const Segment&) const = default;
    };

    // `changes` are the word changes from the old text to `text` (UTF-16
    // places in `text`), in any order. A removed stretch is padded with a
    // space where it would touch a neighbouring character that is not white
    // space; a pure removal goes after the punctuation directly following
    // its place. Places past the text or behind an earlier change are taken
    // as the nearest place that is still in order.
    TidyReview(std::string text, std::vector<WordChanges::Change> changes);

    const std::string& text() const noexcept { return text_; }
    const std::vector<Segment>& segments() const noexcept { return segments_; }
    // The words of all removed stretches.
    std::size_t removedWords() const noexcept { return removedWords_; }
    // The changes that added words.
    std::size_t addedPlaces() const noexcept { return addedPlaces_; }

    // "2 words removed (struck through), 1 place with words added
    // (underlined). Check them before you copy.", or the sentence for a text
    // whose words all stayed.
    std::string summary() const;

    // The review as one line for a screen reader: added stretches as
    // "(added: …)", removed ones as " (removed: …) ".
    std::string spokenText() const;

private:
    void append(std::string piece, Segment::Kind kind);

    std::string text_;
    std::vector<Segment> segments_;
    std::size_t removedWords_ = 0;
    std::size_t addedPlaces_ = 0;
};

}  // namespace auren
