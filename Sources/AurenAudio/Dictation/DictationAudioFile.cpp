/*
 * Decodes a file block by block and either regroups the interleaved samples into pieces of equal
 * length or only counts them for the duration. Block and piece lengths need not match: one block
 * may fill several pieces, and one piece may span several blocks. Start times and lengths come
 * from frames actually decoded, not from the length the container states.
 */
#include "AurenAudio/Dictation/DictationAudioFile.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "AurenAudio/Files/AudioFileDecoder.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/NumberText.hpp"

namespace auren {

namespace fs = std::filesystem;

std::vector<PCMFrame> DictationAudioFile::frames(const fs::path& url, double pieceSeconds) {
    AudioFileDecoder decoder(url);
    const double rate = decoder.sampleRate();
    const double wanted = std::round(pieceSeconds * rate);
    // Checked before the cast, since converting a double beyond the integer's range is undefined.
    // Zero and negative lengths pass and become one frame below.
    if (!std::isfinite(wanted) || wanted > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        throw AurenError::invalidInput("Cannot read audio in pieces of " + NumberText::describe(pieceSeconds) +
                                       " seconds.");
    }
    const auto channels = static_cast<std::size_t>(decoder.channels());
    // Counted in samples, not frames: 0.5 s of stereo at 44 100 Hz is 22 050 frames, so 44 100
    // samples.
    const std::size_t capacity = static_cast<std::size_t>(std::max(wanted, 1.0)) * channels;

    std::vector<PCMFrame> pieces;
    std::vector<float> piece;
    std::int64_t framesBefore = 0;
    const auto emit = [&] {
        // Taken before the move below, which leaves the vector without its samples.
        const auto frameCount = static_cast<std::int64_t>(piece.size() / channels);
        pieces.emplace_back(std::move(piece), rate, static_cast<int>(channels),
                            static_cast<double>(framesBefore) / rate);
        framesBefore += frameCount;
        piece = {};
    };
    decoder.run([&](std::span<const float> samples) {
        while (!samples.empty()) {
            if (piece.empty()) piece.reserve(capacity);
            const std::size_t taken = std::min(samples.size(), capacity - piece.size());
            piece.insert(piece.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
            samples = samples.subspan(taken);
            if (piece.size() == capacity) emit();
        }
    });
    if (!piece.empty()) emit();
    return pieces;
}

double DictationAudioFile::seconds(const fs::path& url) {
    AudioFileDecoder decoder(url);
    std::int64_t samples = 0;
    decoder.run([&](std::span<const float> block) { samples += static_cast<std::int64_t>(block.size()); });
    // 96 000 samples of stereo are 48 000 frames, which at 48 000 Hz last 1.0 s.
    return static_cast<double>(samples / decoder.channels()) / decoder.sampleRate();
}

}  // namespace auren
