#include "AurenCore/Dictation/RecognizerLocales.hpp"

#include <algorithm>

#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

namespace {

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
    merged.speech = speech.empty() ? other.speech : speech;
    merged.dictation = dictation.empty() ? other.dictation : dictation;
    return merged;
}

}  // namespace auren
