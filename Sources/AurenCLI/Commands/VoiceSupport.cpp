/*
 * Builds the sets of functions through which voices are counted, checked and installed, either as
 * fixed answers or over the real services. live is over applied to the host environment; each
 * function does its work when called, not when the set is built.
 */
#include "AurenCLI/Commands/VoiceSupport.hpp"

#include <memory>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceInstall.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

namespace auren {

// Lists every pack as not installed instead of returning an empty map, so the keys match those of
// over. installsNaturalVoices keeps its default, false.
VoiceSupport VoiceSupport::none() {
    return {
        .systemVoiceCount = [] { return std::int64_t{0}; },
        .naturalVoices =
            [] {
                std::map<std::string, DeepModelStatus> statuses;
                for (const NaturalVoicePack pack : naturalVoicePacks) {
                    statuses.emplace(std::string(naturalVoicePackRawValue(pack)), DeepModelStatus::notInstalled);
                }
                return statuses;
            },
        .setUpNaturalVoices =
            [](NaturalVoicePack, bool, const Notice&) {
                throw AurenError::unavailable("This build of Murmel cannot install the natural Reading voices.");
            },
    };
}

// Both pack functions share one constant copy of the set-up, so copies of the result stay cheap
// and agree on the models root. `env` is held by reference and must outlive the result.
VoiceSupport VoiceSupport::over(NaturalVoiceSetup::Services setup, const SystemEnv& env) {
    const auto services = std::make_shared<const NaturalVoiceSetup::Services>(std::move(setup));
    return {
        .systemVoiceCount =
            [&env] {
                // A new renderer for each call, so the count is not kept from an earlier one.
                NativeSpeechRenderer::Services system = NativeSpeechRenderer::Services::system(env);
                return static_cast<std::int64_t>(NativeSpeechRenderer({}, std::move(system)).voices().size());
            },
        .naturalVoices =
            [services, &env] {
                std::map<std::string, DeepModelStatus> statuses;
                for (const NaturalVoicePack pack : naturalVoicePacks) {
                    statuses.emplace(std::string(naturalVoicePackRawValue(pack)),
                                     NaturalVoiceModels::status(services->root, pack, env));
                }
                return statuses;
            },
        .setUpNaturalVoices =
            [services](NaturalVoicePack pack, bool force, const Notice& notice) {
                NaturalVoiceSetup::run(pack, force, *services, notice);
            },
        .installsNaturalVoices = true,
    };
}

VoiceSupport VoiceSupport::live() {
    return over(NaturalVoiceSetup::Services::live(SystemEnv::host()), SystemEnv::host());
}

}  // namespace auren
