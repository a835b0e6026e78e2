#pragma once

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Session/PCMFrame.hpp"
#include "Support/ChildProcess.hpp"

namespace auren::testsupport {

// `seconds` of a 440 Hz tone at amplitude 0.5 on every channel, as frames of
// 20 ms like a capture delivers, continuing the tone from `startSecond`.
inline std::vector<PCMFrame> toneFrames(double rate, int channels, double seconds, double startSecond = 0) {
    std::vector<PCMFrame> frames;
    const auto total = static_cast<std::int64_t>(std::llround(seconds * rate));
    const auto block = static_cast<std::int64_t>(std::llround(0.02 * rate));
    for (std::int64_t first = 0; first < total; first += block) {
        const std::int64_t count = std::min(block, total - first);
        std::vector<float> samples;
        samples.reserve(static_cast<std::size_t>(count * channels));
        for (std::int64_t i = 0; i < count; ++i) {
            const double t = startSecond + static_cast<double>(first + i) / rate;
            const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
            for (int c = 0; c < channels; ++c) samples.push_back(value);
        }
        frames.emplace_back(std::move(samples), rate, channels, startSecond + static_cast<double>(first) / rate);
    }
    return frames;
}

// What ffprobe says of a file's first audio stream: "codec_name=aac",
// "sample_rate=16000", "channels=1".
inline std::set<std::string> probeAudioStream(const std::string& path) {
    ChildProcess probe("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                            "stream=codec_name,sample_rate,channels", "-of",
                                            "default=noprint_wrappers=1", path});
    probe.closeInput();
    std::set<std::string> lines;
    for (std::string line = probe.readLine(); !line.empty(); line = probe.readLine()) lines.insert(line);
    probe.wait();
    return lines;
}

}  // namespace auren::testsupport
