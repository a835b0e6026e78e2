#include "AurenSpeech/Whisper/WhisperLocales.hpp"

#include <unicode/uloc.h>

#include <algorithm>
#include <array>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"

namespace auren::WhisperLocales {

namespace {

// An ICU locale ("fr_CA") as a canonical identifier when it names a region.
std::optional<std::string> whisperLocaleWithRegion(const char* icuLocale) {
    std::array<char, ULOC_COUNTRY_CAPACITY> region{};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(icuLocale, region.data(), static_cast<int32_t>(region.size()), &status);
    if (U_FAILURE(status) || region[0] == '\0') return std::nullopt;
    std::array<char, ULOC_FULLNAME_CAPACITY> tag{};
    status = U_ZERO_ERROR;
    uloc_toLanguageTag(icuLocale, tag.data(), static_cast<int32_t>(tag.size()), true, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return DictationLanguage::identifier(tag.data());
}

}  // namespace

const std::vector<std::string>& supported() {
    static const std::vector<std::string> locales = [] {
        std::vector<std::string> found;
        const int32_t count = uloc_countAvailable();
        for (int32_t index = 0; index < count; ++index) {
            const auto locale = whisperLocaleWithRegion(uloc_getAvailable(index));
            if (locale && DeepTranscriptionModel::whisperLanguage(*locale)) found.push_back(*locale);
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }();
    return locales;
}

std::optional<std::string> supportedLocale(const std::string& identifier) {
    const std::vector<std::string>& locales = supported();
    const std::string canonical = DictationLanguage::identifier(identifier);
    if (std::binary_search(locales.begin(), locales.end(), canonical)) return canonical;
    const bool anySameLanguage = std::any_of(locales.begin(), locales.end(), [&](const std::string& locale) {
        return DictationLanguage::sameLanguage(locale, canonical);
    });
    if (!anySameLanguage) return std::nullopt;
    return DictationLanguage::preferred(locales, {canonical}, std::nullopt);
}

std::optional<std::string> language(const std::string& locale) {
    return DeepTranscriptionModel::whisperLanguage(locale);
}

}  // namespace auren::WhisperLocales
