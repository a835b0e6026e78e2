#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapterTrack.hpp"

namespace auren {

class AACStreamEncoder;
class StreamingResampler;

// One buffer of the joined audio: interleaved 32-bit float frames of the
// parts' format, owned by the buffer, at a frame position of the timeline.
struct AudioSampleBuffer {
    // The presentation time of its first frame: position / timeScale.
    std::int64_t position = 0;
    std::int32_t timeScale = 0;
    int channels = 1;
    std::vector<float> samples{};

    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
};

// One metadata item of the file: FFmpeg's key for the iTunes item and its value.
struct AudioBookMetadataItem {
    std::string key;
    std::string value;

    bool operator==(const AudioBookMetadataItem&) const = default;
};

// What the encoder is asked to write besides the audio.
struct AudioBookEncoderSettings {
    // The parts' common format.
    double sourceRate = 0;
    int sourceChannels = 1;
    // The file's items in order.
    std::vector<AudioBookMetadataItem> metadata{};
    // The book's language tag ("en-US"); none: undetermined.
    std::optional<std::string> languageTag{};
};

// The audio book's file: the parts' audio mixed to one channel, resampled to
// 22050 Hz and encoded as AAC at 32 kbit/s (FFmpeg's native encoder) in an
// MPEG-4 audio file (FFmpeg's "ipod" muxer) written through a descriptor
// the caller created, with a disabled text chapter track referenced by the
// audio track and iTunes metadata items. Chapters are added before the
// header is written; buffers then come in timeline order. Errors are
// AurenError::io "Could not write the reading audio: <step>: <reason>.".
class AudioBookEncoder {
public:
    AudioBookEncoder(UniqueFD file, const AudioBookEncoderSettings& settings, const SystemEnv& env);
    // Lets go of the file without finishing it.
    ~AudioBookEncoder();
    AudioBookEncoder(const AudioBookEncoder&) = delete;
    AudioBookEncoder& operator=(const AudioBookEncoder&) = delete;

    // Adds a chapter at the parts' rate; only before start().
    void addChapter(const AudioBookWriter::ChapterMark& mark);
    // Writes the file's header.
    void start();
    // Encodes `buffer`, which must begin where the one before ended.
    void append(const AudioSampleBuffer& buffer);
    // Encodes what is still held back and writes the file's index.
    void finish();

    // The ISO 639-2 code an MPEG-4 track takes for `tag` ("en-US" gives
    // "eng"); none for a language without one.
    static std::optional<std::string> trackLanguage(const std::string& tag);

private:
    void encode(std::span<const float> mono);
    [[noreturn]] void fail(const char* step, int error) const;

    UniqueFD file_;
    double sourceRate_;
    int sourceChannels_;
    bool started_ = false;
    bool finished_ = false;
    std::int64_t nextPosition_ = 0;
    std::unique_ptr<AACStreamEncoder> stream_;
    std::unique_ptr<StreamingResampler> resampler_;
    std::vector<float> mono_;       // one buffer mixed to one channel
    std::vector<float> resampled_;  // what the resampler gave for it
};

}  // namespace auren
