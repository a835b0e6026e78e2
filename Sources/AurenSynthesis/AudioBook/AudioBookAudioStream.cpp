/*
 * Measures the parts of an audio book by decoding them, and later joins them into one stream of
 * sample buffers with silence up to each part's start. Both passes read through
 * AudioBookPartFrames, which cuts the decoder's blocks to the size asked for. The second pass
 * relies on the first: each part must still have the format, stated length and decoded length
 * measured then, or the join is given up with an error. A stop request is checked before each
 * buffer or block and ends the work by an exception.
 */
#include "AurenSynthesis/AudioBook/AudioBookAudioStream.hpp"

#include <algorithm>

#include "AurenAudio/Files/AudioFileDecoder.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren::AudioBookWriter {

// A part's decoded blocks handed out as runs of at most so many frames.
class AudioBookPartFrames {
public:
    explicit AudioBookPartFrames(const std::filesystem::path& url) : decoder_(url) {}

    PartFormat format() const { return {static_cast<double>(decoder_.sampleRate()), decoder_.channels()}; }
    std::optional<std::int64_t> statedFrames() const { return decoder_.lengthFrames(); }

    // Up to `frames` frames into `samples` (replaced); fewer only at the end.
    std::int64_t read(std::vector<float>& samples, std::int64_t frames) {
        const auto channels = static_cast<std::size_t>(decoder_.channels());
        const auto wanted = static_cast<std::size_t>(frames) * channels;
        samples.clear();
        // Counts samples, not frames. For 1000 stereo frames 2000 samples are wanted; if the block
        // at hand has 1500 left, they are taken first, then 500 of the next block, and offset_
        // stays at 500 for the next call.
        while (samples.size() < wanted) {
            if (offset_ == block_.size()) {
                block_ = decoder_.next();
                offset_ = 0;
                // An empty block is the end of the part, so the caller gets fewer frames, or 0.
                if (block_.empty()) break;
            }
            const std::size_t take = std::min(wanted - samples.size(), block_.size() - offset_);
            samples.insert(samples.end(), block_.begin() + static_cast<std::ptrdiff_t>(offset_),
                           block_.begin() + static_cast<std::ptrdiff_t>(offset_ + take));
            offset_ += take;
        }
        return static_cast<std::int64_t>(samples.size() / channels);
    }

    // Whether the part still decodes to more frames.
    bool hasMore() {
        // Decodes the next block only when the current one is used up, so asking does not skip any
        // samples.
        if (offset_ < block_.size()) return true;
        block_ = decoder_.next();
        offset_ = 0;
        return !block_.empty();
    }

    // The frames left of the block at hand, counted and dropped.
    std::int64_t dropBlock() {
        const auto frames = static_cast<std::int64_t>((block_.size() - offset_) / static_cast<std::size_t>(decoder_.channels()));
        offset_ = block_.size();
        return frames;
    }

private:
    AudioFileDecoder decoder_;
    // A view of the samples, not a copy; it is replaced with each call of next(). offset_ is the
    // first sample in it not yet handed out, so equal to its size means used up.
    std::span<const float> block_{};
    std::size_t offset_ = 0;
};

static void audioBookCheckStop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

MeasuredPart measurePart(const std::filesystem::path& url, const std::stop_token& stop) {
    AudioBookPartFrames part(url);
    // The stated length is kept beside the frames really decoded. The count starts at 0 and does
    // not rely on the stated one, which may be absent.
    MeasuredPart measured{part.format(), part.statedFrames(), 0};
    // Block by block, asking for a stop before each.
    while (part.hasMore()) {
        audioBookCheckStop(stop);
        measured.frames += part.dropBlock();
    }
    return measured;
}

AudioSampleBuffer sampleBuffer(std::span<const float> samples, int channels, std::int64_t position, double rate) {
    return AudioSampleBuffer{position, timeScale(rate), channels, std::vector<float>(samples.begin(), samples.end())};
}

void appendAudio(const AudioStream& stream, const std::function<void(const AudioSampleBuffer&)>& receiver,
                 const std::function<void(std::int64_t position)>& fault, const std::stop_token& stop) {
    const double rate = stream.format.sampleRate;
    const int channels = stream.format.channels;
    std::vector<float> read;
    read.reserve(static_cast<std::size_t>(streamBufferFrames * channels));
    // One block of zeros serves every gap; shorter pieces are cut from its front.
    const std::vector<float> silence(static_cast<std::size_t>(streamBufferFrames * channels), 0.0F);
    std::int64_t position = 0;
    for (std::size_t index = 0; index < stream.parts.size(); ++index) {
        const auto& url = stream.parts[index].url;
        const std::string name = url.filename().string();
        const auto changed = [&] { return AurenError::io("Reading part changed while it was being joined: " + name); };
        AudioBookPartFrames part(url);
        const MeasuredPart& measured = stream.measured.at(index);
        // Compared before any of this part is sent, though earlier parts have reached the receiver
        // by then.
        if (part.format() != stream.format || part.statedFrames() != measured.statedFrames) throw changed();
        // Fills up to the planned start in pieces of at most one buffer: a gap of two and a half
        // buffers is sent as two full ones and a half. No silence is sent when the position is
        // already there.
        while (position < stream.starts[index]) {
            audioBookCheckStop(stop);
            const std::int64_t frames = std::min(stream.starts[index] - position, streamBufferFrames);
            if (fault) fault(position);
            receiver(sampleBuffer(std::span(silence).first(static_cast<std::size_t>(frames * channels)), channels,
                                  position, rate));
            position += frames;
        }
        std::int64_t done = 0;
        while (done < measured.frames) {
            audioBookCheckStop(stop);
            const std::int64_t frames = part.read(read, std::min(measured.frames - done, streamBufferFrames));
            // The part ran out before the measured length. Without this the loop would go on
            // forever, as `done` would no longer grow.
            if (frames == 0) {
                throw AurenError::incomplete("Reading part ended before its declared length: " + name);
            }
            if (fault) fault(position);
            // sampleBuffer copies the samples, so `read` can be filled again in the next round.
            receiver(sampleBuffer(read, channels, position, rate));
            position += frames;
            done += frames;
        }
        // The loop stops at the measured length, so a part that has grown would otherwise be cut
        // short without notice.
        if (part.hasMore()) throw changed();
    }
}

}  // namespace auren::AudioBookWriter
