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

private:
    // The text cut after each of `terminators`' characters that ends the
    // text or is followed by a space; pieces trimmed, none empty.
    static std::vector<std::string> pieces(std::string_view text, std::string_view terminators);
};

}  // namespace auren
