/*
 * Wires the Reading section's player and its two voice lookups, each lookup returned as a function
 * that holds what it needs and can be called later.
 */
#include "AurenApp/Reading/Section/ReadingSectionParts.hpp"

#include <utility>

#include "AurenContent/ReadingMedia/OpenAudio.hpp"
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren::ReadingSectionParts {

std::shared_ptr<ReadingPlayer> player(const std::shared_ptr<Executor>& main, std::shared_ptr<TaskTimer> timer) {
    // The output factory adds no owner to the executor; if it is gone when an output is made,
    // lock() passes on null.
    const std::weak_ptr<Executor> weakMain = main;
    return ReadingPlayer::make({
        .main = main,
        .timer = std::move(timer),
        .open = [](UniqueFD descriptor) { return openAudio(std::move(descriptor)); },
        .makeOutput = [weakMain] { return EngineSegmentOutput::make({weakMain.lock(), false}); },
        .read = readPart,
    });
}

std::function<std::vector<VoiceDescriptor>()> systemVoices(const SystemEnv& env) {
    auto system = std::make_shared<const SystemEnv>(env);
    auto renderer = std::make_shared<const NativeSpeechRenderer>(NativeSpeechRenderer::Pronunciations{},
                                                                 NativeSpeechRenderer::Services::system(*system));
    // `system` is captured though the body doesn't use it, so the copy the services were made from
    // stays alive along with the renderer.
    return [renderer, system] { return renderer->voices(); };
}

std::function<std::set<NaturalVoicePack>()> installedPacks(const Environment& environment, const SystemEnv& env) {
    // Both environments are captured by value, so the caller's may go away. The root and its packs
    // are looked up again at each call.
    return [environment, env] { return NaturalVoiceModels::installedPacks(NaturalVoiceModels::root(environment), env); };
}

}  // namespace auren::ReadingSectionParts
