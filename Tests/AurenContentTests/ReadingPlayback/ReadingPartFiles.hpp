#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenSynthesis/NaturalVoices/NaturalSpeechFileWriter.hpp"
#include "Support/TestEnv.hpp"

// Part files as the reading pipeline writes them (16-bit CAF through the
// speech file writer), whose samples tell which part and which frame they
// are, and the reading of rendered audio back into those places.
namespace auren {
namespace ReadingPartFiles {

// Frames a marked part holds at most.
constexpr std::int64_t markedFrames = 4000;

// Sample `frame` of marked part `part`: a value the 16-bit file keeps exactly.
inline float markedSample(int part, std::int64_t frame) {
    return static_cast<float>(static_cast<double>(part * markedFrames + frame + 1) / 32768.0);
}

inline void writeSamples(const std::filesystem::path& url, const std::vector<float>& samples, double rate) {
    NaturalSpeechFileWriter writer(NaturalSpeechFileWriter::Request{url, rate, &testsupport::testEnv(), {}});
    writer.append(samples);
    writer.close();
}

// A marked part of `frames` frames (at most markedFrames).
inline void writeMarkedPart(const std::filesystem::path& url, int part, std::int64_t frames, double rate = 24000) {
    std::vector<float> samples;
    for (std::int64_t frame = 0; frame < frames; ++frame) samples.push_back(markedSample(part, frame));
    writeSamples(url, samples, rate);
}

// A 16-bit mono CAF part whose header claims 2^32 frames: more than one
// buffer holds. The file is sparse, so it takes no room on disk.
inline void writeOverlongPart(const std::filesystem::path& url) {
    writeMarkedPart(url, 0, 100);
    std::string bytes;
    {
        std::ifstream in(url, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto data = bytes.find("data");
    if (data == std::string::npos) throw std::runtime_error("no data chunk in the CAF file");
    // The chunk's size (big-endian, 64 bits): its edit count and the samples.
    const std::uint64_t size = 4 + 2 * (std::uint64_t{1} << 32);
    for (int byte = 0; byte < 8; ++byte) {
        bytes[data + 4 + static_cast<std::size_t>(byte)] = static_cast<char>((size >> (56 - 8 * byte)) & 0xff);
    }
    {
        std::ofstream out(url, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::resize_file(url, data + 12 + size);
}

// Rendered audio as runs: "silence <frames>" and "part <p> frames <a>-<b>".
inline std::vector<std::string> describe(const std::vector<float>& samples) {
    std::vector<std::string> runs;
    std::int64_t silence = 0;
    std::int64_t runPart = -1;
    std::int64_t first = 0;
    std::int64_t last = -2;
    const auto closeRun = [&] {
        if (runPart >= 0) {
            runs.push_back("part " + std::to_string(runPart) + " frames " + std::to_string(first) + "-" +
                           std::to_string(last));
        }
        runPart = -1;
    };
    for (const float sample : samples) {
        const std::int64_t id = std::lround(static_cast<double>(sample) * 32768.0) - 1;
        if (id < 0) {
            closeRun();
            ++silence;
            continue;
        }
        if (silence > 0) {
            runs.push_back("silence " + std::to_string(silence));
            silence = 0;
        }
        const std::int64_t part = id / markedFrames;
        const std::int64_t frame = id % markedFrames;
        if (part != runPart || frame != last + 1) {
            closeRun();
            runPart = part;
            first = frame;
        }
        last = frame;
    }
    closeRun();
    if (silence > 0) runs.push_back("silence " + std::to_string(silence));
    return runs;
}

}  // namespace ReadingPartFiles
}  // namespace auren
