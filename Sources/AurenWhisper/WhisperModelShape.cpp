#include "AurenWhisper/WhisperModelShape.hpp"

#include <array>
#include <fstream>

namespace auren {

namespace {

// An English-only model's vocabulary; a multilingual one has one more token,
// large-v3's two.
constexpr std::int32_t shapeEnglishVocabulary = 51864;
constexpr std::int32_t shapeMultilingualVocabulary = 51865;
constexpr std::int32_t shapeLargeV3Vocabulary = 51866;

// A standard model: its encoder and decoder layers, decoder heads and mel
// bands, and its heads when English-only and when multilingual.
struct ShapeStandard {
    std::int32_t audioLayers;
    std::int32_t textLayers;
    std::int32_t textHeads;
    std::int32_t melBands;
    std::int32_t vocabulary;
    WhisperModelShape::AlignmentHeads heads;
};

using Heads = WhisperModelShape::AlignmentHeads;
constexpr std::array<ShapeStandard, 11> shapeStandards{{
    {4, 4, 6, 80, shapeEnglishVocabulary, Heads::tinyEnglish},
    {4, 4, 6, 80, shapeMultilingualVocabulary, Heads::tiny},
    {6, 6, 8, 80, shapeEnglishVocabulary, Heads::baseEnglish},
    {6, 6, 8, 80, shapeMultilingualVocabulary, Heads::base},
    {12, 12, 12, 80, shapeEnglishVocabulary, Heads::smallEnglish},
    {12, 12, 12, 80, shapeMultilingualVocabulary, Heads::small},
    {24, 24, 16, 80, shapeEnglishVocabulary, Heads::mediumEnglish},
    {24, 24, 16, 80, shapeMultilingualVocabulary, Heads::medium},
    {32, 32, 20, 80, shapeMultilingualVocabulary, Heads::largeV2},
    {32, 32, 20, 128, shapeLargeV3Vocabulary, Heads::largeV3},
    {32, 4, 20, 128, shapeLargeV3Vocabulary, Heads::largeV3Turbo},
}};

}  // namespace

std::optional<WhisperModelShape> WhisperModelShape::read(const std::filesystem::path& modelFile) {
    // The magic, then vocabulary, audio context, audio width, audio heads,
    // audio layers, text context, text width, text heads, text layers, mel
    // bands and number format, each a little-endian 32-bit integer.
    std::ifstream in(modelFile, std::ios::binary);
    std::array<std::int32_t, 12> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), sizeof(header))) return std::nullopt;
    if (header[0] != 0x67676d6c) return std::nullopt;
    return WhisperModelShape{header[1], header[5], header[8], header[9], header[10]};
}

std::optional<WhisperModelShape::AlignmentHeads> WhisperModelShape::alignmentHeads() const {
    for (const ShapeStandard& standard : shapeStandards) {
        if (standard.audioLayers == audioLayers && standard.textLayers == textLayers &&
            standard.textHeads == textHeads && standard.melBands == melBands && standard.vocabulary == vocabulary)
            return standard.heads;
    }
    return std::nullopt;
}

}  // namespace auren
