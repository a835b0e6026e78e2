#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

// Where the natural voice packs live and the words said about them: the
// pinned model revision and repository, the models root, a pack's folder and
// the lines the set-up prints. Installing, repairing, removing and the
// status of a pack are NaturalVoices/NaturalVoiceInstall.hpp's.
namespace auren::NaturalVoiceModels {

// The pinned revision of the natural voices' model files as a whole: a
// commit of the model repository, 40 lower-case hexadecimal digits. The
// downloads, listings and install markers are pinned to it, and readings
// made with a natural voice record it, so that parts rendered with other
// model files are never joined with new ones.
inline constexpr std::string_view revision = "91748676fe3c8b2eb3007b3125253bcd898202c3";

// The model hub's repository of the upstream weights (owner/name), written
// into every install marker and naming the downloads.
inline constexpr std::string_view repository = "kyutai/pocket-tts";

// The notice before the installed models are loaded.
inline constexpr std::string_view preparingLine =
    "Preparing the voices for this computer (the first time takes a few minutes)…";

// Printed after a successful set-up.
inline constexpr std::string_view creditsLine =
    "Pocket TTS by Kyutai (CC BY 4.0), its upstream weights converted by Murmel for its ggml engine; see "
    "THIRD_PARTY_NOTICES.md.";

// The models root: $AUREN_POCKET_MODELS_DIR when set and not empty (a
// leading "~" expanded), else "<support folder>/Models/pocket-tts". Nothing
// is created.
std::filesystem::path root(const Environment& environment);
std::filesystem::path root();

// The pack folder: "<root>/english" or "<root>/french".
std::filesystem::path directory(const std::filesystem::path& root, NaturalVoicePack pack);

// "Ready: natural voices (English, Kyutai Pocket TTS)."
std::string readyMessage(NaturalVoicePack pack);

// "Downloading natural voices (English, about 530 MB)…", "Resuming …" when
// a partial download goes on.
std::string downloadingLine(NaturalVoicePack pack, bool resuming);

}  // namespace auren::NaturalVoiceModels
