#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "AurenCLI/Voices/NaturalVoiceSetup.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// What the doctor and setup commands need of the system voices and the
// natural Reading voices, kept to three calls. `live()` binds the system
// voices (flite, espeak-ng) and the natural-voice set-up over the model hub;
// `none()` stands in where a test wants neither: no system voice and no
// natural-voice pack installed, and no pack can be installed.
struct VoiceSupport {
    using Notice = std::function<void(const std::string& text)>;

    // The number of installed system voices.
    std::function<std::int64_t()> systemVoiceCount;
    // The install state of each natural-voice pack, keyed by its raw value
    // ("english", "french").
    std::function<std::map<std::string, DeepModelStatus>()> naturalVoices;
    // Downloads, checks and prepares one pack, printing its own progress,
    // ready message and credits line; throws an AurenError sentence.
    std::function<void(NaturalVoicePack pack, bool force, const Notice& notice)> setUpNaturalVoices;
    // Whether setUpNaturalVoices can install a pack at all (false: it always
    // fails), so that help does not offer it as if it could.
    bool installsNaturalVoices = false;

    static VoiceSupport none();
    // The system voices of this computer and the natural voices' packs under
    // the set-up's models root, installed by NaturalVoiceSetup::run.
    static VoiceSupport over(NaturalVoiceSetup::Services setup, const SystemEnv& env);
    static VoiceSupport live();
};

}  // namespace auren
