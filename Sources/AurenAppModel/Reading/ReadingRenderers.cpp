/*
 * Builds one renderer out of two: a RoutingSpeechRenderer that takes the system-voice renderer
 * first and the helper-based one second. The pronunciations go only to the first and the launcher
 * only to the second, while `env` goes to both.
 */
#include "AurenAppModel/Reading/ReadingRenderers.hpp"

#include "AurenAppModel/Reading/NaturalVoices/HelperNaturalRenderer.hpp"
#include "AurenContent/ReadingPipeline/NativeReadingAudioRenderer.hpp"
#include "AurenContent/ReadingPipeline/RoutingSpeechRenderer.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

namespace auren::ReadingRenderers {

std::shared_ptr<ReadingAudioRenderer> make(std::function<PronunciationList()> pronunciations,
                                           std::shared_ptr<MaintenanceLauncher> launcher, const SystemEnv& env) {
    // `pronunciations` is handed on as a function; no list is fetched here.
    auto system = std::make_shared<const NativeSpeechRenderer>(std::move(pronunciations),
                                                               NativeSpeechRenderer::Services::system(env));
    return std::make_shared<RoutingSpeechRenderer>(std::make_shared<NativeReadingAudioRenderer>(std::move(system)),
                                                   std::make_shared<HelperNaturalRenderer>(std::move(launcher), env));
}

}  // namespace auren::ReadingRenderers
