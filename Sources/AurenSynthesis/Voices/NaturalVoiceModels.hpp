#pragma once

#include <string_view>

namespace auren::NaturalVoiceModels {

// The pinned revision of the natural voices' model files as a whole: a
// commit of the model repository, 40 lower-case hexadecimal digits. The
// downloads, listings and install markers are pinned to it, and readings
// made with a natural voice record it, so that parts rendered with other
// model files are never joined with new ones.
inline constexpr std::string_view revision = "91748676fe3c8b2eb3007b3125253bcd898202c3";

}  // namespace auren::NaturalVoiceModels
