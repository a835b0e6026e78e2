/*
 * Builds a platform for the speech engine out of small functions over one shared model catalog.
 * Questions about locales and assets are answered from the catalog alone, and a decoder is loaded
 * only when an analyzer is made. Each function that needs the catalog holds its own shared
 * pointer, so the catalog lives as long as any of them.
 */
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSpeech/Engine/SpeechPlatform.hpp"
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"
#include "AurenSpeech/Pocketsphinx/PocketsphinxAnalyzer.hpp"
#include "AurenSpeech/Pocketsphinx/PocketsphinxDecoder.hpp"

namespace auren {

SpeechPlatform SpeechPlatform::pocketsphinx(std::shared_ptr<const SpeechModelCatalog> catalog) {
    SpeechPlatform platform;
    // Both transcribers run on the same models.
    platform.supportedLocales = [catalog](SpeechBackend, std::stop_token) { return catalog->supportedLocales(); };
    platform.installedLocales = [catalog](SpeechBackend, std::stop_token) { return catalog->installedLocales(); };
    platform.isSpeechAvailable = [] { return true; };
    platform.supportedLocale = [catalog](SpeechBackend, const std::string& locale, std::stop_token) {
        return catalog->supportedLocale(locale);
    };
    // Support is checked before installation: a locale the catalog doesn't match is unsupported
    // whatever is on disk, and a matched one without its model is merely supported.
    platform.assetStatus = [catalog](const Module& module, std::stop_token) {
        if (!catalog->supportedLocale(module.locale)) return AssetInventoryStatus::unsupported;
        return catalog->isInstalled(module.locale) ? AssetInventoryStatus::installed : AssetInventoryStatus::supported;
    };
    // Model files come with the system's packages; nothing is downloaded.
    platform.assetInstallationRequest = [catalog](const Module& module,
                                                  std::stop_token) -> std::optional<AssetInstallation> {
        if (catalog->isInstalled(module.locale)) return std::nullopt;
        // Making the request doesn't fail; the error comes when the installation is run. Locale
        // and folder are copied in now, so the message needs neither the module nor the catalog by
        // then.
        return AssetInstallation([locale = module.locale, folder = catalog->folder(module.locale)](std::stop_token) {
            throw AurenError::unavailable("Speech assets for " + locale +
                                          " cannot be downloaded; install its pocketsphinx model in " +
                                          folder.string() + ".");
        });
    };
    platform.makeAnalyzer = [catalog](const Module& module) -> std::shared_ptr<SpeechAnalyzer> {
        // The decoder loads first, so a model that can't be loaded throws here and no analyzer is
        // made.
        return std::make_shared<PocketsphinxAnalyzer>(
            module, PocketsphinxDecoder::load(catalog->files(module.locale), module.locale));
    };
    platform.makeInputConverter = [](const Module&) {
        return std::make_unique<AnalyzerInputConverter>(PocketsphinxDecoder::sampleRate);
    };
    return platform;
}

}  // namespace auren
