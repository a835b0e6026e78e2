/*
 * Serves little-endian 16-bit samples of a mapped CAF file as floats. The constructor opens,
 * checks and maps the file, then takes the sample count and data offset from its layout.
 * copySamples reads through that mapping and fills whatever lies outside the audio with zeros.
 */
#include "AurenDiarization/Int16CAFSampleSource.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/RenderedCAFLayout.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

Int16CAFSampleSource::Int16CAFSampleSource(const std::filesystem::path& url) : url_(url) {
    const std::string path = url.string();
    if (path.empty()) throw AurenError::invalidInput("Speaker labelling needs a local audio file.");
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file check below then
    // refuses; O_NOFOLLOW fails on a final symbolic link.
    const UniqueFD fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        throw AurenError::invalidInput("Cannot open the rendered audio " + path + ": " + std::strerror(errno) + ".");
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1) {
        throw AurenError::invalidInput("The rendered audio " + path + " is empty or not a regular file.");
    }
    auto file = std::make_shared<const MappedFile>(fd.get(), static_cast<std::size_t>(status.st_size));
    const auto length = static_cast<std::int64_t>(file->length());
    const RenderedCAFLayout layout = RenderedCAFLayout::read(file->bytes(), path);
    sampleCount_ = layout.checkedSampleCount(length, path);
    dataOffset_ = layout.dataOffset;
    file_ = std::move(file);
}

void Int16CAFSampleSource::copySamples(float* into, std::int64_t offset, std::int64_t count) const {
    if (count <= 0) return;
    // With 10 samples, offset -2 and count 5 give first 0 and last 3: two zeros, then samples 0 to
    // 2. Offset 8 gives samples 8 and 9, then three zeros.
    const std::int64_t first = std::clamp<std::int64_t>(offset, 0, sampleCount_);
    const std::int64_t last = std::clamp<std::int64_t>(offset + count, 0, sampleCount_);
    std::int64_t written = 0;
    for (; written < count && offset + written < first; ++written) into[written] = 0.0f;
    const unsigned char* samples = file_->base() + dataOffset_;
    for (std::int64_t i = first; i < last; ++i, ++written) {
        // Joining single bytes works at odd data offsets and on either host byte order: 0x00, 0xC0
        // make -16384, hence -0.5.
        const auto low = static_cast<std::uint16_t>(samples[2 * i]);
        const auto high = static_cast<std::uint16_t>(samples[2 * i + 1]);
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        into[written] = static_cast<float>(value) / 32768.0f;
    }
    for (; written < count; ++written) into[written] = 0.0f;
}

}  // namespace auren
