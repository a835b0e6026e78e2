/*
 * Decides which of two recognizers serves a locale, and which locale to use for dictation and for
 * meetings. The constructor brings both lists into canonical, sorted form, and knownBackend
 * canonicalises the locale it is asked about, because the exact lookups compare plain strings.
 * Closeness to the user's languages and region is left to DictationLanguage::preferred; the
 * methods here choose which list it searches and what happens when its answer is not in that list.
 */
#include "AurenCore/Dictation/RecognizerLocales.hpp"

#include <algorithm>

#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

namespace {

// Canonicalising comes first so that two spellings of one locale become equal strings, and sorting
// comes before std::unique because that removes only neighbouring duplicates.
std::vector<std::string> normalized(const std::vector<std::string>& identifiers) {
    std::vector<std::string> result;
    result.reserve(identifiers.size());
    for (const auto& identifier : identifiers) result.push_back(DictationLanguage::identifier(identifier));
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

}  // namespace

RecognizerLocales::RecognizerLocales(const std::vector<std::string>& speech, const std::vector<std::string>& dictation)
    : speech(normalized(speech)), dictation(normalized(dictation)) {}

RecognizerLocales RecognizerLocales::retainingKnownLocales(const RecognizerLocales& other) const {
    RecognizerLocales merged;
    // Each list is chosen on its own, so the result can hold this value's speech list beside the
    // other's dictation list.
    merged.speech = speech.empty() ? other.speech : speech;
    merged.dictation = dictation.empty() ? other.dictation : dictation;
    return merged;
}

std::vector<std::string> RecognizerLocales::dictationLocales() const {
    std::vector<std::string> all = speech;
    all.insert(all.end(), dictation.begin(), dictation.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

namespace {

bool listsLanguageOf(const std::vector<std::string>& locales, std::string_view identifier) {
    return std::any_of(locales.begin(), locales.end(),
                       [&](const std::string& locale) { return DictationLanguage::sameLanguage(locale, identifier); });
}

bool listsLocale(const std::vector<std::string>& locales, const std::string& identifier) {
    return std::find(locales.begin(), locales.end(), identifier) != locales.end();
}

}  // namespace

std::optional<SpeechBackend> RecognizerLocales::knownBackend(std::string_view locale) const {
    const std::string canonical = DictationLanguage::identifier(locale);
    // Exact matches in both lists are tried before a mere language match in either. If speech
    // lists only US English and dictation lists British English, a request for British English
    // goes to dictation, although speech also knows the language.
    if (listsLocale(speech, canonical)) return SpeechBackend::speech;
    if (listsLocale(dictation, canonical)) return SpeechBackend::dictation;
    if (listsLanguageOf(speech, canonical)) return SpeechBackend::speech;
    if (listsLanguageOf(dictation, canonical)) return SpeechBackend::dictation;
    return std::nullopt;
}

SpeechBackend RecognizerLocales::backend(std::string_view locale) const {
    return knownBackend(locale).value_or(SpeechBackend::speech);
}

std::string RecognizerLocales::preferredDictation(const std::vector<std::string>& preferredLanguages,
                                                  const std::optional<std::string>& region) const {
    std::string chosen = DictationLanguage::preferred(dictationLocales(), preferredLanguages, region);
    // The first pass, over both lists, settles the language; this second pass, over speech alone,
    // can return a different region of it.
    if (listsLanguageOf(speech, chosen)) return DictationLanguage::preferred(speech, preferredLanguages, region);
    return chosen;
}

std::string RecognizerLocales::preferredDictationForSystem(const Environment& environment) const {
    return preferredDictation(DictationLanguage::preferredLanguages(environment),
                              DictationLanguage::currentRegion(environment));
}

std::optional<std::string> RecognizerLocales::meetingLanguage(std::string_view dictation,
                                                              const std::vector<std::string>& preferredLanguages,
                                                              const std::optional<std::string>& region) const {
    if (speech.empty()) return std::nullopt;
    // The dictation locale is passed as the sole preferred language, so the user's own languages
    // play no part in this branch.
    if (listsLanguageOf(speech, dictation))
        return DictationLanguage::preferred(speech, {std::string(dictation)}, region);
    std::string chosen = DictationLanguage::preferred(speech, preferredLanguages, region);
    // The result is checked against the list before use; front() is valid because an empty list
    // has already returned.
    if (listsLocale(speech, chosen)) return chosen;
    return speech.front();
}

std::optional<std::string> RecognizerLocales::meetingLanguageForSystem(std::string_view dictation,
                                                                       const Environment& environment) const {
    return meetingLanguage(dictation, DictationLanguage::preferredLanguages(environment),
                           DictationLanguage::currentRegion(environment));
}

}  // namespace auren
