#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

typedef struct sf_private_tag SNDFILE;

namespace auren {

class M4AFileEncoder;

// Writes mono 32-bit float samples to a speech file by its extension (any
// letter case): 16-bit little-endian PCM in WAV or CAF through libsndfile,
// or AAC at 64 kbit/s in m4a. Appends go in buffers of at most 65,536
// frames. A failed append leaves the writer refusing every later one; after
// close() every append fails. Not safe for concurrent use.
class NaturalSpeechFileWriter {
public:
    static constexpr std::size_t chunkFrames = 65536;
    static constexpr std::int64_t aacBitRate = 64000;

    struct Request {
        std::filesystem::path url;
        double sampleRate = 24000;
        const SystemEnv* env = nullptr;  // required
        // Told the length of every buffer written; may be empty.
        std::function<void(std::size_t frames)> wroteChunk;
    };

    // Creates (or truncates) the file. Throws AurenError::invalidInput
    // "Unsupported speech output format .<ext>; use wav, caf, or m4a." for
    // another extension, AurenError::io for a rate the format cannot hold
    // or a file that cannot be made.
    explicit NaturalSpeechFileWriter(Request request);
    ~NaturalSpeechFileWriter();
    NaturalSpeechFileWriter(const NaturalSpeechFileWriter&) = delete;
    NaturalSpeechFileWriter& operator=(const NaturalSpeechFileWriter&) = delete;

    // Throws AurenError::io "The speech file is already finished." after a
    // failed append or close(); write errors pass on. An empty span writes
    // nothing.
    void append(std::span<const float> samples);
    // seconds × rate frames of silence (rounded half away from zero); none
    // for zero or less.
    void appendSilence(double seconds);
    // Finishes the file once; later calls do nothing. A file that cannot be
    // finished (its header or the encoder's index not written) throws
    // AurenError::io, once; the writer is closed all the same.
    void close();

    std::int64_t frames() const noexcept { return frames_; }
    double sampleRate() const noexcept { return request_.sampleRate; }
    const std::filesystem::path& url() const noexcept { return request_.url; }

private:
    void writeChunk(std::span<const float> chunk);

    Request request_;
    SNDFILE* soundFile_ = nullptr;
    std::unique_ptr<M4AFileEncoder> encoder_;
    std::int64_t frames_ = 0;
    bool done_ = false;
    bool closed_ = false;
};

// A whole sample array in one call: opens a writer, appends, closes. A
// failed append passes on with the file left as written so far.
struct NaturalSpeechFile {
    static void write(std::span<const float> samples, double sampleRate, const std::filesystem::path& url,
                      const SystemEnv& env);
};

}  // namespace auren
