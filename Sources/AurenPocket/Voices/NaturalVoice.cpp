/*
 * Converts voice licences to and from their encoded text and composes a voice's identifier and
 * title. Both licence conversions search one table, so a new licence needs a single row there to
 * work in both directions.
 */
#include "AurenPocket/Voices/NaturalVoice.hpp"

#include <array>
#include <utility>

namespace auren {

namespace {

constexpr std::array<std::pair<NaturalVoiceLicense, std::string_view>, 3> naturalVoiceLicenseNames{{
    {NaturalVoiceLicense::cc0, "CC0"},
    {NaturalVoiceLicense::ccBy4, "CC BY 4.0"},
    {NaturalVoiceLicense::ccByNC4, "CC BY-NC 4.0"},
}};

}  // namespace

std::string_view naturalVoiceLicenseRawValue(NaturalVoiceLicense license) {
    for (const auto& [value, name] : naturalVoiceLicenseNames) {
        if (value == license) return name;
    }
    return "CC0";
}

// The match is exact, including case and spaces: "CC BY 4.0" is found, while "cc0" gives nullopt.
std::optional<NaturalVoiceLicense> naturalVoiceLicense(std::string_view rawValue) {
    for (const auto& [value, name] : naturalVoiceLicenseNames) {
        if (name == rawValue) return value;
    }
    return std::nullopt;
}

bool naturalVoiceLicenseAllowsCommercialUse(NaturalVoiceLicense license) {
    return license != NaturalVoiceLicense::ccByNC4;
}

// Built from the engine name rather than displayName, so changing the displayed name leaves the
// identifier as it was.
std::string NaturalVoice::id() const {
    std::string text(engine);
    text += ':';
    text += naturalVoicePackLanguageCode(pack);
    text += ':';
    text += name;
    return text;
}

std::string NaturalVoice::title() const {
    std::string text = "Natural \u2014 ";
    text += displayName;
    text += " (";
    text += naturalVoicePackLanguageName(pack);
    text += ')';
    return text;
}

}  // namespace auren
