#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"

namespace auren {

// The locale lists of the two recognizers: `speech` (meetings and files) and
// `dictation`. Each list holds canonical identifiers, without duplicates, in
// ascending order.
struct RecognizerLocales {
    std::vector<std::string> speech;
    std::vector<std::string> dictation;

    RecognizerLocales() = default;
    // Canonicalises every identifier, removes duplicates and sorts each list.
    RecognizerLocales(const std::vector<std::string>& speech, const std::vector<std::string>& dictation);

    // Both lists empty: what is known before the recognizers have been asked.
    static RecognizerLocales unknown() { return {}; }

    // This value's lists, each replaced by `other`'s where this one is empty,
    // so that a list that could not be fetched does not erase a known one.
    RecognizerLocales retainingKnownLocales(const RecognizerLocales& other) const;

    // Both lists empty.
    bool isEmpty() const { return speech.empty() && dictation.empty(); }
    // Both lists non-empty.
    bool isComplete() const { return !speech.empty() && !dictation.empty(); }

    // Every identifier of both lists, each once, in ascending order.
    std::vector<std::string> dictationLocales() const;

    // The recognizer that knows the locale (made canonical): the one that
    // lists it, the speech recognizer first; else the one that lists a locale
    // of the same language, the speech recognizer first; else none.
    std::optional<SpeechBackend> knownBackend(std::string_view locale) const;
    // `knownBackend`, or the speech recognizer when neither knows the locale.
    SpeechBackend backend(std::string_view locale) const;

    // The dictation language closest to the preferred languages and region
    // (`DictationLanguage::preferred` over `dictationLocales`); when the
    // speech recognizer has a locale of that language, the closest of the
    // speech recognizer's locales instead.
    std::string preferredDictation(const std::vector<std::string>& preferredLanguages,
                                   const std::optional<std::string>& region) const;
    // `preferredDictation` with the user's preferred languages and current
    // region.
    std::string preferredDictationForSystem(const Environment& environment = processEnvironment()) const;

    // The speech recognizer's locale for a meeting dictated in `dictation`:
    // the closest of its locales of that language (the given region
    // deciding between them); when it has none, the closest to the preferred
    // languages if it lists that one, else its first locale. None when the
    // speech recognizer lists nothing.
    std::optional<std::string> meetingLanguage(std::string_view dictation,
                                               const std::vector<std::string>& preferredLanguages,
                                               const std::optional<std::string>& region) const;
    // `meetingLanguage` with the user's preferred languages and current region.
    std::optional<std::string> meetingLanguageForSystem(std::string_view dictation,
                                                        const Environment& environment = processEnvironment()) const;

    bool operator==(const RecognizerLocales&) const = default;
};

}  // namespace auren
