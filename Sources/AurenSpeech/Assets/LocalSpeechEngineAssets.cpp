/*
 * Reports on, installs and requires the speech assets of a locale and backend. Each operation
 * hands boundedAssetCall a time limit, a lambda and the caller's stop token; the lambda builds a
 * module with moduleFor and then questions the platform about it. The lambdas capture copies, not
 * the engine or the caller's references, and check for cancellation between platform steps.
 */
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"

namespace auren {

namespace {

// Called between steps so that a stop request which arrived during one keeps the next from
// starting.
void checkCancellation(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

const char* statusText(AssetInventoryStatus status) {
    switch (status) {
        case AssetInventoryStatus::unsupported: return "unsupported";
        case AssetInventoryStatus::downloading: return "downloading";
        case AssetInventoryStatus::supported: return "supported";
        case AssetInventoryStatus::installed: return "installed";
        case AssetInventoryStatus::unknown: break;
    }
    // Reached for the unknown status and for any value outside the listed ones.
    return "unknown";
}

}  // namespace

std::string LocalSpeechEngine::assetStatus(const std::string& locale, SpeechBackend backend,
                                           std::stop_token caller) const {
    return boundedAssetCall(
        limits_.assetStatus,
        [platform = platform_, locale, backend](std::stop_token token) {
            const Module module = moduleFor(platform, locale, backend, false, token);
            checkCancellation(token);
            return std::string(statusText(platform.assetStatus(module, token)));
        },
        caller);
}

// Every exception becomes "unknown", cancellation included, so a caller cannot tell a stopped
// query from a failed one.
std::string LocalSpeechEngine::assetStatusOrUnknown(const std::string& locale, SpeechBackend backend,
                                                    std::stop_token caller) const noexcept {
    try {
        return assetStatus(locale, backend, caller);
    } catch (...) {
        return "unknown";
    }
}

void LocalSpeechEngine::installAssets(const std::string& locale, SpeechBackend backend, std::stop_token caller) const {
    boundedAssetCall(
        limits_.installation,
        [platform = platform_, locale, backend](std::stop_token token) {
            const Module module = moduleFor(platform, locale, backend, false, token);
            checkCancellation(token);
            const std::optional<AssetInstallation> request = platform.assetInstallationRequest(module, token);
            checkCancellation(token);
            // Without a request there is nothing to run, and the status check below alone decides
            // the outcome.
            if (request) {
                (*request)(token);
                checkCancellation(token);
            }
            // The status is asked for after the request has run, because its return alone is not
            // taken as proof of installation.
            if (platform.assetStatus(module, token) != AssetInventoryStatus::installed)
                throw AurenError::unavailable("Speech assets for " + locale + " are not installed yet.");
            // Gives the lambda a result to return; installAssets discards it.
            return true;
        },
        caller);
}

std::string LocalSpeechEngine::missingAssetsMessage(const std::string& locale) {
    return "Speech assets for " + locale + " are missing. Run murmel setup --locale " + locale + " first.";
}

// The status is checked on the very module that is returned, built with the caller's accurate
// setting, where the other calls pass false. Nothing is installed here, so the shorter-named
// status limit applies and missing assets end in an error.
Module LocalSpeechEngine::installedModule(const std::string& locale, SpeechBackend backend, bool accurate,
                                          std::stop_token caller) const {
    return boundedAssetCall(
        limits_.assetStatus,
        [platform = platform_, locale, backend, accurate](std::stop_token token) {
            Module module = moduleFor(platform, locale, backend, accurate, token);
            checkCancellation(token);
            if (platform.assetStatus(module, token) != AssetInventoryStatus::installed)
                throw AurenError::unavailable(missingAssetsMessage(locale));
            return module;
        },
        caller);
}

}  // namespace auren
