/*
 * Stores what the engine works with and builds the process-wide engine on first use; the static
 * local is initialized once even when several threads arrive together, and all of them share the
 * result.
 */
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"

namespace auren {

LocalSpeechEngine::LocalSpeechEngine(SpeechPlatform platform, std::shared_ptr<RecognizerLocaleCache> localeCache,
                                     SpeechEngineLimits limits, const SystemEnv& env)
    : platform_(std::move(platform)), localeCache_(std::move(localeCache)), limits_(limits), env_(env) {}

std::shared_ptr<const LocalSpeechEngine> LocalSpeechEngine::live() {
    static const auto engine =
        std::make_shared<const LocalSpeechEngine>(SpeechPlatform::live(), RecognizerLocaleCache::shared(),
                                                  SpeechEngineLimits{}, SystemEnv::host());
    return engine;
}

}  // namespace auren
