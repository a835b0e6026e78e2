#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

namespace auren {

class NativeSpeechRenderer;

// The voice a Reading-list entry is made with, and the name a voice is
// shown by. The choice refuses, with a sentence the user can act on, a
// voice that is gone, a natural voice whose pack is not installed, and a
// half-made reading whose parts another revision of the natural voices
// made.
namespace ReadingVoices {

// The name of the signal told when the set of installed natural-voice packs
// changed.
inline constexpr std::string_view installedChanged = "MurmelNaturalVoicesInstalled";

// What the choice reads of the voices there are.
struct World {
    std::set<NaturalVoicePack> installed;
    std::vector<VoiceDescriptor> systemVoices;
    // The best installed system voice for a language.
    std::function<std::optional<VoiceDescriptor>(std::string_view language)> bestSystemVoice;
    // The system's default voice; throws when there is none.
    std::function<std::string()> defaultSystemVoice;
    // The user's languages, most wanted first.
    std::vector<std::string> preferredLanguages;
};

// The world of the system voices `system` knows (it must outlive the
// world), the packs `installed` and the user's languages, most wanted first.
World world(const NativeSpeechRenderer& system, std::set<NaturalVoicePack> installed,
            std::vector<std::string> preferredLanguages);

// The voice of `entry`: the one it was made with, else the one asked for,
// else the best for `language` (else the user's first language, else
// "en-US"): the default natural voice of an installed pack, the best system
// voice, the system's default voice. A `saved` manifest of another natural
// voices' revision is refused first. Throws AurenError.
VoiceDescriptor voice(const ReadingEntry& entry, const std::optional<std::string>& language,
                      const std::optional<ReadingManifest>& saved, const World& world);

// A natural voice's catalogue title; a system voice's name in the reading
// voice menu; else the descriptor's own name.
std::string name(const VoiceDescriptor& voice, const std::vector<VoiceDescriptor>& systemVoices);

}  // namespace ReadingVoices

}  // namespace auren
