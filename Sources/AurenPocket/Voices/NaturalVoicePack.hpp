#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace auren {

// A downloadable natural-voice pack, in declared order.
enum class NaturalVoicePack { english, french };

inline constexpr std::array<NaturalVoicePack, 2> naturalVoicePacks{NaturalVoicePack::english,
                                                                  NaturalVoicePack::french};

// The encoded form, also the pack's folder below the models root.
std::string_view naturalVoicePackRawValue(NaturalVoicePack pack);
std::optional<NaturalVoicePack> naturalVoicePack(std::string_view rawValue);
// "en" or "fr".
std::string_view naturalVoicePackLanguageCode(NaturalVoicePack pack);
// "English" or "French".
std::string_view naturalVoicePackLanguageName(NaturalVoicePack pack);
// The language key of the engine: "english" or "french_24l".
std::string_view naturalVoicePackEngineLanguage(NaturalVoicePack pack);
// The name of the pack's default voice: "alba" or "estelle".
std::string_view naturalVoicePackDefaultVoiceName(NaturalVoicePack pack);
// The approximate size of the pack's download in bytes.
std::int64_t naturalVoicePackDownloadBytes(NaturalVoicePack pack);
// The size shown before a download, the same in every locale: "530 MB" or
// "1.9 GB".
std::string naturalVoicePackDownloadSize(NaturalVoicePack pack);

}  // namespace auren
