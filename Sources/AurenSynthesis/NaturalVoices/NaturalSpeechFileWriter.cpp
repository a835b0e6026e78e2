/*
 * Writes mono float samples to a WAV, CAF or M4A file as they arrive. The constructor picks one of
 * two sinks by the file extension, an AAC encoder or a libsndfile handle, and later calls go to
 * whichever is set. Speech and silence both pass through append(), which cuts them into chunks and
 * keeps the frame count. close() must come last, as it is where errors in finishing the file are
 * reported.
 */
#include "AurenSynthesis/NaturalVoices/NaturalSpeechFileWriter.hpp"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "AurenAudio/Dictation/M4AFileEncoder.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

// Only ASCII letters are lowered: "Talk.WAV" gives "wav". A name without an extension gives an
// empty string, which the constructor refuses.
std::string writerLowerExtension(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

}  // namespace

NaturalSpeechFileWriter::NaturalSpeechFileWriter(Request request) : request_(std::move(request)) {
    const std::string extension = writerLowerExtension(request_.url);
    if (extension != "wav" && extension != "caf" && extension != "m4a") {
        throw AurenError::invalidInput("Unsupported speech output format ." + extension + "; use wav, caf, or m4a.");
    }
    const double rate = request_.sampleRate;
    // Written as a negation so that NaN, which fails every comparison, is refused too. A
    // fractional rate such as 22050.5 is refused because both sinks take an int.
    if (!(rate >= 1 && rate <= 768000) || rate != std::floor(rate)) {
        throw AurenError::io("Could not prepare the speech file.");
    }
    const SystemEnv& env = *request_.env;
    // O_TRUNC empties an existing file at once, so the extension and the rate are checked before
    // this point.
    const int fd = env.files.open(AT_FDCWD, request_.url.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw AurenError::io("Could not write " + request_.url.string() + ": " + std::strerror(errno) + ".");
    }
    UniqueFD file(fd);
    if (extension == "m4a") {
        encoder_ = std::make_unique<M4AFileEncoder>(std::move(file), request_.url.string(), static_cast<int>(rate),
                                                    aacBitRate, env);
        return;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 1;
    info.format = extension == "wav" ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE)
                                     : (SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
    // release() gives up ownership, so `file` no longer closes the descriptor when the constructor
    // ends.
    const SoundFileOpening::Opened opened = SoundFileOpening::descriptor(file.release(), SFM_WRITE, info, true);
    if (opened.file == nullptr) {
        throw AurenError::io("Could not write " + request_.url.string() + ": " + opened.description);
    }
    soundFile_ = opened.file;
    // Float samples beyond ±1 are clipped, not wrapped around.
    sf_command(soundFile_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

NaturalSpeechFileWriter::~NaturalSpeechFileWriter() {
    // Reached with an open handle only when close() was not called; the result of closing is then
    // lost.
    if (soundFile_ != nullptr) sf_close(soundFile_);
}

void NaturalSpeechFileWriter::writeChunk(std::span<const float> chunk) {
    if (encoder_) {
        encoder_->write(chunk);
    } else {
        // With one channel a frame is one sample, so the chunk's size is also its frame count.
        const auto count = static_cast<sf_count_t>(chunk.size());
        if (sf_writef_float(soundFile_, chunk.data(), count) != count) {
            throw AurenError::io("Could not write " + request_.url.string() + ": " + sf_strerror(soundFile_));
        }
    }
    if (request_.wroteChunk) request_.wroteChunk(chunk.size());
}

void NaturalSpeechFileWriter::append(std::span<const float> samples) {
    if (done_) throw AurenError::io("The speech file is already finished.");
    // Set while the chunks are written and cleared only at the end. If a chunk throws, it stays
    // set, so later calls are refused and nothing is added after a gap; a call to append() from
    // within wroteChunk is refused as well.
    done_ = true;
    for (std::size_t start = 0; start < samples.size(); start += chunkFrames) {
        writeChunk(samples.subspan(start, std::min(chunkFrames, samples.size() - start)));
    }
    // Counted only once all chunks are written, so a failed call adds nothing.
    frames_ += static_cast<std::int64_t>(samples.size());
    done_ = false;
}

void NaturalSpeechFileWriter::appendSilence(double seconds) {
    if (!(seconds > 0)) return;
    // Half a second at 24000 Hz is 12000 frames. A pause that rounds to less than one frame, such
    // as 0.00001 s (0.24 frames), writes nothing.
    const double count = std::round(seconds * request_.sampleRate);
    if (!(count >= 1)) return;
    auto remaining = static_cast<std::int64_t>(count);
    // One buffer of at most chunkFrames zeros serves the whole pause, so a long silence takes no
    // more memory than a short one.
    const std::vector<float> zeros(std::min<std::int64_t>(remaining, static_cast<std::int64_t>(chunkFrames)), 0.0F);
    while (remaining > 0) {
        const auto length = static_cast<std::size_t>(std::min<std::int64_t>(remaining, static_cast<std::int64_t>(zeros.size())));
        append(std::span<const float>(zeros.data(), length));
        remaining -= static_cast<std::int64_t>(length);
    }
}

void NaturalSpeechFileWriter::close() {
    if (closed_) return;
    // Both flags are set before the finishing work, so append() is refused from here on and a
    // close() that failed is not tried again.
    done_ = true;
    closed_ = true;
    if (encoder_) {
        // Moved into a local so that the encoder is destroyed on leaving, even when finish()
        // throws.
        std::unique_ptr<M4AFileEncoder> encoder = std::move(encoder_);
        encoder->finish();
        return;
    }
    // The member is cleared before the handle is closed; otherwise the destructor would close it a
    // second time after the throw below.
    SNDFILE* file = std::exchange(soundFile_, nullptr);
    if (file != nullptr && sf_close(file) != 0) {
        throw AurenError::io("Could not finish " + request_.url.string() + ".");
    }
}

void NaturalSpeechFile::write(std::span<const float> samples, double sampleRate, const std::filesystem::path& url,
                              const SystemEnv& env) {
    NaturalSpeechFileWriter writer(NaturalSpeechFileWriter::Request{url, sampleRate, &env, {}});
    writer.append(samples);
    // Closed explicitly so that a failure to finish the file reaches the caller.
    writer.close();
}

}  // namespace auren
