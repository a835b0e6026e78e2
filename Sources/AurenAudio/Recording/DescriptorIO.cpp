/*
 * Lets libsndfile work on a plain descriptor by serving its virtual file callbacks with positioned
 * reads and writes. The file position is kept in this object rather than in the kernel, so several
 * of these objects can share a descriptor without moving each other. The callbacks find their
 * object through the user pointer, which must therefore stay valid while the library's handle is
 * open. Transfers are repeated until complete, and the reason for a short write is kept for the
 * caller's error message.
 */
#include "AurenAudio/Recording/DescriptorIO.hpp"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The header keeps the library's positions as std::int64_t.
static_assert(std::is_same_v<sf_count_t, std::int64_t>);

namespace {

DescriptorIO& ioOf(void* user) { return *static_cast<DescriptorIO*>(user); }

}  // namespace

const DescriptorIO::SystemCalls& DescriptorIO::SystemCalls::live() {
    static const SystemCalls calls{
        [](int fd, void* buffer, std::size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); },
        [](int fd, const void* buffer, std::size_t count, off_t offset) { return ::pwrite(fd, buffer, count, offset); },
        [](int fd, struct stat* status) { return ::fstat(fd, status); },
        [](int fd) { return SystemEnv::host().files.fsync(fd); },
        [](int fd) { return ::close(fd); },
    };
    return calls;
}

// Asks again for what is missing: if 3000 of 4096 bytes arrive, the next call wants 1096 at offset
// + 3000. End of file and a read error both end the loop, and the caller sees just a smaller
// count.
std::size_t DescriptorIO::readAt(void* destination, std::size_t count, off_t offset) const {
    auto* bytes = static_cast<char*>(destination);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = calls_->pread(fd_, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t DescriptorIO::writeAt(const void* source, std::size_t count, off_t offset) const {
    const auto* bytes = static_cast<const char*>(source);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = calls_->pwrite(fd_, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, and the write callback stores errno after a short
        // count. Clearing it keeps an unrelated older error from being reported.
        if (n == 0) errno = 0;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

off_t DescriptorIO::size() const {
    struct stat status {};
    // A failed fstat reads as an empty file, so the library gets no separate error.
    if (calls_->fstat(fd_, &status) != 0) return 0;
    return status.st_size;
}

SF_VIRTUAL_IO DescriptorIO::virtualIO(bool writable) {
    // Every handle starts at the beginning. The position is shared by all callbacks of this
    // object, so it can serve one open handle at a time.
    position_ = 0;
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t { return ioOf(user).size(); };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        DescriptorIO& self = ioOf(user);
        // SEEK_SET uses the offset as it is; SEEK_END with -96 on a 4096-byte file gives 4000. A
        // target below 0 is refused with the position unchanged.
        sf_count_t target = offset;
        if (whence == SEEK_CUR) target = self.position_ + offset;
        if (whence == SEEK_END) target = self.size() + offset;
        if (target < 0) return -1;
        self.position_ = target;
        return target;
    };
    io.read = [](void* destination, sf_count_t count, void* user) -> sf_count_t {
        DescriptorIO& self = ioOf(user);
        if (count <= 0) return 0;
        const std::size_t done = self.readAt(destination, static_cast<std::size_t>(count), self.position_);
        self.position_ += static_cast<sf_count_t>(done);
        return static_cast<sf_count_t>(done);
    };
    // A handle opened for reading gets a write callback that takes nothing, so it cannot change
    // the file.
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    if (writable) {
        io.write = [](const void* source, sf_count_t count, void* user) -> sf_count_t {
            DescriptorIO& self = ioOf(user);
            if (count <= 0) return 0;
            const std::size_t done = self.writeAt(source, static_cast<std::size_t>(count), self.position_);
            // errno is read straight after writeAt(), before another call can replace it. A
            // complete write does not reset an earlier value.
            if (done < static_cast<std::size_t>(count)) self.shortWrite_ = errno;
            self.position_ += static_cast<sf_count_t>(done);
            return static_cast<sf_count_t>(done);
        };
    }
    io.tell = [](void* user) -> sf_count_t { return ioOf(user).position_; };
    return io;
}

}  // namespace auren
