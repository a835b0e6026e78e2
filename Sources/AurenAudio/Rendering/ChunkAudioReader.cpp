/*
 * Opens a chunk's file as a descriptor, lets libsndfile read it through `DescriptorIO`, and checks
 * the format the library found against the manifest record. Once constructed, the reader works
 * from the library's own read position: seek() sets it and each readMono() continues from where
 * the last one stopped. Samples pass through an interleaved scratch buffer before they are mixed
 * into the caller's span.
 */
#include "AurenAudio/Rendering/ChunkAudioReader.hpp"

#include <sndfile.h>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"

namespace auren {

ChunkAudioReader::ChunkAudioReader(const std::filesystem::path& session, const AudioChunkRecord& chunk,
                                   const SystemEnv& env)
    : relativePath_(chunk.relativePath) {
    const std::filesystem::path url = SessionArchive::chunkFile(chunk, session);
    const std::string name = "Audio chunk " + relativePath_;
    std::optional<UniqueFD> fd = AtomicFile::openForReading(url, env);
    if (!fd) throw AurenError::incomplete(name + " is missing.");
    fd_ = std::move(*fd);
    io_ = std::make_unique<DescriptorIO>(fd_.get());
    const AurenError unreadable = AurenError::incomplete(name + " is not readable audio.");
    // The size is also 0 when the file's status cannot be read, so that case ends here too.
    if (io_->size() <= 0) throw unreadable;
    SF_VIRTUAL_IO io = io_->virtualIO(false);
    SF_INFO info{};
    SNDFILE* file = SoundFileOpening::virtualIO(io, SFM_READ, info, io_.get()).file;
    if (file == nullptr) throw unreadable;
    // The destructor does not run when a constructor throws, so each refusal after the open has to
    // close the library's handle itself. `file_` is set only once every check has passed.
    auto refuse = [&](const AurenError& error) {
        sf_close(file);
        throw error;
    };
    if (info.channels < 1) refuse(unreadable);
    if (static_cast<double>(info.samplerate) != chunk.sampleRate || info.channels != chunk.channels) {
        refuse(AurenError::incomplete(name + " does not match its format in the session manifest."));
    }
    // A file longer than its record is accepted.
    if (info.frames < chunk.frameCount) refuse(AurenError::incomplete(name + " is shorter than the session manifest says."));
    file_ = file;
    channels_ = info.channels;
}

// The handle is closed in the body, before the members are destroyed, so the descriptor and the
// virtual I/O behind it still exist while the library closes.
ChunkAudioReader::~ChunkAudioReader() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
}

void ChunkAudioReader::seek(std::int64_t frame) {
    if (sf_seek(static_cast<SNDFILE*>(file_), static_cast<sf_count_t>(frame), SEEK_SET) != frame) {
        throw AurenError::incomplete("Cannot seek in audio chunk " + relativePath_ + ".");
    }
}

std::size_t ChunkAudioReader::readMono(std::span<float> out) {
    const auto channels = static_cast<std::size_t>(channels_);
    // The scratch buffer only grows, so repeated reads of one size allocate once.
    if (interleaved_.size() < out.size() * channels) interleaved_.resize(out.size() * channels, 0.0F);
    auto* file = static_cast<SNDFILE*>(file_);
    std::size_t done = 0;
    while (done < out.size()) {
        const sf_count_t wanted = static_cast<sf_count_t>(out.size() - done);
        const sf_count_t got = sf_readf_float(file, interleaved_.data(), wanted);
        // Checked before the count, because a failed read may also return few or no frames and
        // would otherwise pass for the end of the file.
        const int status = sf_error(file);
        if (status != 0) {
            throw AurenError::incomplete("Cannot read audio chunk " + relativePath_ + " (" + std::to_string(status) + ").");
        }
        if (got <= 0) break;
        const auto frames = static_cast<std::size_t>(got);
        if (channels == 1) {
            std::copy(interleaved_.begin(), interleaved_.begin() + static_cast<std::ptrdiff_t>(frames), out.begin() + static_cast<std::ptrdiff_t>(done));
        } else {
            // Channels are averaged, not just summed, so full-scale input stays within full scale:
            // 0.5 and 0.25 give 0.375.
            const float scale = 1.0F / static_cast<float>(channels);
            for (std::size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (std::size_t c = 0; c < channels; ++c) sum += interleaved_[f * channels + c];
                out[done + f] = sum * scale;
            }
        }
        done += frames;
    }
    return done;
}

}  // namespace auren
