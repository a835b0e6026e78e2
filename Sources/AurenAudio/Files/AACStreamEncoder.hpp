#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "AurenAudio/Files/DescriptorOutput.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace auren {

// Mono 32-bit float audio encoded as AAC (FFmpeg's native encoder) into an
// MPEG-4 audio file (FFmpeg's "ipod" muxer, which writes .m4a) on a
// descriptor the caller opened, every write through the environment's file
// steps. The container and its audio stream are open for metadata and
// chapters until start() writes the header; samples may then come in blocks
// of any size. Errors are AurenError::io "<prefix><step>: <FFmpeg's reason>.".
class AACStreamEncoder {
public:
    struct Request {
        int descriptor = -1;
        int sampleRate = 0;
        std::int64_t bitRate = 0;
        // Before every failure's sentence ("" or "Could not write …: ").
        std::string failurePrefix{};
        std::reference_wrapper<const SystemEnv> env;
    };

    explicit AACStreamEncoder(Request request);
    // Lets go of the file without finishing it.
    ~AACStreamEncoder();
    AACStreamEncoder(const AACStreamEncoder&) = delete;
    AACStreamEncoder& operator=(const AACStreamEncoder&) = delete;

    // What is written besides the audio is set here before start().
    AVFormatContext* container() const noexcept { return container_; }
    AVStream* stream() const noexcept { return stream_; }

    // Writes the file's header.
    void start();
    // Encodes `samples` after those written before.
    void write(std::span<const float> samples);
    // Encodes what is still held, writes the file's index and hands every
    // byte to the descriptor. Nothing may be written afterwards.
    void finish();

    [[noreturn]] void fail(const char* step, int error) const;

private:
    void sendFrame(const float* samples, int count);
    void drain();
    void release() noexcept;

    std::string failurePrefix_;
    DescriptorOutput output_;
    AVFormatContext* container_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<float> pending_;  // samples short of a whole encoder frame
    std::int64_t samplesSent_ = 0;
};

}  // namespace auren
