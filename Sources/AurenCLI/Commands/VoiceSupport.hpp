#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// What the doctor and setup commands need of the system voices and the
// natural Reading voices, kept to three calls so that the voice services can
// be bound here once they are part of the tool. Until then `none()` stands
// in: no system voice and no natural-voice pack installed, and no pack can
// be installed.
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
};

}  // namespace auren
