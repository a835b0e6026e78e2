#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeech/Locales/SpeechModelFiles.hpp"

namespace auren {

// The locales the recognizer knows a model for, and where each model's files
// lie under one models folder. A locale's assets are its model files: the
// locale is installed when all of them are there.
class SpeechModelCatalog {
public:
    // The folder the Debian pocketsphinx model packages install into.
    static constexpr const char* systemModelsFolder = "/usr/share/pocketsphinx/model";

    explicit SpeechModelCatalog(std::filesystem::path modelsFolder);

    const std::filesystem::path& modelsFolder() const noexcept { return modelsFolder_; }

    // Every locale a model is known for, ascending ("en-US", "fr-FR").
    std::vector<std::string> supportedLocales() const;
    // The supported locales whose model files are all present.
    std::vector<std::string> installedLocales() const;

    // The supported locale equivalent to an identifier: the same canonical
    // identifier, else one of the same language, preferring the same region,
    // then the language's likely region. None for any other language.
    std::optional<std::string> supportedLocale(const std::string& identifier) const;

    // Where a supported locale's model lies: its own folder and its files.
    std::filesystem::path folder(const std::string& supportedLocale) const;
    SpeechModelFiles files(const std::string& supportedLocale) const;
    bool isInstalled(const std::string& supportedLocale) const;

private:
    std::filesystem::path modelsFolder_;
};

}  // namespace auren
