#include "AurenContent/Reading/SemanticChunker.hpp"

#include <algorithm>
#include <deque>
#include <optional>

#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Scalars.hpp"

namespace auren::SemanticChunker {

namespace {

// The UTF-16 length of one character: two units for each scalar outside the
// Basic Multilingual Plane, one for every other (an ill-formed sequence
// counts as its U+FFFD).
std::int64_t chunkCharacterUnits(std::string_view character) {
    std::int64_t units = 0;
    for (std::size_t at = 0; at < character.size();) {
        const Scalars::Scalar scalar = Scalars::at(character, at);
        units += scalar.value >= 0x10000 ? 2 : 1;
        at += scalar.length;
    }
    return units;
}

bool isSentenceEndMark(std::string_view character) { return character == "." || character == "!" || character == "?"; }

// The highest position from `end` down to `lowest` where `hit` holds; a
// first hit at `end` itself counts as none unless `endCounts`.
template <class Hit>
std::optional<std::size_t> highestCut(std::size_t end, std::size_t lowest, bool endCounts, Hit hit) {
    for (std::size_t i = end + 1; i-- > lowest;) {
        if (!hit(i)) continue;
        if (i == end && !endCounts) return std::nullopt;
        return i;
    }
    return std::nullopt;
}

// The characters of a text from one before a chunk's start on, as the
// grapheme walk gives them: each character's bytes and UTF-16 length.
class ChunkWindow {
public:
    ChunkWindow(std::string_view text, std::int64_t maxUTF16Units) : text_(text), max_(maxUTF16Units) {}

    void add(std::size_t start, std::size_t end) {
        const std::string_view character = text_.substr(start, end - start);
        characters_.push_back({start, chunkCharacterUnits(character)});
        sum_ += characters_.back().units;
        if (sum_ > max_) emit(false);
    }

    std::vector<Chunk> finish() {
        emit(true);
        return std::move(result_);
    }

private:
    struct Character {
        std::size_t offset;
        std::int64_t units;
    };

    // Characters by their index in the whole text.
    const Character& at(std::size_t index) const { return characters_[index - first_]; }
    std::string_view character(std::size_t index) const {
        const std::size_t end = index + 1 < first_ + characters_.size() ? at(index + 1).offset : text_.size();
        return text_.substr(at(index).offset, end - at(index).offset);
    }
    std::size_t offset(std::size_t index) const {
        return index < first_ + characters_.size() ? at(index).offset : text_.size();
    }

    // Where to cut the window [start, end) of a text that goes on after it.
    std::size_t chosenCut(std::size_t start, std::size_t end) const {
        const std::size_t lowest = start + std::max<std::size_t>(1, (end - start) / 3);
        const auto afterBlankLine = [&](std::size_t i) {
            return i >= 2 && character(i - 1) == "\n" && character(i - 2) == "\n";
        };
        const auto afterSentence = [&](std::size_t i) {
            return isSentenceEndMark(character(i - 1)) && Characters::isWhitespace(character(i));
        };
        const auto afterWhitespace = [&](std::size_t i) { return Characters::isWhitespace(character(i - 1)); };
        if (const auto cut = highestCut(end, lowest, false, afterBlankLine)) return *cut;
        if (const auto cut = highestCut(end, lowest, false, afterSentence)) return *cut;
        if (const auto cut = highestCut(end, lowest, true, afterWhitespace)) return *cut;
        return end;
    }

    // Cuts the chunks whose ends are known: each takes the characters that
    // fit from its start, at least one, and is cut back by chosenCut unless
    // the text ends within them.
    void emit(bool atEnd) {
        for (;;) {
            const std::size_t count = first_ + characters_.size();
            if (start_ >= count) return;
            std::size_t end = start_ + 1;
            std::int64_t units = at(start_).units;
            while (end < count && units + at(end).units <= max_) units += at(end++).units;
            if (end == count && !atEnd) return;
            const std::size_t cut = end == count ? end : chosenCut(start_, end);
            std::int64_t length = 0;
            for (std::size_t i = start_; i < cut; ++i) length += at(i).units;
            result_.push_back(Chunk{
                .index = static_cast<std::int64_t>(result_.size()),
                .offset = startUnits_,
                .length = length,
                .text = std::string(text_.substr(offset(start_), offset(cut) - offset(start_))),
            });
            startUnits_ += length;
            sum_ -= length;
            start_ = cut;
            // One character before the start is kept for the next cut.
            while (first_ + 1 < start_) {
                characters_.pop_front();
                ++first_;
            }
        }
    }

    std::string_view text_;
    std::int64_t max_;
    std::deque<Character> characters_;
    // The index of characters_'s first character, of the next chunk's.
    std::size_t first_ = 0;
    std::size_t start_ = 0;
    // The next chunk's UTF-16 offset; the units from it to the last character.
    std::int64_t startUnits_ = 0;
    std::int64_t sum_ = 0;
    std::vector<Chunk> result_;
};

}  // namespace

// Read character by character: what is held beside the chunks is one
// chunk's window, whatever the text's length.
std::vector<Chunk> chunks(std::string_view text, std::int64_t maxUTF16Units) {
    ChunkWindow window(text, maxUTF16Units);
    Graphemes::forEach(text, [&window](std::size_t start, std::size_t end) {
        window.add(start, end);
        return true;
    });
    return window.finish();
}

}  // namespace auren::SemanticChunker
