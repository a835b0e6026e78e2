#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace auren {

// An audio file opened for decoding with FFmpeg: any container and codec it
// reads (WAV, CAF, M4A, MP3, FLAC, Ogg...), its best audio stream decoded
// from the start to interleaved 32-bit float at the file's own rate and
// channel count. The name is only ever a file: no FFmpeg protocol is
// followed, whatever it looks like, and no other file is opened (a playlist
// or concatenation list naming other files is refused). Errors are
// AurenError::io("Cannot read the audio file <name>: <reason>."). A packet
// of damaged data (a frame cut short, a damaged frame) is skipped and
// decoding goes on past it; a file from which nothing decodes fails. Not
// safe for concurrent use.
class AudioFileDecoder {
public:
    explicit AudioFileDecoder(const std::filesystem::path& url);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    int sampleRate() const noexcept;
    int channels() const noexcept;

    // The stream's length in frames as the file states it (the stream's
    // duration, else the container's); nothing when it states none. Decoding
    // may give a few frames more or fewer.
    std::optional<std::int64_t> lengthFrames() const noexcept;

    // The stream's length in frames as the file's own header states it;
    // nothing when it states none, or when the length is only an estimate
    // from the file's size and bit rate.
    std::optional<std::int64_t> statedFrames() const noexcept;

    // How much of the file's bytes the container has read, 0 to 1; nothing
    // when the file's size cannot be told.
    std::optional<double> bytesFraction() const noexcept;

    // Whether the file ends before the audio it states: the stream's last
    // block read so far came short of what the container asked for (a file
    // cut off while it was copied or written). Told for certain once the
    // stream has ended.
    bool cutShort() const noexcept { return lastPacketCut_; }

    // The frames decoded before a block cut short was read: all of them
    // while none was.
    std::int64_t framesBeforeCut() const noexcept { return framesBeforeCut_; }

    // Decodes the stream's next block (whole frames, channels side by side);
    // empty once the stream has ended. The block stays valid until the next
    // call.
    std::span<const float> next();

    // Decodes the whole stream, handing each decoded block (whole frames,
    // channels side by side) to `sink`; what `sink` throws ends the decoding
    // and passes on. Decodes once.
    void run(const std::function<void(std::span<const float>)>& sink);

private:
    void open();
    // FFmpeg's opener for the container and every file it would open in
    // turn: the file itself, once, and nothing else.
    static int openInput(AVFormatContext* container, AVIOContext** io, const char* url, int flags,
                         AVDictionary** options);
    void release() noexcept;
    std::span<const float> convert();
    void skipDamage();
    [[noreturn]] void fail(int error) const;

    std::filesystem::path url_;
    std::string inputURL_;      // the file's own FFmpeg URL
    bool inputOpened_ = false;  // FFmpeg opened it
    AVFormatContext* container_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    int stream_ = -1;
    AVPacket* packet_ = nullptr;
    AVFrame* decoded_ = nullptr;
    AVFrame* converted_ = nullptr;
    SwrContext* resampler_ = nullptr;
    std::int64_t convertedCapacity_ = 0;  // the frames `converted_`'s buffer holds
    bool flushed_ = false;  // the decoder was told the stream ended
    bool ended_ = false;    // and gave its last frame
    bool decodedAny_ = false;     // the decoder gave a frame
    bool skippedDamage_ = false;  // a packet of damaged data was skipped
    bool lastPacketCut_ = false;  // the stream's newest packet came short
    bool anyPacketCut_ = false;   // one of the stream's packets came short
    std::int64_t framesBeforeCut_ = 0;
};

}  // namespace auren
