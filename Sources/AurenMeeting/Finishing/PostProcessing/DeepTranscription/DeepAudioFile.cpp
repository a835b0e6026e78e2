/*
 * Opens a rendered audio file through libsndfile, keeps its handle and format, and closes it on
 * destruction. Reads continue from the current position, which a seek moves, so both share the
 * handle's state. Failures surface as AurenError::io.
 */
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepAudioFile.hpp"

#include <sndfile.h>

#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"

namespace auren {

namespace {

SNDFILE* deepAudioHandle(void* file) { return static_cast<SNDFILE*>(file); }

}  // namespace

DeepAudioFile::DeepAudioFile(const std::filesystem::path& url) {
    SF_INFO info{};
    const SoundFileOpening::Opened opened = SoundFileOpening::path(url, SFM_READ, info);
    SNDFILE* file = opened.file;
    if (file == nullptr) {
        throw AurenError::io("Cannot open the rendered audio " + url.filename().string() + ": " + opened.description);
    }
    // The handle must be closed by hand here: a constructor that throws never runs its destructor,
    // and the member is not yet set.
    if (info.channels <= 0 || info.frames < 0 || info.samplerate <= 0) {
        sf_close(file);
        throw AurenError::io("Cannot open the rendered audio " + url.filename().string() + ": not readable audio.");
    }
    file_ = file;
    length_ = info.frames;
    channels_ = info.channels;
    sampleRate_ = info.samplerate;
}

DeepAudioFile::~DeepAudioFile() {
    if (file_ != nullptr) sf_close(deepAudioHandle(file_));
}

void DeepAudioFile::seek(std::int64_t frame) {
    // The range is tested first, so a frame outside it never moves the handle. The length itself
    // is allowed, as the position just after the last frame.
    if (frame < 0 || frame > length_ || sf_seek(deepAudioHandle(file_), frame, SEEK_SET) < 0) {
        throw AurenError::io("Cannot read the rendered audio for deep transcription: frame " + std::to_string(frame) +
                             " is outside the file.");
    }
}

std::int64_t DeepAudioFile::read(float* out, std::int64_t frames) {
    if (frames <= 0) return 0;
    const sf_count_t count = sf_readf_float(deepAudioHandle(file_), out, frames);
    // A short count alone means the end of the file; it becomes an error only when the library
    // also reports one.
    if (count < 0 || (count < frames && sf_error(deepAudioHandle(file_)) != SF_ERR_NO_ERROR)) {
        throw AurenError::io("Cannot read the rendered audio for deep transcription: " +
                             std::string(sf_strerror(deepAudioHandle(file_))));
    }
    return count;
}

}  // namespace auren
