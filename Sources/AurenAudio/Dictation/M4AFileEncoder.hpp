#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

class AACStreamEncoder;

// Encodes mono 32-bit float audio as AAC into an MPEG-4 audio file (FFmpeg's
// native AAC encoder and its "ipod" muxer, which writes .m4a) through a
// descriptor the caller opened, so the file's creation and mode stay the
// caller's; the final flush goes through the file layer (AtomicFile.hpp).
// Samples may come in blocks of any size.
//
// Errors are AurenError::io sentences naming the step and FFmpeg's reason.
class M4AFileEncoder {
public:
    // Writes the file's header to `file` (taken), named `name` in messages,
    // for audio at `sampleRate` Hz encoded at `bitRate` bits per second; the
    // final flush is a step of `env`.
    M4AFileEncoder(UniqueFD file, std::string name, int sampleRate, std::int64_t bitRate, const SystemEnv& env);
    // Lets go of the file without finishing it.
    ~M4AFileEncoder();
    M4AFileEncoder(const M4AFileEncoder&) = delete;
    M4AFileEncoder& operator=(const M4AFileEncoder&) = delete;

    // Encodes `samples` (one channel) after those written before.
    void write(std::span<const float> samples);
    // Encodes what is still held, writes the file's index and flushes the
    // file to the disk. Nothing may be written afterwards.
    void finish();

private:
    UniqueFD file_;
    std::string name_;
    const SystemEnv& env_;
    std::unique_ptr<AACStreamEncoder> stream_;
    bool finished_ = false;
};

}  // namespace auren
