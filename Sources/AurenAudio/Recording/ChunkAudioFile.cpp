/*
 * Writes one chunk through a libsndfile handle laid over a descriptor this object owns. The handle
 * is the sign of being open: the constructor sets it, close() clears it, and write(), flush() and
 * close() throw without it. The sample buffer is kept between writes to hold the converted audio.
 */
#include "AurenAudio/Recording/ChunkAudioFile.hpp"

#include <sndfile.h>

#include <string>
#include <utility>

#include "AurenAudio/Recording/ChunkFormat.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"

namespace auren {

ChunkAudioFile::ChunkAudioFile(UniqueFD fd, const AudioFormat& format, const SystemEnv& env)
    : fd_(std::move(fd)), format_(format), env_(env) {
    std::optional<SF_INFO> info = ChunkFormat::fileInfo(format);
    // When the constructor throws, the destructor does not run, but fd_ is already built and
    // closes the descriptor.
    if (!info) throw ChunkFormat::error("start", ChunkFormat::mismatch);
    const SoundFileOpening::Opened opened = SoundFileOpening::descriptor(fd_.get(), SFM_WRITE, *info, false);
    if (opened.file == nullptr) {
        throw ChunkFormat::error("start", opened.error != 0 ? opened.error : ChunkFormat::unspecified);
    }
    file_ = opened.file;
}

ChunkAudioFile::~ChunkAudioFile() {
    // Runs before fd_ is destroyed, so the library finishes while the descriptor is still open.
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
}

void ChunkAudioFile::write(const PCMBuffer& buffer) {
    if (file_ == nullptr) throw AurenError::io("Missing audio writer.");
    const int status = ChunkFormat::write(static_cast<SNDFILE*>(file_), buffer, format_, samples_);
    if (status != 0) throw ChunkFormat::error("write", status);
}

void ChunkAudioFile::write(const PCMFrame& frame) {
    if (file_ == nullptr) throw AurenError::io("Missing audio writer.");
    const int status = ChunkFormat::write(static_cast<SNDFILE*>(file_), frame, format_, samples_);
    if (status != 0) throw ChunkFormat::error("write", status);
}

void ChunkAudioFile::flush(const std::string& name) {
    if (file_ == nullptr) throw AurenError::io("Missing audio writer.");
    auto* file = static_cast<SNDFILE*>(file_);
    // The header goes first so that the sync covers it along with the samples; whether the update
    // worked is read from sf_error().
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (const int status = sf_error(file); status != 0) throw ChunkFormat::error("update", status);
    AtomicFile::syncData(fd_.get(), name, env_);
}

void ChunkAudioFile::close() {
    if (file_ == nullptr) throw AurenError::io("Missing audio writer.");
    // Clearing the handle before the status is checked keeps the destructor from closing it again
    // when this throws.
    const int status = sf_close(static_cast<SNDFILE*>(std::exchange(file_, nullptr)));
    fd_.reset();
    if (status != 0) throw ChunkFormat::error("finish", status);
}

DescriptorChunkFile::Declared ChunkAudioFile::readDeclared(const std::filesystem::path& url, const SystemEnv& env) {
    std::optional<UniqueFD> fd = AtomicFile::openForReading(url, env);
    if (!fd) throw AurenError::io("Cannot read back an audio chunk.");
    // libsndfile expects a zeroed format when reading and fills in the fields returned below.
    SF_INFO info{};
    SNDFILE* file = SoundFileOpening::descriptor(fd->get(), SFM_READ, info, false).file;
    if (file == nullptr) throw AurenError::io("Cannot read back an audio chunk.");
    const DescriptorChunkFile::Declared declared{static_cast<double>(info.samplerate), info.channels,
                                                 static_cast<std::int64_t>(info.frames)};
    sf_close(file);
    return declared;
}

}  // namespace auren
