#pragma once

#include <functional>
#include <memory>

#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"

namespace auren {

class MaintenanceLauncher;

// The renderer the Reading list makes every reading with: system voices
// (espeak-ng, flite) in the app, with the user's pronunciations; natural
// voices by the tool's `say` helper through `launcher` (one helper at a
// time in the app).
namespace ReadingRenderers {

// `env` outlives the renderer.
std::shared_ptr<ReadingAudioRenderer> make(std::function<PronunciationList()> pronunciations,
                                           std::shared_ptr<MaintenanceLauncher> launcher, const SystemEnv& env);

}  // namespace ReadingRenderers

}  // namespace auren
