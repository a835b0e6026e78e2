#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace auren {

// An audio file read front to back in blocks of whole frames, as 32-bit
// float samples at the file's own rate and channel count (channels side by
// side), with how far the reading has got. `open` reads files through
// AudioFileDecoder; the interface lets a caller's tests read scripted audio.
// Not safe for concurrent use.
class AudioFileReader {
public:
    virtual ~AudioFileReader() = default;

    virtual double sampleRate() const = 0;
    virtual int channels() const = 0;

    // The file's length in frames as the file states it; nothing when it
    // states none.
    virtual std::optional<std::int64_t> lengthFrames() const = 0;

    // Whether the file decodes to at least one frame (decoding ahead as far
    // as the block after its first; what that reads is kept for `read`).
    virtual bool hasFrames() = 0;

    // Replaces `samples` with the next frames, at most `capacity` of them,
    // and returns how many frames that is; 0 once the file has ended.
    virtual std::size_t read(std::vector<float>& samples, std::size_t capacity) = 0;

    // Reads as `read` does, handing the frames to `take` in one or more
    // blocks of whole frames, in order, each valid only during its call: the
    // file's reader hands its decoded blocks where they are, without a copy;
    // any other reads them with `read` and hands them as one block. What
    // `take` throws passes on, the frames it was handed counted as read.
    using Take = std::function<void(std::span<const float> samples)>;
    virtual std::size_t readBlocks(std::size_t capacity, const Take& take);

    // How much of the file has been read, 0 to 1: the frames read over the
    // stated length, else the share of the file's bytes read; 0 when neither
    // is known.
    virtual double fractionRead() const = 0;

    // Whether the file ends before the audio it states (it was cut off
    // while it was copied or written): its last block came short of what
    // the container asked for, or, once `read` has given 0, the frames read
    // fall well short of the length its header states.
    virtual bool cutShort() const { return false; }

    // Whether the file was found cut off before a whole block of its audio
    // had been read: what came before the cut is no audio to go by.
    virtual bool cutBeforeAudio() const { return false; }

    // The file at `url` read through FFmpeg; throws AudioFileDecoder's errors.
    static std::unique_ptr<AudioFileReader> open(const std::filesystem::path& url);
};

}  // namespace auren
