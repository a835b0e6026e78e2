#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One text cut into consecutive chunks of at most a number of UTF-16 code
// units, each small enough for one synthesis call. A cut prefers to fall
// after a blank line, then after a sentence's end, then after white space,
// and only otherwise inside a word; it never falls inside a character as the
// user sees it.
namespace auren::SemanticChunker {

struct Chunk {
    // The chunk's position among the chunks, from 0.
    std::int64_t index = 0;
    // Where the chunk starts in the text and how long it is, in UTF-16 units.
    std::int64_t offset = 0;
    std::int64_t length = 0;
    // The chunk's characters exactly as in the text.
    std::string text{};

    bool operator==(const Chunk&) const = default;
};

// The chunks of `text`, which joined in order give it back; none for the
// empty text. Each chunk takes at least one character, even one longer than
// the limit, and a cut keeps at least a third of the characters that would
// fit. A limit below 1 acts as 1: each character a chunk of its own.
std::vector<Chunk> chunks(std::string_view text, std::int64_t maxUTF16Units);

}  // namespace auren::SemanticChunker
