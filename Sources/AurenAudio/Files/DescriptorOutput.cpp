/*
 * Carries FFmpeg's output to a descriptor through two callbacks that report failure as a negative
 * AVERROR code.
 */
#include "AurenAudio/Files/DescriptorOutput.hpp"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace auren {

int DescriptorOutput::write(void* opaque, std::uint8_t* buffer, int size) {
    const auto* output = static_cast<const DescriptorOutput*>(opaque);
    int written = 0;
    while (written < size) {
        const auto count =
            output->env->files.write(output->descriptor, buffer + written, static_cast<std::size_t>(size - written));
        if (count < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        // A zero count sets no errno and could repeat forever, so it ends the write as an I/O
        // error.
        if (count == 0) return AVERROR(EIO);
        written += static_cast<int>(count);
    }
    return written;
}

std::int64_t DescriptorOutput::seek(void* opaque, std::int64_t offset, int whence) {
    const auto* output = static_cast<const DescriptorOutput*>(opaque);
    // A size query must leave the write position alone, hence fstat and no seek to the end.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(output->descriptor, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag, which lseek does not know, so it is masked off.
    const off_t position = ::lseek(output->descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : static_cast<std::int64_t>(position);
}

}  // namespace auren
