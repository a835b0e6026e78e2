#include "AurenAudio/Files/AudioFileReader.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "AurenAudio/Files/AudioFileDecoder.hpp"

namespace auren {

namespace {

class DecodedAudioFileReader final : public AudioFileReader {
public:
    explicit DecodedAudioFileReader(const std::filesystem::path& url) : decoder_(url) {}

    double sampleRate() const override { return static_cast<double>(decoder_.sampleRate()); }
    int channels() const override { return decoder_.channels(); }
    std::optional<std::int64_t> lengthFrames() const override { return decoder_.lengthFrames(); }

    bool hasFrames() override { return fillPending(); }

    std::size_t read(std::vector<float>& samples, std::size_t capacity) override {
        samples.clear();
        return readBlocks(capacity, [&samples](std::span<const float> block) {
            samples.insert(samples.end(), block.begin(), block.end());
        });
    }

    std::size_t readBlocks(std::size_t capacity, const Take& take) override {
        const auto width = static_cast<std::size_t>(channels());
        std::size_t frames = 0;
        while (frames < capacity && fillPending()) {
            const std::size_t wanted = (capacity - frames) * width;
            const std::span<const float> taken =
                pending_.subspan(pendingStart_, std::min(wanted, pending_.size() - pendingStart_));
            pendingStart_ += taken.size();
            frames += taken.size() / width;
            framesRead_ += static_cast<std::int64_t>(taken.size() / width);
            take(taken);
        }
        return frames;
    }

    double fractionRead() const override {
        if (const auto length = decoder_.lengthFrames(); length && *length > 0) {
            return std::min(1.0, static_cast<double>(framesRead_) / static_cast<double>(*length));
        }
        return decoder_.bytesFraction().value_or(0.0);
    }

    bool cutShort() const override { return decoder_.cutShort(); }
    bool cutBeforeAudio() const override { return decoder_.cutShort() && decoder_.framesBeforeCut() == 0; }

private:
    // Whether decoded samples wait to be read, decoding the next block when
    // none do (the block stays in the decoder until the one after it).
    bool fillPending() {
        if (pendingStart_ < pending_.size()) return true;
        pending_ = decoder_.next();
        pendingStart_ = 0;
        return !pending_.empty();
    }

    AudioFileDecoder decoder_;
    std::span<const float> pending_;
    std::size_t pendingStart_ = 0;
    std::int64_t framesRead_ = 0;
};

}  // namespace

std::size_t AudioFileReader::readBlocks(std::size_t capacity, const Take& take) {
    std::vector<float> samples;
    const std::size_t frames = read(samples, capacity);
    if (!samples.empty()) take(samples);
    return frames;
}

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::filesystem::path& url) {
    return std::make_unique<DecodedAudioFileReader>(url);
}

}  // namespace auren
