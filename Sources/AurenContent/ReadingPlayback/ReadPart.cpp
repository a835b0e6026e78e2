/*
 * Decodes a sound file in blocks of interleaved floats and spreads each block over the channel
 * planes of one buffer. The length is checked before the buffer is made, and each failure throws
 * an error naming the file, so a partly read part is never returned.
 */
#include "AurenContent/ReadingPlayback/ReadPart.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Values/AudioFormat.hpp"
#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"

namespace auren {

namespace {

// The frames one buffer of a part holds at most: a 32-bit frame count.
constexpr std::int64_t readPartMaximumFrames = std::numeric_limits<std::uint32_t>::max();
// Frames decoded in one go before they are spread over the channels' planes.
constexpr std::int64_t readPartBlockFrames = 65536;

// Closes the file on every way out of the reader, the throwing ones included.
struct ReadPartFile {
    SNDFILE* file = nullptr;
    ~ReadPartFile() {
        if (file != nullptr) sf_close(file);
    }
};

}  // namespace

ReadPart readPart(const std::filesystem::path& url) {
    const std::string name = url.filename().string();
    // libsndfile expects a zeroed format field when opening for reading.
    SF_INFO info{};
    const auto opened = SoundFileOpening::path(url, SFM_READ, info);
    if (opened.file == nullptr) {
        throw AurenError::io("The part " + name + " could not be opened: " + opened.description);
    }
    const ReadPartFile owned{opened.file};
    const auto format = AudioFormat::standard(static_cast<double>(info.samplerate), info.channels);
    const std::string tooLong = "The part " + name + " is too long to play.";
    if (!format) throw AurenError::io("The part " + name + " has no usable audio format.");
    if (info.frames < 0 || info.frames > readPartMaximumFrames) throw AurenError::io(tooLong);
    auto buffer = PCMBuffer::make(*format, info.frames);
    if (!buffer) throw AurenError::io(tooLong);

    const auto channels = static_cast<std::size_t>(info.channels);
    // A short file gets a block of its own size: 1000 stereo frames take 2000 floats.
    std::vector<float> block(static_cast<std::size_t>(std::min<std::int64_t>(info.frames, readPartBlockFrames)) *
                             channels);
    std::int64_t done = 0;
    while (done < info.frames) {
        // A file of 150000 frames is read as 65536, 65536 and 18928.
        const std::int64_t wanted = std::min(info.frames - done, readPartBlockFrames);
        const sf_count_t got = sf_readf_float(owned.file, block.data(), wanted);
        // Getting nothing before the announced frame count is reached is an error; without this
        // check the loop would never end.
        if (got <= 0) {
            throw AurenError::io("The part " + name + " could not be read: " + sf_strerror(owned.file));
        }
        for (std::size_t channel = 0; channel < channels; ++channel) {
            auto plane = buffer->floatPlane(static_cast<int>(channel));
            for (sf_count_t frame = 0; frame < got; ++frame) {
                // In stereo, frame 3 of channel 1 sits at 3 * 2 + 1 = 7 in the block.
                const auto from = static_cast<std::size_t>(frame) * channels + channel;
                plane[static_cast<std::size_t>(done + frame)] = block[from];
            }
        }
        done += got;
    }
    buffer->setFrameLength(done);
    return ReadPart{std::make_shared<const PCMBuffer>(std::move(*buffer))};
}

}  // namespace auren
