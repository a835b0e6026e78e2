#pragma once

#include <filesystem>

namespace auren {

// The files of one locale's pocketsphinx model: the acoustic model folder, the
// language model and the pronunciation dictionary.
struct SpeechModelFiles {
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;

    bool operator==(const SpeechModelFiles&) const = default;
};

}  // namespace auren
