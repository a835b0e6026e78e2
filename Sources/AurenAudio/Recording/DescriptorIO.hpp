#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// libsndfile's types, declared as <sndfile.h> declares them so that the
// header does not bring the library's header to every file that includes it.
typedef struct SF_VIRTUAL_IO SF_VIRTUAL_IO;

namespace auren {

// Positioned reads and writes on a file descriptor that continue after
// interruptions (EINTR) until done, and the audio file library's virtual I/O
// over them, so that a library file lives entirely on a descriptor we opened
// and never moves a shared file offset. The descriptor stays its owner's.
class DescriptorIO {
public:
    // The system calls it goes through; tests replace them.
    struct SystemCalls {
        std::function<ssize_t(int, void*, std::size_t, off_t)> pread;
        std::function<ssize_t(int, const void*, std::size_t, off_t)> pwrite;
        std::function<int(int, struct stat*)> fstat;
        std::function<int(int)> fsync;
        std::function<int(int)> close;

        static const SystemCalls& live();
    };

    DescriptorIO(int fd, const SystemCalls& calls = SystemCalls::live()) noexcept : fd_(fd), calls_(&calls) {}

    int fd() const noexcept { return fd_; }
    const SystemCalls& calls() const noexcept { return *calls_; }

    // Reads up to `count` bytes at `offset`; fewer at the end of the file or
    // when a read fails (errno tells which). Returns the bytes read.
    std::size_t readAt(void* destination, std::size_t count, off_t offset) const;
    // Writes `count` bytes at `offset`; fewer when a write fails or makes no
    // progress (errno is then the failure's, or 0). Returns the bytes written.
    std::size_t writeAt(const void* source, std::size_t count, off_t offset) const;
    // The file's size from its status; 0 when that cannot be read.
    off_t size() const;

    // The library's virtual I/O over this descriptor, starting at position 0;
    // `this` is the user data to hand the library. Without `writable` every
    // write is refused.
    SF_VIRTUAL_IO virtualIO(bool writable);

    // The error number of the last write of the library that fell short
    // (0 when it made no progress without one), or none while every write
    // went through: the reason behind a failure the library does not number.
    std::optional<int> shortWrite() const noexcept { return shortWrite_; }

private:
    int fd_;
    const SystemCalls* calls_;
    std::int64_t position_ = 0;  // the library's sf_count_t
    std::optional<int> shortWrite_;
};

}  // namespace auren
