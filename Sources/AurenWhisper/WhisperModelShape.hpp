#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace auren {

// The network's shape as the header of a model file in whisper.cpp's format
// gives it, and the standard Whisper model it is, as whisper.cpp tells its
// model types apart: by the encoder's layers, the vocabulary (an
// English-only model's lacks one language token) and, for the large models,
// the mel bands and the decoder's layers. Pure but for `read`.
struct WhisperModelShape {
    std::int32_t vocabulary = 0;
    std::int32_t audioLayers = 0;
    std::int32_t textHeads = 0;
    std::int32_t textLayers = 0;
    std::int32_t melBands = 0;

    bool operator==(const WhisperModelShape&) const = default;

    // The shape in the header of `modelFile`; nothing for another file or
    // one too short.
    static std::optional<WhisperModelShape> read(const std::filesystem::path& modelFile);

    // The decoder heads whose cross attention follows the audio, which
    // whisper.cpp knows for every standard model.
    enum class AlignmentHeads {
        tinyEnglish,
        tiny,
        baseEnglish,
        base,
        smallEnglish,
        small,
        mediumEnglish,
        medium,
        largeV2,
        largeV3,
        largeV3Turbo,
    };

    // The heads of the standard model of this shape; nothing for any other
    // (a distilled or fine-tuned model of its own shape, whose heads are not
    // known). large-v1 and large-v2 have the same shape: theirs are large-v2's.
    std::optional<AlignmentHeads> alignmentHeads() const;
};

}  // namespace auren
