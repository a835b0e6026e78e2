#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "AurenSynthesis/AudioBook/AudioBookEncoder.hpp"
#include "AurenSynthesis/AudioBook/AudioBookPart.hpp"

// The joined audio of an audio book, streamed part by part in buffers of at
// most 8192 frames with the pause before each part.
namespace auren::AudioBookWriter {

// The frames of the two buffers the stream reads and pauses in.
inline constexpr std::int64_t streamBufferFrames = 8192;

// A part's audio format as it decodes.
struct PartFormat {
    double sampleRate = 0;
    int channels = 0;

    bool operator==(const PartFormat&) const = default;
};

// What the check of a part before the writing found.
struct MeasuredPart {
    PartFormat format{};
    // The length the file states; none when it states none.
    std::optional<std::int64_t> statedFrames{};
    // The frames it decodes to: its declared length.
    std::int64_t frames = 0;
};

// Decodes the part at `url` whole to count its frames. Throws the audio
// file's errors, or CancellationError once `stop` is asked.
MeasuredPart measurePart(const std::filesystem::path& url, const std::stop_token& stop);

// The frames of `samples` (interleaved, `channels` to a frame) as a buffer
// at `position` of a timeline at `rate`.
AudioSampleBuffer sampleBuffer(std::span<const float> samples, int channels, std::int64_t position, double rate);

// The parts and their place on the timeline (AudioBookLayout).
struct AudioStream {
    std::vector<AudioBookPart> parts;
    std::vector<std::int64_t> starts;
    // What measurePart found of each part.
    std::vector<MeasuredPart> measured;
    PartFormat format{};
};

// Hands `receiver` the pause before each part (one reused silent buffer)
// and the part's audio, in order, each buffer after `fault` (when given)
// was told its position. Throws AurenError::io "Reading part changed while
// it was being joined: <name>" when a part's format or stated length is no
// longer what was measured or it decodes past its declared length,
// AurenError::incomplete "Reading part ended before its declared length:
// <name>" when it ends early, the audio file's, the receiver's or the
// fault's errors, and CancellationError once `stop` is asked (tested
// before every buffer).
void appendAudio(const AudioStream& stream, const std::function<void(const AudioSampleBuffer&)>& receiver,
                 const std::function<void(std::int64_t position)>& fault, const std::stop_token& stop);

}  // namespace auren::AudioBookWriter
