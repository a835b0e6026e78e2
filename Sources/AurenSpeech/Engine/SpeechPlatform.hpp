#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenSpeech/Engine/AnalyzerInputConverter.hpp"
#include "AurenSpeech/Engine/AssetInventoryStatus.hpp"
#include "AurenSpeech/Engine/Module.hpp"
#include "AurenSpeech/Engine/SpeechAnalyzer.hpp"

namespace auren {

class SpeechModelCatalog;
class WhisperSpeechModels;
struct WhisperSpeechSettings;

// Installs a module's model files; throws when it cannot.
using AssetInstallation = std::function<void(std::stop_token token)>;

// The recognizer platform the speech engine stands on: the transcribers'
// locales, the asset inventory, analyzers and input converters. Every
// function may be called from any thread and may outlive the caller that
// started it; long calls should give up when their token is stopped. Tests
// script a platform of their own; `live()` is pocketsphinx and Whisper over
// the model files installed on this computer.
struct SpeechPlatform {
    // The locales a transcriber supports and those whose model files are here.
    std::function<std::vector<std::string>(SpeechBackend, std::stop_token)> supportedLocales;
    std::function<std::vector<std::string>(SpeechBackend, std::stop_token)> installedLocales;
    // Whether the speech transcriber can run on this computer at all.
    std::function<bool()> isSpeechAvailable;
    // The supported locale equivalent to an identifier, or none.
    std::function<std::optional<std::string>(SpeechBackend, const std::string& locale, std::stop_token)>
        supportedLocale;

    // The asset inventory: the status of a module's model files, and what
    // would install them (none when nothing needs installing).
    std::function<AssetInventoryStatus(const Module&, std::stop_token)> assetStatus;
    std::function<std::optional<AssetInstallation>(const Module&, std::stop_token)> assetInstallationRequest;

    // A new analyzer with the one module, and an input converter for it.
    std::function<std::shared_ptr<SpeechAnalyzer>(const Module&)> makeAnalyzer;
    std::function<std::unique_ptr<AnalyzerInputConverter>(const Module&)> makeInputConverter;

    // Pocketsphinx over the models of `catalog`.
    static SpeechPlatform pocketsphinx(std::shared_ptr<const SpeechModelCatalog> catalog);
    // Whisper over whisper.cpp in every Whisper language, on the model
    // `models` names (the smaller where both are installed), with the given
    // decoder settings and window.
    static SpeechPlatform whisper(std::shared_ptr<const WhisperSpeechModels> models);
    static SpeechPlatform whisper(std::shared_ptr<const WhisperSpeechModels> models,
                                  const WhisperSpeechSettings& settings);
    // Two platforms as one: locales and installed locales are their union;
    // a locale goes to `embedded` where that very locale is installed there,
    // else to `whisper` where its model is installed, else to `embedded`
    // where an equivalent locale is installed, else to whichever supports
    // it, `whisper` first (it can download its model).
    static SpeechPlatform composed(SpeechPlatform embedded, SpeechPlatform whisper);
    // Pocketsphinx over the models installed on this computer composed with
    // Whisper over the Whisper models folder.
    static SpeechPlatform live();
};

}  // namespace auren
