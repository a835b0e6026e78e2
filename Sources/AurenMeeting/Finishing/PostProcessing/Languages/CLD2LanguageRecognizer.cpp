/*
 * Turns one CLD2 detection into scores keyed by the caller's own constraint strings. Constraints
 * are first resolved to language codes, then the detected shares are matched against those codes,
 * so a detected language outside the constraints leaves no entry.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/CLD2LanguageRecognizer.hpp"

#include <utility>

#include "AurenCore/TextLanguage/TextLanguageDetection.hpp"

namespace auren::CLD2LanguageRecognizer {

LanguageHypotheses hypotheses(std::string_view text, const std::vector<std::string>& constraints,
                              std::size_t maximum) {
    // Each CLD2 language stands for the first constraint that names it.
    std::vector<std::pair<std::string, const std::string*>> wanted;
    for (const auto& constraint : constraints) {
        const auto language = TextLanguageDetection::codeNamed(constraint);
        // A constraint without a known code is dropped and can never become a hypothesis.
        if (!language) continue;
        bool known = false;
        for (const auto& entry : wanted) known = known || entry.first == *language;
        // The pointer refers into `constraints`, which outlives this call, so no name is copied
        // until a result needs it.
        if (!known) wanted.emplace_back(*language, &constraint);
    }
    LanguageHypotheses result;
    if (wanted.empty() || maximum == 0 || text.empty()) return result;

    const TextLanguageDetection::Detection detection =
        TextLanguageDetection::detect(text, TextLanguageDetection::Effort::bestEffort);
    for (const TextLanguageDetection::Share& found : detection.top) {
        if (result.size() >= maximum) break;
        if (found.percent <= 0) continue;
        for (const auto& [language, name] : wanted) {
            if (language != found.code || result.contains(*name)) continue;
            // A share of 87 percent is stored as 0.87; the scores need not add up to 1.
            result[*name] = found.percent / 100.0;
        }
    }
    return result;
}

}  // namespace auren::CLD2LanguageRecognizer
