/*
 * Builds repeatable test audio by having flite speak each sentence once, reading the WAV files
 * back as float samples and joining the clips with silence until the requested length is reached.
 * All nine sentences are synthesized before the length is looked at, so even a very short track
 * runs flite nine times. A failed run or a WAV in another format ends the whole track with a
 * std::runtime_error.
 */
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/ChildProcess.hpp"

namespace auren::bench {

// Speech-shaped audio for the Whisper benchmarks: flite's slt voice reading
// meeting sentences at 16 kHz mono.
namespace WhisperBenchAudio {

inline constexpr int rate = 16000;

inline const std::vector<std::string>& sentences() {
    static const std::vector<std::string> made = {
        "good morning everyone and thank you for joining the weekly planning meeting",
        "today we will review the project schedule and talk about the budget for the next quarter",
        "the team finished the design work last week and the testing started on monday",
        "we expect the first version to be ready at the end of the month",
        "we spent less than we planned on travel but the new computers cost more than expected",
        "please send me your numbers by friday so that i can prepare the summary",
        "sarah offered to write the first draft of the report and john will check the figures",
        "we should meet again next tuesday at ten in the morning to go over the draft together",
        "does anyone have questions or other topics for today",
    };
    return made;
}

// `text` read by flite, through a WAV file at `wav`.
inline std::vector<float> speech(const std::filesystem::path& wav, const std::string& text) {
    if (testsupport::ChildProcess::run("/usr/bin/flite", {"-voice", "slt", "-t", text, "-o", wav.string()}) != 0)
        throw std::runtime_error("flite failed");
    // libsndfile wants the format field zero when opening a WAV for reading, and fills in the
    // rest.
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    // Nothing here resamples or mixes down, so another rate or channel count would give wrong
    // timing.
    if (file == nullptr || info.samplerate != rate || info.channels != 1) {
        if (file != nullptr) sf_close(file);
        throw std::runtime_error("flite wrote no 16 kHz mono WAV");
    }
    // With one channel, a frame is one sample, so the frame count sizes the buffer.
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// `seconds` of the sentences in turn with 1 to 5 s of silence before each
// (the same every run); the WAV files go to `folder`.
inline std::vector<float> track(const std::filesystem::path& folder, double seconds) {
    std::vector<std::vector<float>> spoken;
    for (std::size_t index = 0; index < sentences().size(); ++index)
        spoken.push_back(speech(folder / ("sentence" + std::to_string(index) + ".wav"), sentences()[index]));
    const auto total = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pauseMilliseconds(1000, 5000);
    for (std::size_t index = 0; samples.size() < total; ++index) {
        // A pause of 1500 ms becomes 1500 * 16000 / 1000 = 24000 zero samples.
        samples.insert(samples.end(), static_cast<std::size_t>(pauseMilliseconds(random)) * rate / 1000, 0.0F);
        const auto& sentence = spoken[index % spoken.size()];
        samples.insert(samples.end(), sentence.begin(), sentence.end());
    }
    // The last round usually overshoots, so the cut can fall inside a sentence.
    samples.resize(total);
    return samples;
}

}  // namespace WhisperBenchAudio

}  // namespace auren::bench
