#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "AurenWhisper/WhisperModels.hpp"

namespace auren {

// `setup --whisper`: installs the deep transcription model with progress
// lines "Deep transcription model: <n>%" and the installer's notices on
// standard error, then the ready message and the credits line on standard
// output. The installer checks the file's pinned size and SHA-256 before it
// publishes anything.
class WhisperModelSetup {
public:
    struct Dependencies {
        std::filesystem::path root;
        std::string model;
        WhisperModelsDependencies installer;

        // The user's Whisper models folder and the live installer.
        static Dependencies live();
    };

    explicit WhisperModelSetup(Dependencies dependencies);

    // Rethrows the installer's error.
    void run(bool force, std::stop_token token = {}) const;

private:
    Dependencies dependencies_;
};

}  // namespace auren
