#pragma once

#include <filesystem>
#include <functional>
#include <string>

// libsndfile's types, declared as <sndfile.h> declares them so that the
// header does not bring the library's header to every file that includes it.
typedef struct sf_private_tag SNDFILE;
typedef struct SF_INFO SF_INFO;
typedef struct SF_VIRTUAL_IO SF_VIRTUAL_IO;

namespace auren {

// Every open of a file with libsndfile, whatever it reads from or writes to,
// goes through here: opens on several threads at once (tracks rendered or
// recorded side by side) are then safe, and the error of a failed open is
// that open's own.
class SoundFileOpening {
public:
    // What one open gave: the handle, the caller's to close with sf_close;
    // or none, with the library's number and text for this open's failure.
    struct Opened {
        SNDFILE* file = nullptr;
        int error = 0;            // SF_ERR_NO_ERROR when opened
        std::string description;  // the library's text for `error`; empty when opened
    };

    // sf_open of a path.
    static Opened path(const std::filesystem::path& url, int mode, SF_INFO& info);

    // sf_open_fd of a descriptor. With `closeDescriptor` the descriptor is
    // the library's from the call on: it closes it with the handle, or before
    // returning when the open fails. Without, it stays the caller's, open,
    // whatever the open gives.
    static Opened descriptor(int fd, int mode, SF_INFO& info, bool closeDescriptor);

    // sf_open_virtual over the caller's I/O and its `user` data.
    static Opened virtualIO(SF_VIRTUAL_IO& io, int mode, SF_INFO& info, void* user);

private:
    static Opened serialized(const std::function<SNDFILE*()>& open);
};

}  // namespace auren
