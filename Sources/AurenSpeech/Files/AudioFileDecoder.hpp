#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

struct AVFormatContext;
struct AVCodecContext;

namespace auren {

// An audio file opened for decoding with FFmpeg: any container and codec
// FFmpeg reads (WAV, CAF, M4A, MP3, FLAC, Ogg...), its best audio stream
// decoded from the start as one mono signal (channels averaged) at the rate
// asked for. The timeline starts at the first decoded sample. Not safe for
// concurrent use.
class AudioFileDecoder {
public:
    // Opens `path` and finds its audio. Throws AurenError::io("Cannot open
    // <name>: <reason>.") when it cannot be read, and
    // AurenError::invalidInput("<name> has no audio.") without an audio stream.
    static std::unique_ptr<AudioFileDecoder> open(const std::filesystem::path& path);

    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // The audio's own sample rate and channel count.
    int sampleRate() const noexcept;
    int channels() const noexcept;

    // Decodes the audio as mono 32-bit float at `sampleRate` and hands it to
    // `consumer` block by block, until the end or until `consumer` returns
    // false. Throws AurenError::io("Cannot decode <name>: <reason>."), and
    // whatever `consumer` throws. Decodes once: a second call gives nothing.
    void decode(double sampleRate, const std::function<bool(std::span<const float>)>& consumer);

private:
    AudioFileDecoder(std::filesystem::path path, AVFormatContext* format, AVCodecContext* codec, int stream)
        : path_(std::move(path)), format_(format), codec_(codec), stream_(stream) {}

    std::filesystem::path path_;
    AVFormatContext* format_;
    AVCodecContext* codec_;
    int stream_;
    bool decoded_ = false;
};

}  // namespace auren
