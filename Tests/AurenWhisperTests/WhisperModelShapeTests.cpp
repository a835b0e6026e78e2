/*
 * Checks, from one table, which alignment heads a model's header numbers lead to. Rows for
 * standard models expect a preset; the others are shapes that resemble a standard one or are
 * plainly foreign, and expect none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "AurenWhisper/WhisperModelShape.hpp"

namespace auren {
namespace WhisperModelShapeTests {

using Heads = WhisperModelShape::AlignmentHeads;

// The headers of the published models (vocabulary, encoder layers, decoder
// heads, decoder layers, mel bands) and the heads whisper.cpp has for them.
TEST(WhisperModelShape, EveryStandardModelIsKnownByItsHeaderAndNoOtherShapeIs) {
    struct ShapeCase {
        const char* name;
        WhisperModelShape shape;
        std::optional<Heads> heads;
    };
    // The numbers must match as a set. The vocabulary alone separates tiny.en (51864) from tiny
    // (51865), and the decoder layers alone separate large-v3 (32) from turbo (4). The rows
    // without heads show that a near match is not rounded to its neighbour: large-v3 with 80 mel
    // bands instead of 128 gets nothing.
    const std::vector<ShapeCase> cases = {
        {"tiny.en", {51864, 4, 6, 4, 80}, Heads::tinyEnglish},
        {"tiny", {51865, 4, 6, 4, 80}, Heads::tiny},
        {"base.en", {51864, 6, 8, 6, 80}, Heads::baseEnglish},
        {"base", {51865, 6, 8, 6, 80}, Heads::base},
        {"small.en", {51864, 12, 12, 12, 80}, Heads::smallEnglish},
        {"small", {51865, 12, 12, 12, 80}, Heads::small},
        {"medium.en", {51864, 24, 16, 24, 80}, Heads::mediumEnglish},
        {"medium", {51865, 24, 16, 24, 80}, Heads::medium},
        {"large-v1 and large-v2", {51865, 32, 20, 32, 80}, Heads::largeV2},
        {"large-v3", {51866, 32, 20, 32, 128}, Heads::largeV3},
        {"large-v3-turbo", {51866, 32, 20, 4, 128}, Heads::largeV3Turbo},
        {"distil-large-v3: two decoder layers", {51866, 32, 20, 2, 128}, std::nullopt},
        {"turbo's layers with 80 mel bands", {51865, 32, 20, 4, 80}, std::nullopt},
        {"large-v3's vocabulary with 80 mel bands", {51866, 32, 20, 32, 80}, std::nullopt},
        {"tiny's layers with other heads", {51865, 4, 2, 4, 80}, std::nullopt},
        {"a random test model", {51865, 1, 2, 1, 80}, std::nullopt},
        {"an unknown vocabulary", {50000, 6, 8, 6, 80}, std::nullopt},
    };
    // The name is streamed because the loop sets no trace, and a failing row does not stop the
    // rows after it.
    for (const ShapeCase& c : cases) EXPECT_EQ(c.shape.alignmentHeads(), c.heads) << c.name;
}

}  // namespace WhisperModelShapeTests
}  // namespace auren
