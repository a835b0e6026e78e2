#include "AurenAudio/Files/AudioFileReader.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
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

    bool hasFrames() override {
        if (!fillPending()) return false;
        if (!peeked_) {
            // The first block is kept here while the decoder looks one block
            // ahead, so that a file whose whole stream is that block, cut
            // off, is told before anything is read.
            peeked_ = true;
            first_.assign(pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_), pending_.end());
            pending_ = first_;
            pendingStart_ = 0;
            next_ = decodeNext();
        }
        return true;
    }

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

    bool cutShort() const override {
        if (decoder_.cutShort()) return true;
        // A header that states the length: the stream ended well before it
        // (more than half a second and more than 1 % short, beyond what
        // codecs' padding and priming make).
        const std::optional<std::int64_t> stated = decoder_.statedFrames();
        if (!ended_ || !stated) return false;
        const auto shortfall = static_cast<double>(*stated - decodedFrames_);
        return shortfall > 0.5 * sampleRate() && shortfall > 0.01 * static_cast<double>(*stated);
    }

    bool cutBeforeAudio() const override {
        return cutShort() && (decoder_.framesBeforeCut() == 0 || (ended_ && blocks_ <= 1));
    }

private:
    // Whether decoded samples wait to be read, decoding the next block when
    // none do (the block stays in the decoder until the one after it).
    bool fillPending() {
        if (pendingStart_ < pending_.size()) return true;
        if (next_) {
            pending_ = *next_;
            next_.reset();
        } else {
            pending_ = decodeNext();
        }
        pendingStart_ = 0;
        return !pending_.empty();
    }

    // The decoder's next block, counted; empty once the stream has ended.
    std::span<const float> decodeNext() {
        const std::span<const float> block = decoder_.next();
        if (block.empty()) {
            ended_ = true;
        } else {
            ++blocks_;
            decodedFrames_ += static_cast<std::int64_t>(block.size() / static_cast<std::size_t>(channels()));
        }
        return block;
    }

    AudioFileDecoder decoder_;
    std::span<const float> pending_;
    std::size_t pendingStart_ = 0;
    std::int64_t framesRead_ = 0;
    bool peeked_ = false;
    std::vector<float> first_;                     // the first block, while the decoder holds the next
    std::optional<std::span<const float>> next_;  // the block decoded ahead, in the decoder
    bool ended_ = false;                           // the stream has given its last frame
    std::int64_t blocks_ = 0;
    std::int64_t decodedFrames_ = 0;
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
