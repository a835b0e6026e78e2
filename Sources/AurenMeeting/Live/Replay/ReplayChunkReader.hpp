#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace auren {

struct SystemEnv;

// One saved audio chunk opened for replay: reached from the open session
// folder without following a link in any component of its relative path,
// and read by the audio file library through that descriptor, as
// interleaved 32-bit floats at the file's own rate and channel count. Its
// folders and the file are opened through the file steps of the caller's
// environment.
class ReplayChunkReader {
public:
    // "The audio chunk <path> is missing or is not a regular file." or
    // "The audio chunk <path> is not readable audio."; other failures to
    // reach it pass through from the storage layer.
    ReplayChunkReader(int sessionFolder, const std::filesystem::path& session, const std::string& relativePath,
                      const SystemEnv& env);
    ~ReplayChunkReader();
    ReplayChunkReader(const ReplayChunkReader&) = delete;
    ReplayChunkReader& operator=(const ReplayChunkReader&) = delete;

    double sampleRate() const noexcept { return sampleRate_; }
    int channels() const noexcept { return channels_; }
    std::int64_t length() const noexcept { return length_; }   // frames
    std::int64_t position() const noexcept { return position_; }

    // Moves to frame `frame` (at most the length).
    void seek(std::int64_t frame);

    // Reads up to `frames` frames into `buffer` (which holds at least
    // frames × channels samples) and returns how many were read: 0 at the
    // end. "Could not read the audio chunk <path>." when the file fails.
    std::int64_t read(std::vector<float>& buffer, std::int64_t frames);

private:
    std::string relativePath_;
    void* file_ = nullptr;  // the library's SNDFILE
    double sampleRate_ = 0;
    int channels_ = 0;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
};

}  // namespace auren
