#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Engine/SpeechResultQueue.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren::testsupport {

// The sentence the speech tests have flite's slt voice say.
inline const std::string testSentence = "hello world this is a test of the meeting recorder";

// Writes `text` spoken by flite's slt voice (16 kHz mono 16-bit WAV) to `path`.
inline void writeSpeech(const std::filesystem::path& path, const std::string& text) {
    if (ChildProcess::run("/usr/bin/flite", {"-voice", "slt", "-t", text, "-o", path.string()}) != 0)
        throw std::runtime_error("flite failed");
}

// `count` times `text` spoken by flite's slt voice, each followed by two
// seconds of silence, as a 16 kHz mono 16-bit WAV file at `path`: a
// recording of many phrases.
inline void writeRepeatedSpeech(const std::filesystem::path& path, const std::string& text, int count) {
    const auto one = path.parent_path() / (path.stem().string() + "-once.wav");
    writeSpeech(one, text);
    SF_INFO info{};
    SNDFILE* input = sf_open(one.c_str(), SFM_READ, &info);
    if (input == nullptr) throw std::runtime_error("cannot read " + one.string());
    std::vector<float> spoken(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(input, spoken.data(), info.frames);
    sf_close(input);
    std::vector<float> samples;
    for (int index = 0; index < count; ++index) {
        samples.insert(samples.end(), spoken.begin(), spoken.end());
        samples.insert(samples.end(), static_cast<std::size_t>(2 * info.samplerate * info.channels), 0.0f);
    }
    SF_INFO format{};
    format.samplerate = info.samplerate;
    format.channels = info.channels;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* output = sf_open(path.c_str(), SFM_WRITE, &format);
    if (output == nullptr) throw std::runtime_error("cannot write " + path.string());
    sf_writef_float(output, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(info.channels)));
    sf_close(output);
}

// Encodes `wav` as AAC in an M4A file with the ffmpeg program.
inline void writeM4A(const std::filesystem::path& wav, const std::filesystem::path& m4a) {
    if (ChildProcess::run("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", wav.string(), "-c:a",
                                              "aac", "-b:a", "96k", m4a.string()}) != 0)
        throw std::runtime_error("ffmpeg failed");
}

// The mono samples and rate of a sound file.
struct Sound {
    std::vector<float> samples;
    double sampleRate = 0;
};

inline Sound readSound(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    Sound sound{std::vector<float>(static_cast<std::size_t>(info.frames)), static_cast<double>(info.samplerate)};
    for (std::size_t frame = 0; frame < sound.samples.size(); ++frame)
        sound.samples[frame] = interleaved[frame * static_cast<std::size_t>(info.channels)];
    return sound;
}

// A sound cut into frames of `frameSeconds`, the first starting at `startTime`.
inline std::vector<PCMFrame> framesOf(const Sound& sound, double frameSeconds, double startTime = 0) {
    std::vector<PCMFrame> frames;
    const auto step = static_cast<std::size_t>(frameSeconds * sound.sampleRate);
    for (std::size_t offset = 0; offset < sound.samples.size(); offset += step) {
        const std::size_t end = std::min(sound.samples.size(), offset + step);
        frames.emplace_back(std::vector<float>(sound.samples.begin() + static_cast<std::ptrdiff_t>(offset),
                                               sound.samples.begin() + static_cast<std::ptrdiff_t>(end)),
                            sound.sampleRate, 1, startTime + static_cast<double>(offset) / sound.sampleRate);
    }
    return frames;
}

// The lower-cased words of a text, punctuation other than apostrophes left out.
inline std::vector<std::string> wordsOf(const std::string& text) {
    std::string letters = Unicode::lowercased(text);
    for (char& c : letters)
        if (c != '\'' && std::ispunct(static_cast<unsigned char>(c))) c = ' ';
    std::istringstream stream(letters);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The share of the spoken words (each counted once) that the recognised text holds.
inline double wordOverlap(const std::string& spoken, const std::string& recognised) {
    const std::vector<std::string> said = wordsOf(spoken);
    const std::set<std::string> expected(said.begin(), said.end());
    const std::vector<std::string> heard = wordsOf(recognised);
    const std::set<std::string> found(heard.begin(), heard.end());
    std::size_t matches = 0;
    for (const auto& word : expected) matches += found.contains(word) ? 1 : 0;
    return expected.empty() ? 0 : static_cast<double>(matches) / static_cast<double>(expected.size());
}

// A frame of `seconds` of silence.
inline PCMFrame silence(double start, double seconds, double sampleRate = 16000, int channels = 1) {
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    return PCMFrame(std::vector<float>(frames * static_cast<std::size_t>(channels), 0.0F), sampleRate, channels, start);
}

}  // namespace auren::testsupport
