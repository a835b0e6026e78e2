/*
 * Stores the platform, locale cache and limits an engine works with, and builds the process-wide
 * engine once, on first use, for later callers to share.
 */
#include "AurenSpeech/Engine/AppleSpeechEngine.hpp"

namespace auren {

AppleSpeechEngine::AppleSpeechEngine(SpeechPlatform platform, std::shared_ptr<RecognizerLocaleCache> localeCache,
                                     SpeechEngineLimits limits)
    : platform_(std::move(platform)), localeCache_(std::move(localeCache)), limits_(limits) {}

std::shared_ptr<const AppleSpeechEngine> AppleSpeechEngine::live() {
    static const auto engine =
        std::make_shared<const AppleSpeechEngine>(SpeechPlatform::live(), RecognizerLocaleCache::shared());
    return engine;
}

}  // namespace auren
