#pragma once

#include <cstdint>
#include <filesystem>

namespace auren {

// A rendered track open for reading as 32-bit float samples, through the
// file library. Owns its handle; used by one thread at a time.
class DeepAudioFile {
public:
    // Throws AurenError::io naming the file library's reason when the file
    // cannot be opened as audio.
    explicit DeepAudioFile(const std::filesystem::path& url);
    ~DeepAudioFile();
    DeepAudioFile(const DeepAudioFile&) = delete;
    DeepAudioFile& operator=(const DeepAudioFile&) = delete;

    // Frames (samples of each channel) in the file.
    std::int64_t length() const noexcept { return length_; }
    int channels() const noexcept { return channels_; }
    double sampleRate() const noexcept { return sampleRate_; }

    // Moves to `frame` (0...length); throws AurenError::io when the file
    // refuses.
    void seek(std::int64_t frame);
    // Reads up to `frames` interleaved frames into `out` (room for frames x
    // channels); the frames read, fewer at the end of the file. A read error
    // throws AurenError::io.
    std::int64_t read(float* out, std::int64_t frames);

private:
    void* file_ = nullptr;
    std::int64_t length_ = 0;
    int channels_ = 0;
    double sampleRate_ = 0;
};

}  // namespace auren
