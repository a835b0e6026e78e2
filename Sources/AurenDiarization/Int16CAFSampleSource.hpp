#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "AurenDiarization/DiarizationSampleSource.hpp"
#include "AurenDiarization/MappedFile.hpp"

namespace auren {

// A rendered track (a CAF file of 16 kHz mono signed 16-bit little-endian
// samples) as a diarization engine reads it: the file is mapped once and
// never decoded as a whole; each request converts its range to floats.
class Int16CAFSampleSource final : public DiarizationSampleSource {
public:
    // Opens (never through a final symbolic link), maps and checks the file;
    // the AurenError sentences name it by its full path.
    explicit Int16CAFSampleSource(const std::filesystem::path& url);

    std::int64_t sampleCount() const override { return sampleCount_; }
    std::int64_t dataOffset() const noexcept { return dataOffset_; }
    const std::filesystem::path& url() const noexcept { return url_; }

    // Samples are value / 32768; positions outside the audio give 0.
    void copySamples(float* into, std::int64_t offset, std::int64_t count) const override;

private:
    std::filesystem::path url_;
    std::shared_ptr<const MappedFile> file_;
    std::int64_t dataOffset_ = 0;
    std::int64_t sampleCount_ = 0;
};

}  // namespace auren
