/*
 * Passes on the detector's summary language only when the detection is reliable and the summary is
 * a language it knows; an unsure guess becomes none.
 */
#include "AurenDictation/OnDevice/DominantLanguage.hpp"

#include "AurenCore/TextLanguage/TextLanguageDetection.hpp"

namespace auren::DominantLanguage {

std::optional<std::string> of(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const TextLanguageDetection::Detection detection =
        TextLanguageDetection::detect(text, TextLanguageDetection::Effort::usual);
    if (!detection.reliable || !TextLanguageDetection::isLanguage(detection.summary)) return std::nullopt;
    return detection.summary;
}

}  // namespace auren::DominantLanguage
