#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// The natural-voice renderer's blocks of one reading part: the paragraphs
// (whitespace collapsed), a leading heading, the silence after each block,
// and paragraphs longer than `maximumBlockLength` cut at sentence, clause and
// word boundaries. Lengths count user-perceived characters. Pure.
class NaturalSpeechPlan {
public:
    struct Block {
        std::string text;
        double pauseAfter = 0;  // seconds
        bool isHeading = false;
        int paragraph = 0;  // over non-empty paragraphs, from 0
        bool operator==(const Block&) const = default;
    };

    static constexpr double paragraphPause = 0.6;
    static constexpr double headingPause = 0.9;
    static constexpr std::size_t maximumBlockLength = 1000;
    static constexpr std::size_t headingLength = 100;

    // The plan of a text, in reading order; none for blank text.
    static std::vector<Block> blocks(std::string_view text);
    // A paragraph cut into pieces of at most `maximumLength` characters.
    static std::vector<std::string> split(std::string_view paragraph, std::size_t maximumLength);

    // Text with the byte end of each of its user-perceived characters.
    struct Characters {
        std::string text;
        std::vector<std::size_t> ends;
    };
    // A run of characters [begin, end) of a Characters value.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t length() const noexcept { return end - begin; }
    };

    // The user-perceived characters of UTF-8 text, the same as
    // Graphemes::forEach gives: runs of code points that never join their
    // neighbours (Latin, Greek, Cyrillic letters, general punctuation) are
    // cut at once, and only the runs around the others go through the break
    // iterator. Ill-formed text goes to the break iterator whole.
    static Characters characters(std::string text);

private:
    static std::vector<std::string> split(const Characters& paragraph, std::size_t maximumLength);
    // The range cut after each of the terminators that ends it or is
    // followed by a space; pieces trimmed, none empty.
    static std::vector<Range> pieces(const Characters& text, Range range,
                                     const std::vector<std::string_view>& terminators);
};

}  // namespace auren
