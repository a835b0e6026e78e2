/*
 * Opens one audio chunk below the session folder and serves it as interleaved floats. The
 * constructor walks the folders, opens and checks the file, then passes its descriptor to
 * libsndfile, whose handle the destructor closes. After that, seek and read share position_, a
 * frame count kept in step with the library's own and compared with length_ to detect the end.
 */
#include "AurenMeeting/Live/Replay/ReplayChunkReader.hpp"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

SNDFILE* handle(void* file) { return static_cast<SNDFILE*>(file); }

}  // namespace

ReplayChunkReader::ReplayChunkReader(int sessionFolder, const std::filesystem::path& session,
                                     const std::string& relativePath, const SystemEnv& env)
    : relativePath_(relativePath) {
    const AurenError missing =
        AurenError::invalidInput("The audio chunk " + relativePath + " is missing or is not a regular file.");
    std::vector<std::string> folders;
    // For "a/b/c.wav" the folders become a and b and the name c.wav; a bare file name leaves no
    // folders and is opened directly in the session folder.
    for (const auto& component : std::filesystem::path(relativePath)) folders.push_back(component.string());
    if (folders.empty()) throw missing;
    const std::string name = folders.back();
    folders.pop_back();

    UniqueFD folder;
    if (!folders.empty()) {
        auto opened = AtomicFile::openFolder(folders, sessionFolder, session,
                                             {.create = false, .creatableFrom = folders.size(), .syncParents = false,
                                              .env = env});
        if (!opened) throw missing;
        folder = std::move(*opened);
    }
    UniqueFD fd(env.files.open(folder ? folder.get() : sessionFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!fd) {
        // O_NOFOLLOW makes a link as the last component fail with ELOOP, which counts as missing;
        // other errors, such as EACCES, are reported as I/O failures.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) throw missing;
        throw AurenError::io("Could not open the audio chunk " + relativePath + ".");
    }
    struct stat status {};
    // Checked on the open descriptor, not the path, so the file tested is the one read.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) throw missing;

    SF_INFO info{};
    // The library closes the descriptor, also when the open fails.
    SNDFILE* file = SoundFileOpening::descriptor(fd.release(), SFM_READ, info, true).file;
    if (file == nullptr) throw AurenError::invalidInput("The audio chunk " + relativePath + " is not readable audio.");
    file_ = file;
    // The destructor does not run when a constructor throws, so the handle is closed here.
    if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
        sf_close(file);
        file_ = nullptr;
        throw AurenError::invalidInput("The audio chunk " + relativePath + " is not readable audio.");
    }
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    length_ = info.frames;
}

ReplayChunkReader::~ReplayChunkReader() {
    if (file_ != nullptr) sf_close(handle(file_));
}

void ReplayChunkReader::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, length_);
    if (frame == position_) return;
    // Moving to the end needs no library call, since read returns 0 from position_ alone there.
    if (frame < length_ && sf_seek(handle(file_), frame, SEEK_SET) < 0) {
        throw AurenError::io("Could not read the audio chunk " + relativePath_ + ".");
    }
    position_ = frame;
}

std::int64_t ReplayChunkReader::read(std::vector<float>& buffer, std::int64_t frames) {
    if (position_ >= length_) return 0;
    const sf_count_t count = sf_readf_float(handle(file_), buffer.data(), frames);
    // Zero frames without a library error means the data ended before length_; position_ then
    // stays put, so a caller's loop must stop on 0.
    if (count < 0 || (count == 0 && sf_error(handle(file_)) != SF_ERR_NO_ERROR)) {
        throw AurenError::io("Could not read the audio chunk " + relativePath_ + ".");
    }
    position_ += count;
    return count;
}

}  // namespace auren
