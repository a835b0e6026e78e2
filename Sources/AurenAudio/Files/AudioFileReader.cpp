#include "AurenAudio/Files/AudioFileReader.hpp"

#include <algorithm>
#include <span>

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
        const auto width = static_cast<std::size_t>(channels());
        while (samples.size() / width < capacity && fillPending()) {
            const std::size_t wanted = (capacity - samples.size() / width) * width;
            const std::span<const float> taken =
                pending_.subspan(pendingStart_, std::min(wanted, pending_.size() - pendingStart_));
            samples.insert(samples.end(), taken.begin(), taken.end());
            pendingStart_ += taken.size();
        }
        const std::size_t frames = samples.size() / width;
        framesRead_ += static_cast<std::int64_t>(frames);
        return frames;
    }

    double fractionRead() const override {
        if (const auto length = decoder_.lengthFrames(); length && *length > 0) {
            return std::min(1.0, static_cast<double>(framesRead_) / static_cast<double>(*length));
        }
        return decoder_.bytesFraction().value_or(0.0);
    }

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

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::filesystem::path& url) {
    return std::make_unique<DecodedAudioFileReader>(url);
}

}  // namespace auren
