#pragma once

// Speech made by flite (its slt voice unless told) for the tests and benchmarks of the
// Whisper engine and of what runs it: single sentences, and a meeting of
// sentences read one after another with pauses between.

#include <sndfile.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/ChildProcess.hpp"

namespace auren::testsupport {

inline constexpr int spokenRate = 16000;

// `text` read by one of flite's voices (slt unless told) into `wav`: its
// 16 kHz mono samples.
inline std::vector<float> fliteSpeech(const std::filesystem::path& wav, const std::string& text,
                                      const std::string& voice = "slt") {
    if (ChildProcess::run("/usr/bin/flite", {"-voice", voice, "-t", text, "-o", wav.string()}) != 0)
        throw std::runtime_error("flite failed");
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (file == nullptr || info.samplerate != spokenRate || info.channels != 1) {
        if (file != nullptr) sf_close(file);
        throw std::runtime_error("flite wrote no 16 kHz mono WAV");
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// `samples` times `gain` added into `track` from `at` seconds on, the track
// made longer when they need it: two voices on one track, or the far side of
// a call heard again by the microphone.
inline void mixInto(std::vector<float>& track, const std::vector<float>& samples, double at, float gain = 1.0F) {
    const auto start = static_cast<std::size_t>(at * spokenRate);
    if (track.size() < start + samples.size()) track.resize(start + samples.size(), 0.0F);
    for (std::size_t i = 0; i < samples.size(); ++i) track[start + i] += gain * samples[i];
}

// The sentences of a planning meeting.
inline const std::vector<std::string>& meetingSentences() {
    static const std::vector<std::string> sentences = {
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
    return sentences;
}

// `seconds` of the meeting's sentences in turn, each after 1 to 5 s of
// silence (the same pauses every time), cut to length; the sentences' WAV
// files are made in `folder`.
inline std::vector<float> spokenMeeting(const std::filesystem::path& folder, double seconds) {
    std::vector<std::vector<float>> sentences;
    for (std::size_t index = 0; index < meetingSentences().size(); ++index)
        sentences.push_back(
            fliteSpeech(folder / ("sentence" + std::to_string(index) + ".wav"), meetingSentences()[index]));
    const auto total = static_cast<std::size_t>(seconds * spokenRate);
    std::vector<float> samples;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pauseMilliseconds(1000, 5000);
    for (std::size_t index = 0; samples.size() < total; ++index) {
        samples.insert(samples.end(), static_cast<std::size_t>(pauseMilliseconds(random)) * spokenRate / 1000, 0.0F);
        const auto& sentence = sentences[index % sentences.size()];
        samples.insert(samples.end(), sentence.begin(), sentence.end());
    }
    samples.resize(total);
    return samples;
}

}  // namespace auren::testsupport
