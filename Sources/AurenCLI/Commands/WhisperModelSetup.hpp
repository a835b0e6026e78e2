#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenWhisper/WhisperModels.hpp"

namespace auren {

// `setup --whisper`: installs the deep transcription model with progress
// lines "Deep transcription model: <n>%" and the installer's notices on
// standard error, then the ready message and the credits line on standard
// output. The installer checks the file's pinned size and SHA-256 before it
// publishes anything. With AUREN_WHISPER_MODEL_FILE set it copies that file
// instead (WhisperModelChoice).
class WhisperModelSetup {
public:
    struct Dependencies {
        std::filesystem::path root;
        std::string model;
        WhisperModelsDependencies installer;
        // The user's own model file to copy instead of downloading; its size
        // and SHA-256 are read from it when the installer's pin has no digest.
        std::optional<std::filesystem::path> source{};
        // How the ready message names the model.
        std::string displayName = std::string(DeepTranscriptionModel::displayName);

        // The user's Whisper models folder, the model WhisperModelChoice
        // makes of the process environment and the live installer.
        static Dependencies live();
    };

    explicit WhisperModelSetup(Dependencies dependencies);

    // Rethrows the installer's error.
    void run(bool force, std::stop_token token = {}) const;

private:
    Dependencies dependencies_;
};

}  // namespace auren
