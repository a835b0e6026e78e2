#pragma once

// Real read speech with what was read: the five LibriVox utterances of
// Debian's pocketsphinx-testdata (Sense and Sensibility, 16 kHz mono, 24.7 s,
// 71 words) and their transcription file, for the word error rates of the
// Whisper engine and of what runs it.

#include <sndfile.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/SpokenMeeting.hpp"

namespace auren::testsupport {

inline const std::filesystem::path librivoxFolder = "/usr/share/pocketsphinx/test/data/librivox";

// The utterances read one after another, 0.3 s of silence between them, and
// the words read (the transcription's lines without their <s> </s> marks and
// utterance names, in file order).
struct LibriVoxSpeech {
    std::vector<float> samples;
    std::string said;

    LibriVoxSpeech() {
        std::ifstream transcription(librivoxFolder / "transcription");
        if (!transcription)
            throw std::runtime_error("no " + (librivoxFolder / "transcription").string() +
                                     " (Debian's pocketsphinx-testdata is not installed)");
        std::string line;
        while (std::getline(transcription, line)) {
            const std::size_t open = line.rfind('(');
            const std::size_t close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            const std::string utterance = line.substr(open + 1, close - open - 1);
            std::string words = line.substr(0, open);
            for (const std::string mark : {"<s>", "</s>"})
                for (std::size_t at = words.find(mark); at != std::string::npos; at = words.find(mark))
                    words.erase(at, mark.size());
            said += words + " ";
            const std::filesystem::path wav = librivoxFolder / (utterance + ".wav");
            SF_INFO info{};
            SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
            if (file == nullptr || info.samplerate != spokenRate || info.channels != 1) {
                if (file != nullptr) sf_close(file);
                throw std::runtime_error(wav.string() + " is not a 16 kHz mono WAV");
            }
            std::vector<float> spoken(static_cast<std::size_t>(info.frames));
            sf_readf_float(file, spoken.data(), info.frames);
            sf_close(file);
            if (!samples.empty()) samples.insert(samples.end(), spokenRate * 3 / 10, 0.0F);
            samples.insert(samples.end(), spoken.begin(), spoken.end());
        }
        if (samples.empty()) throw std::runtime_error("no LibriVox utterance in " + librivoxFolder.string());
    }
};

}  // namespace auren::testsupport
