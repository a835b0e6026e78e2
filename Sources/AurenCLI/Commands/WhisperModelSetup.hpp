#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenWhisper/WhisperModelCatalog.hpp"
#include "AurenWhisper/WhisperModels.hpp"

namespace auren {

// `setup --whisper [--model NAME] [--from PATH]`: installs the deep
// transcription model with progress lines "Deep transcription model: <n>%"
// and the installer's notices on standard error, then the ready message and
// the credits line on standard output. The installer checks the file's
// pinned size and digest before it publishes anything; when the hub refuses
// a model's ready file it converts the model's pinned checkpoint instead.
// Without --model or --from it installs the built-in model, or with
// AUREN_WHISPER_MODEL_FILE set copies that file (WhisperModelChoice). A
// model of the table (--model) or the user's own (--from: a whisper.cpp file,
// or a folder holding a transformers checkpoint, converted) is recorded as
// the installed choice once it is in place, and so is the built-in model
// when the variable is not set.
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
        // The installer for a model of the table (--model); none: the model
        // cannot be chosen by name.
        std::function<WhisperModelsDependencies(const WhisperCatalogModel& model)> installerFor{};
        // Whether the default install is recorded as the installed choice.
        bool remembersDefault = false;
        // Where --from paths are resolved ("~").
        Environment environment{};

        // The user's Whisper models folder, the model WhisperModelChoice
        // makes of the process environment and the live installer.
        static Dependencies live();
    };

    // What the command line asked for beyond --whisper.
    struct Request {
        bool force = false;
        std::optional<std::string> model{};
        std::optional<std::string> from{};
    };

    explicit WhisperModelSetup(Dependencies dependencies);

    // Rethrows the installer's error.
    void run(bool force, std::stop_token token = {}) const;
    void run(const Request& request, std::stop_token token = {}) const;

    // Why `model` is not a name --model takes, or nothing.
    static std::optional<std::string> unknownModel(const std::string& model);

private:
    Dependencies dependencies_;
};

}  // namespace auren
