/*
 * Describes chunk files to libsndfile and converts float samples to 16-bit before appending them.
 * Both public write() forms check the rate and channel count, fill the caller's scratch buffer and
 * share writeConverted(); error() turns a status into a message.
 */
#include "AurenAudio/Recording/ChunkFormat.hpp"

#include <sndfile.h>
#include <string>

#include "AurenAudio/Values/PCM16.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::ChunkFormat {

std::optional<SF_INFO> fileInfo(const AudioFormat& format) {
    const double rate = format.sampleRate();
    // The range is negated so that NaN fails too, and tested before the cast, which is undefined
    // for values int cannot hold. The round trip then refuses fractions: 44100.5 casts to 44100
    // and no longer matches.
    if (format.sampleFormat() != SampleFormat::float32 || !(rate >= 1 && rate <= 2147483647.0) ||
        static_cast<double>(static_cast<int>(rate)) != rate) {
        return std::nullopt;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = format.channels();
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    return info;
}

namespace {

// Appends the first `frames` frames of `samples`.
int writeConverted(SNDFILE* file, const std::vector<std::int16_t>& samples, sf_count_t frames) {
    // A short count is a failure even when the library reports no error, so 0 is not returned for
    // a partial write.
    if (sf_writef_short(file, samples.data(), frames) == frames) return 0;
    const int status = sf_error(file);
    return status != 0 ? status : unspecified;
}

}  // namespace

int write(SNDFILE* file, const PCMBuffer& buffer, const AudioFormat& format, std::vector<std::int16_t>& scratch) {
    if (buffer.format().sampleRate() != format.sampleRate() || buffer.format().channels() != format.channels() ||
        !PCM16::interleave(buffer, scratch)) {
        return mismatch;
    }
    return writeConverted(file, scratch, static_cast<sf_count_t>(buffer.frameLength()));
}

int write(SNDFILE* file, const PCMFrame& frame, const AudioFormat& format, std::vector<std::int16_t>& scratch) {
    if (frame.sampleRate() != format.sampleRate() || frame.channels() != format.channels()) return mismatch;
    const std::vector<float>& samples = frame.samples();
    scratch.resize(samples.size());
    PCM16::fromFloats(samples.data(), scratch.data(), samples.size());
    return writeConverted(file, scratch, static_cast<sf_count_t>(frame.frameCount()));
}

AurenError error(const std::string& verb, int status, std::optional<int> shortWrite) {
    std::string reason = std::to_string(status);
    // Other codes, mismatch among them, appear as plain numbers, such as "(-50)". A shortWrite of
    // 0 counts as none.
    if (status == unspecified) {
        reason = shortWrite && *shortWrite != 0 ? systemReason(*shortWrite)
                                                : std::string("the file took no more bytes");
    }
    return AurenError::io("Cannot " + verb + " an audio chunk (" + reason + ").");
}

}  // namespace auren::ChunkFormat
