#include "AurenContent/Reading/SemanticChunker.hpp"

#include <algorithm>
#include <optional>

#include "AurenCore/Text/Characters.hpp"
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

// Where to cut the window [start, end) of a text that goes on after it.
std::size_t chosenCut(const std::vector<std::string>& c, std::size_t start, std::size_t end) {
    const std::size_t lowest = start + std::max<std::size_t>(1, (end - start) / 3);
    const auto afterBlankLine = [&c](std::size_t i) { return i >= 2 && c[i - 1] == "\n" && c[i - 2] == "\n"; };
    const auto afterSentence = [&c](std::size_t i) {
        return isSentenceEndMark(c[i - 1]) && Characters::isWhitespace(c[i]);
    };
    const auto afterWhitespace = [&c](std::size_t i) { return Characters::isWhitespace(c[i - 1]); };
    if (const auto cut = highestCut(end, lowest, false, afterBlankLine)) return *cut;
    if (const auto cut = highestCut(end, lowest, false, afterSentence)) return *cut;
    if (const auto cut = highestCut(end, lowest, true, afterWhitespace)) return *cut;
    return end;
}

}  // namespace

std::vector<Chunk> chunks(std::string_view text, std::int64_t maxUTF16Units) {
    const Characters::IndexedText indexed(text);
    const std::vector<std::string>& c = indexed.characters;
    const std::size_t n = c.size();
    std::vector<std::int64_t> u(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) u[i + 1] = u[i] + chunkCharacterUnits(c[i]);

    std::vector<Chunk> result;
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        while (end < n && u[end + 1] - u[start] <= maxUTF16Units) ++end;
        const std::size_t cut = end == n ? end : chosenCut(c, start, end);
        result.push_back(Chunk{
            .index = static_cast<std::int64_t>(result.size()),
            .offset = u[start],
            .length = u[cut] - u[start],
            .text = std::string(text.substr(indexed.starts[start], indexed.starts[cut] - indexed.starts[start])),
        });
        start = cut;
    }
    return result;
}

}  // namespace auren::SemanticChunker
