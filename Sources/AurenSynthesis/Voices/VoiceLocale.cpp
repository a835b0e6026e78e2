/*
 * Wraps ICU to read language tags, name languages and regions in United States English, and order
 * text. Tag functions share one parser that reports failure as nothing, and `localeNameOrTag`
 * turns that into the tag itself for display. Sorting has two forms: `standardCompare` for what
 * people read, using a collator made once, and `plainLess` for a fixed order that ignores the
 * user's locale.
 */
#include "AurenSynthesis/Voices/VoiceLocale.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <memory>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::VoiceLocale {

namespace {

// Changes only A to Z, so codes come out the same under any C locale; other bytes, including those
// of UTF-8 letters, pass through.
std::string voiceLocaleASCIILower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string voiceLocaleASCIIUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The tag parsed as a BCP 47 language tag, with "_" taken as "-"; nothing
// when ICU refuses it or finds no language in it.
std::optional<icu::Locale> voiceLocaleParsed(std::string_view tag) {
    std::string hyphenated(tag);
    for (char& c : hyphenated)
        if (c == '_') c = '-';
    if (hyphenated.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(hyphenated, status);
    // A tag such as "und-US" parses but has an empty language, so it is refused too, and
    // `regionCode` gives nothing for it despite its region.
    if (U_FAILURE(status) || locale.isBogus() || std::string_view(locale.getLanguage()).empty()) return std::nullopt;
    return locale;
}

const icu::Locale& voiceLocaleUnitedStates() {
    static const icu::Locale locale("en", "US");
    return locale;
}

std::string voiceLocaleUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The collator of `standardCompare`, made once; ICU's compare is safe to
// call from several threads at once.
const icu::Collator* voiceLocaleCollator() {
    static const std::unique_ptr<icu::Collator> collator = [] {
        icu::Locale locale = icu::Locale::getDefault();
        // The POSIX locale sorts by character code, with capitals before small letters; the root
        // locale gives dictionary order instead.
        if (std::string_view(locale.getVariant()) == "POSIX" || std::string_view(locale.getLanguage()) == "c")
            locale = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made) return std::unique_ptr<icu::Collator>();
        // Secondary strength tells accents apart but not case: "alba" equals "Alba", while "e" and
        // "é" differ. Callers that need a full order must break ties themselves.
        made->setStrength(icu::Collator::SECONDARY);
        // Runs of digits compare as numbers, so "Voice 2" comes before "Voice 10".
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        // The null result is kept as well: after one failure `standardCompare` uses its fallback
        // from then on.
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        return made;
    }();
    return collator.get();
}

}  // namespace

std::optional<std::string> languageCode(std::string_view tag) {
    const auto locale = voiceLocaleParsed(tag);
    if (!locale) return std::nullopt;
    return voiceLocaleASCIILower(locale->getLanguage());
}

std::optional<std::string> regionCode(std::string_view tag) {
    const auto locale = voiceLocaleParsed(tag);
    if (!locale || std::string_view(locale->getCountry()).empty()) return std::nullopt;
    return voiceLocaleASCIIUpper(locale->getCountry());
}

// Rewrites the text without parsing it, so it keeps all subtags and cannot fail: "en_GB" gives
// "en-gb".
std::string tagForm(std::string_view tag) {
    std::string form(tag);
    for (char& c : form)
        if (c == '_') c = '-';
    return voiceLocaleASCIILower(form);
}

std::optional<std::string> languageName(std::string_view code) {
    if (code.empty()) return std::nullopt;
    const icu::Locale locale(std::string(code).c_str());
    if (locale.isBogus()) return std::nullopt;
    icu::UnicodeString name;
    locale.getDisplayLanguage(voiceLocaleUnitedStates(), name);
    std::string text = voiceLocaleUTF8(name);
    // ICU falls back to the code itself where its data have no name.
    if (text.empty() || voiceLocaleASCIILower(text) == voiceLocaleASCIILower(std::string(code))) return std::nullopt;
    return text;
}

std::optional<std::string> regionName(std::string_view region) {
    if (region.empty()) return std::nullopt;
    // The language is left undetermined, since only the region is to be named: "US" gives "United
    // States".
    const icu::Locale locale("und", std::string(region).c_str());
    if (locale.isBogus()) return std::nullopt;
    icu::UnicodeString name;
    locale.getDisplayCountry(voiceLocaleUnitedStates(), name);
    std::string text = voiceLocaleUTF8(name);
    if (text.empty() || voiceLocaleASCIIUpper(text) == voiceLocaleASCIIUpper(std::string(region))) return std::nullopt;
    return text;
}

std::optional<std::string> localeName(std::string_view tag) {
    const auto locale = voiceLocaleParsed(tag);
    // Without this check a language unknown to ICU would be shown by its bare code; giving nothing
    // lets `localeNameOrTag` show the whole tag.
    if (!locale || !languageName(locale->getLanguage())) return std::nullopt;
    icu::UnicodeString name;
    locale->getDisplayName(voiceLocaleUnitedStates(), name);
    std::string text = voiceLocaleUTF8(name);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string localeNameOrTag(std::string_view tag) {
    if (auto name = localeName(tag)) return *name;
    return std::string(tag);
}

int standardCompare(std::string_view a, std::string_view b) {
    const icu::Collator* collator = voiceLocaleCollator();
    if (collator != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                  icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    }
    // Reached when there is no collator or the comparison fails. Folded text is compared byte by
    // byte, so digits are not read as numbers here: "voice 10" comes before "voice 2".
    const std::string foldedA = Unicode::folded(a);
    const std::string foldedB = Unicode::folded(b);
    return foldedA < foldedB ? -1 : (foldedB < foldedA ? 1 : 0);
}

// Normalizing makes composed and decomposed spellings of the same letter equal. Case still counts,
// and "B" sorts before "a".
bool plainLess(std::string_view a, std::string_view b) { return Unicode::nfc(a) < Unicode::nfc(b); }

}  // namespace auren::VoiceLocale
