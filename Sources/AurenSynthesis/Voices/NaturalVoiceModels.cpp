/*
 * Builds the folder paths of the natural voice packs and the set-up's messages from the
 * environment and a pack's own names, without touching the disk.
 */
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

#include "AurenCore/Base/AurenPaths.hpp"

namespace auren::NaturalVoiceModels {

std::filesystem::path root(const Environment& environment) {
    // A variable that is set but empty counts as unset. A set one names the root itself:
    // "Models/pocket-tts" is not added, and `directory` puts the pack's folder straight under it.
    if (const auto found = environment.find("AUREN_POCKET_MODELS_DIR");
        found != environment.end() && !found->second.empty()) {
        return AurenPaths::resolveOverride(found->second, environment);
    }
    return AurenPaths::supportRoot(environment) / "Models" / "pocket-tts";
}

std::filesystem::path root() { return root(processEnvironment()); }

std::filesystem::path directory(const std::filesystem::path& root, NaturalVoicePack pack) {
    return root / std::string(naturalVoicePackRawValue(pack));
}

std::string readyMessage(NaturalVoicePack pack) {
    return "Ready: natural voices (" + std::string(naturalVoicePackLanguageName(pack)) + ", Kyutai Pocket TTS).";
}

std::string downloadingLine(NaturalVoicePack pack, bool resuming) {
    return std::string(resuming ? "Resuming" : "Downloading") + " natural voices (" +
           std::string(naturalVoicePackLanguageName(pack)) + ", about " + naturalVoicePackDownloadSize(pack) + ")…";
}

}  // namespace auren::NaturalVoiceModels
