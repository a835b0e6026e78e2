#include "AurenSynthesis/NaturalSpeech/TimeStretch.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <algorithm>
#include <limits>
#include <optional>

#include <soundtouch/SoundTouch.h>

#include "AurenCore/Base/AurenError.hpp"

namespace auren::TimeStretch {

namespace {

constexpr const char* timeStretchPrepareMessage = "Could not prepare the speech for its speed change.";
constexpr const char* timeStretchRunMessage = "The speech could not be sped up or slowed down.";

// The unit's whole-number sample rate, or nothing when it takes none.
std::optional<unsigned> timeStretchRate(double sampleRate) {
    if (!std::isfinite(sampleRate)) return std::nullopt;
    const double rounded = std::round(sampleRate);
    if (rounded < 1 || rounded > static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
    return static_cast<unsigned>(rounded);
}

}  // namespace

std::vector<float> apply(std::span<const float> samples, double sampleRate, double factor) {
    if (samples.empty() || !std::isfinite(factor) || factor <= 0 || std::abs(factor - 1) <= unchangedWithin)
        return {samples.begin(), samples.end()};
    const std::optional<unsigned> rate = timeStretchRate(sampleRate);
    if (!rate || samples.size() > std::numeric_limits<std::uint32_t>::max()) throw AurenError::io(timeStretchPrepareMessage);

    // SoundTouch's output begins with the first input sample: the latency it
    // reports is the input it holds back before its first output, not a
    // delay at the start of the output, so nothing is trimmed from the front.
    // Its output runs until flushed, then ends, where the stream is padded
    // with the silence that follows the speech.
    const auto total = static_cast<std::size_t>(std::llround(static_cast<double>(samples.size()) / factor));
    std::vector<float> output;
    try {
        soundtouch::SoundTouch unit;
        unit.setChannels(static_cast<unsigned>(channelCount));
        unit.setSampleRate(*rate);
        unit.setTempo(static_cast<float>(factor));
        // Tuned for speech as SoundTouch's own tool does it: shorter
        // sequences keep each word's start in its place.
        unit.setSetting(SETTING_SEQUENCE_MS, 40);
        unit.setSetting(SETTING_SEEKWINDOW_MS, 15);
        unit.setSetting(SETTING_OVERLAP_MS, 8);
        output.reserve(total);
        std::vector<float> block(framesPerRender);
        const auto collect = [&] {
            while (output.size() < total) {
                const unsigned wanted = static_cast<unsigned>(std::min(total - output.size(), framesPerRender));
                const unsigned got = unit.receiveSamples(block.data(), wanted);
                if (got == 0) break;
                output.insert(output.end(), block.begin(), block.begin() + got);
            }
        };
        for (std::size_t at = 0; at < samples.size() && output.size() < total; at += framesPerRender) {
            const std::size_t count = std::min(framesPerRender, samples.size() - at);
            unit.putSamples(samples.data() + at, static_cast<unsigned>(count));
            collect();
        }
        if (output.size() < total) {
            unit.flush();
            collect();
        }
    } catch (const std::exception&) {
        throw AurenError::io(timeStretchRunMessage);
    }
    if (output.empty() && total > 0) throw AurenError::io(timeStretchRunMessage);
    output.resize(total, 0.0f);
    return output;
}

}  // namespace auren::TimeStretch
