/*
 * Joins two speech platforms into one whose members are closures over a shared, constant pair.
 * Locale lists are the union of both sides and availability is that of either, while a call about
 * one locale first goes through a routing step that picks a single platform to answer it. The
 * choice is made afresh on each call from what the platforms report at that moment, so no decision
 * is remembered here.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenSpeech/Engine/SpeechPlatform.hpp"

namespace auren {

namespace {

struct ComposedSpeechPlatforms {
    SpeechPlatform embedded;
    SpeechPlatform whisper;

    static bool holds(const std::vector<std::string>& locales, const std::string& locale) {
        return std::find(locales.begin(), locales.end(), locale) != locales.end();
    }

    // Which platform serves a locale: the embedded one where it has that very
    // locale installed; else Whisper where its model is installed; else the
    // embedded one where an equivalent locale is installed; else whichever
    // supports it, Whisper first (its model can be downloaded).
    const SpeechPlatform& route(SpeechBackend backend, const std::string& locale, const std::stop_token& token) const {
        const std::vector<std::string> embeddedInstalled = embedded.installedLocales(backend, token);
        // Suppose embedded has only en-US installed and en-GB is asked for: this check fails, and
        // if whisper maps en-GB to a locale it has installed, whisper serves it, even where
        // embedded would have offered en-US as an equivalent.
        if (holds(embeddedInstalled, DictationLanguage::identifier(locale))) return embedded;
        const auto whisperLocale = whisper.supportedLocale(backend, locale, token);
        if (whisperLocale && holds(whisper.installedLocales(backend, token), *whisperLocale)) return whisper;
        const auto embeddedLocale = embedded.supportedLocale(backend, locale, token);
        if (embeddedLocale && holds(embeddedInstalled, *embeddedLocale)) return embedded;
        // Neither side has the locale installed at this point. The embedded platform is also the
        // answer when nobody supports the locale, so there is always a platform to ask and its own
        // refusal reaches the caller.
        if (whisperLocale && whisper.isSpeechAvailable()) return whisper;
        return embedded;
    }
};

std::vector<std::string> composedUnion(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    // `unique` removes only neighbouring duplicates, so the sort has to come first: {b, a} joined
    // with {a} gives {a, b}.
    std::sort(first.begin(), first.end());
    first.erase(std::unique(first.begin(), first.end()), first.end());
    return first;
}

}  // namespace

SpeechPlatform SpeechPlatform::composed(SpeechPlatform embedded, SpeechPlatform whisper) {
    // Each closure below shares ownership of the pair, so the references `route` returns stay
    // valid as long as the closure using them.
    const auto parts = std::make_shared<const ComposedSpeechPlatforms>(
        ComposedSpeechPlatforms{std::move(embedded), std::move(whisper)});
    SpeechPlatform platform;
    platform.supportedLocales = [parts](SpeechBackend backend, std::stop_token token) {
        return composedUnion(parts->embedded.supportedLocales(backend, token),
                             parts->whisper.supportedLocales(backend, token));
    };
    platform.installedLocales = [parts](SpeechBackend backend, std::stop_token token) {
        return composedUnion(parts->embedded.installedLocales(backend, token),
                             parts->whisper.installedLocales(backend, token));
    };
    platform.isSpeechAvailable = [parts] {
        return parts->embedded.isSpeechAvailable() || parts->whisper.isSpeechAvailable();
    };
    platform.supportedLocale = [parts](SpeechBackend backend, const std::string& locale, std::stop_token token) {
        return parts->route(backend, locale, token).supportedLocale(backend, locale, token);
    };
    platform.assetStatus = [parts](const Module& module, std::stop_token token) {
        return parts->route(module.backend, module.locale, token).assetStatus(module, token);
    };
    platform.assetInstallationRequest = [parts](const Module& module, std::stop_token token) {
        return parts->route(module.backend, module.locale, token).assetInstallationRequest(module, token);
    };
    // Analyzer and converter making take no stop token, so the routing gets an empty one, which
    // can never be stopped.
    platform.makeAnalyzer = [parts](const Module& module) {
        return parts->route(module.backend, module.locale, {}).makeAnalyzer(module);
    };
    platform.makeInputConverter = [parts](const Module& module) {
        return parts->route(module.backend, module.locale, {}).makeInputConverter(module);
    };
    return platform;
}

}  // namespace auren
