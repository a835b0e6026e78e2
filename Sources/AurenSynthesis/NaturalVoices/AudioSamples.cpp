/*
 * Decodes a file block by block, averages each frame's channels into one sample, and appends the
 * result either directly or by way of a resampler that exists only when the rates differ.
 */
#include "AurenSynthesis/NaturalVoices/AudioSamples.hpp"

#include <memory>
#include <span>
#include <string>

#include "AurenAudio/Files/AudioFileDecoder.hpp"
#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

std::vector<float> AudioSamples::mono(const std::filesystem::path& url, double sampleRate) {
    const auto cannotConvert = [&url] { return AurenError::io("Could not convert " + url.filename().string() + "."); };
    AudioFileDecoder decoder(url);
    const int channels = decoder.channels();
    if (channels < 1 || decoder.sampleRate() <= 0) throw cannotConvert();
    std::unique_ptr<StreamingResampler> resampler;
    if (static_cast<double>(decoder.sampleRate()) != sampleRate) {
        resampler = StreamingResampler::make(decoder.sampleRate(), sampleRate, 1);
        if (!resampler) throw cannotConvert();
    }
    std::vector<float> result;
    std::vector<float> mixed;
    try {
        decoder.run([&](std::span<const float> block) {
            // The samples are interleaved: a stereo block of 8 values holds 4 frames, and channel
            // 1 of frame 3 is block[3 * 2 + 1], the last value.
            const std::size_t frames = block.size() / static_cast<std::size_t>(channels);
            mixed.resize(frames);
            for (std::size_t frame = 0; frame < frames; ++frame) {
                float sum = 0;
                for (int channel = 0; channel < channels; ++channel) {
                    sum += block[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
                }
                // Dividing by the channel count keeps the mix within the range of its inputs: 0.5
                // and -0.1 give 0.2.
                mixed[frame] = sum / static_cast<float>(channels);
            }
            if (resampler) {
                resampler->process(mixed, result);
            } else {
                result.insert(result.end(), mixed.begin(), mixed.end());
            }
        });
        // Must come after the last block, and stays inside the try so that a ResamplerError thrown
        // here gets the same message as one thrown while processing.
        if (resampler) resampler->finish(result);
    } catch (const ResamplerError&) {
        throw cannotConvert();
    }
    return result;
}

}  // namespace auren
