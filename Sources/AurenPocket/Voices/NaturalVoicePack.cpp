/*
 * Maps each voice pack to its fixed names, codes and download size. The lookups test for English
 * and treat any other value as French, so a third pack would need its own case in each of them.
 */
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

#include <array>
#include <charconv>

namespace auren {

std::string_view naturalVoicePackRawValue(NaturalVoicePack pack) {
    return pack == NaturalVoicePack::english ? "english" : "french";
}

std::optional<NaturalVoicePack> naturalVoicePack(std::string_view rawValue) {
    // Searches by the encoded form itself, so parsing follows any change made there. The engine
    // key "french_24l" is not an encoded form and gives nullopt.
    for (const NaturalVoicePack pack : naturalVoicePacks) {
        if (naturalVoicePackRawValue(pack) == rawValue) return pack;
    }
    return std::nullopt;
}

std::string_view naturalVoicePackLanguageCode(NaturalVoicePack pack) {
    return pack == NaturalVoicePack::english ? "en" : "fr";
}

std::string_view naturalVoicePackLanguageName(NaturalVoicePack pack) {
    return pack == NaturalVoicePack::english ? "English" : "French";
}

std::string_view naturalVoicePackEngineLanguage(NaturalVoicePack pack) {
    return pack == NaturalVoicePack::english ? "english" : "french_24l";
}

std::string_view naturalVoicePackDefaultVoiceName(NaturalVoicePack pack) {
    return pack == NaturalVoicePack::english ? "alba" : "estelle";
}

std::int64_t naturalVoicePackDownloadBytes(NaturalVoicePack pack) {
    // The size text has its own figures, so a changed download must be updated in both functions.
    return pack == NaturalVoicePack::english ? 529'600'000 : 1'935'500'000;
}

std::string naturalVoicePackDownloadSize(NaturalVoicePack pack) {
    // to_chars never reads the locale: "." whatever the user's settings.
    std::array<char, 32> digits{};
    const bool english = pack == NaturalVoicePack::english;
    // Fixed notation rounds 529.6 with no decimals to "530" and 1.9355 with one decimal to "1.9".
    // to_chars writes no terminating null, so the string is built up to result.ptr.
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), english ? 529.6 : 1.9355,
                                      std::chars_format::fixed, english ? 0 : 1);
    return std::string(digits.data(), result.ptr) + (english ? " MB" : " GB");
}

}  // namespace auren
