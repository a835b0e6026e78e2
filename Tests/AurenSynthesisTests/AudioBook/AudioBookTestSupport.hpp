/*
 * Gives the audio book tests their input and their outside view of the output: one helper writes a
 * tone as a WAV file byte by byte, the other runs ffprobe on a file and returns its lines.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "Support/ChildProcess.hpp"

namespace auren::testsupport {

// A 16-bit PCM WAV file of a 440 Hz tone, `frames` long, whose header
// states `statedFrames` (by default `frames`).
inline void writeToneWAV(const std::filesystem::path& path, int rate, int channels, std::int64_t frames,
                         std::int64_t statedFrames = -1) {
    // Only the header uses the stated count; the samples follow the real one. A different value
    // gives a file whose header disagrees with its data.
    if (statedFrames < 0) statedFrames = frames;
    std::string bytes;
    // WAV numbers are little-endian, so the low byte goes first: 24000 is 0x5DC0 and becomes C0 5D
    // 00 00.
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto dataBytes = static_cast<std::uint32_t>(statedFrames * channels * 2);
    bytes += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so the 44 header bytes count as 36.
    put(36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate * channels * 2), 4);
    put(static_cast<std::uint32_t>(channels * 2), 2);
    put(16, 2);
    bytes += "data";
    put(dataBytes, 4);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double value = 0.4 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / rate);
        const auto sample = static_cast<std::int16_t>(std::lround(value * 32767));
        // The cast to unsigned keeps the bit pattern of negative samples. Every channel gets the
        // same sample.
        for (int c = 0; c < channels; ++c) put(static_cast<std::uint16_t>(sample), 2);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// ffprobe's lines for `arguments` of `path` ("-show_entries", ...), in
// its flat "key=value" form.
inline std::vector<std::string> probeLines(const std::filesystem::path& path, std::vector<std::string> arguments) {
    // Dropping the section wrappers leaves bare "key=value" lines, which the tests compare as they
    // are.
    std::vector<std::string> all{"-v", "error", "-of", "default=noprint_wrappers=1"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(path.string());
    ChildProcess probe("/usr/bin/ffprobe", all);
    probe.closeInput();
    std::vector<std::string> lines;
    // The first empty line ends the reading.
    for (std::string line = probe.readLine(); !line.empty(); line = probe.readLine()) lines.push_back(line);
    probe.wait();
    return lines;
}

}  // namespace auren::testsupport
