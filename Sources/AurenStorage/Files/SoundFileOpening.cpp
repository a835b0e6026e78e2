#include "AurenStorage/Files/SoundFileOpening.hpp"

#include <fcntl.h>
#include <sndfile.h>

#include <cerrno>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

SoundFileOpening::Opened SoundFileOpening::path(const std::filesystem::path& url, int mode, SF_INFO& info) {
    return serialized([&] { return sf_open(url.c_str(), mode, &info); });
}

SoundFileOpening::Opened SoundFileOpening::descriptor(int fd, int mode, SF_INFO& info, bool closeDescriptor) {
    // libsndfile closes the descriptor of a failed open even when told to
    // leave it open, and its owner would then close that number a second
    // time. A descriptor that stays the caller's is handed over as a
    // duplicate, which is the library's to close either way.
    int handed = fd;
    if (!closeDescriptor) {
        handed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (handed < 0) return Opened{nullptr, SF_ERR_SYSTEM, "System error : " + systemReason(errno) + "."};
    }
    return serialized([&] { return sf_open_fd(handed, mode, &info, SF_TRUE); });
}

SoundFileOpening::Opened SoundFileOpening::virtualIO(SF_VIRTUAL_IO& io, int mode, SF_INFO& info, void* user) {
    return serialized([&] { return sf_open_virtual(&io, mode, &info, user); });
}

SoundFileOpening::Opened SoundFileOpening::serialized(const std::function<SNDFILE*()>& open) {
    // libsndfile keeps the outcome of the latest open in process-wide
    // variables of its own: its error number (`sf_errno`, what sf_error and
    // sf_strerror of no handle answer), the text of a system error and the
    // parse log of a failed open (`sf_parselog`). Every open clears them and
    // a failed one writes them, so two opens at once write them together, and
    // one open's error could be read after another's. One lock for the
    // process, since the state is the process's: the open and the reading of
    // its error happen under it.
    static Mutex libraryState;
    const MutexLock lock(libraryState);
    Opened opened;
    opened.file = open();
    if (opened.file == nullptr) {
        opened.error = sf_error(nullptr);
        opened.description = sf_strerror(nullptr);
    }
    return opened;
}

}  // namespace auren
