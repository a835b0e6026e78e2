/*
 * Turns a text recognizer's hypotheses into one probability per requested language identifier.
 * Identifiers are first mapped to recognizer languages, then the recognizer runs once, constrained
 * to these. Its scores are rescaled over them and split among identifiers that share one. Without
 * a recognizer or a usable score, the languages get equal shares.
 */
#include "AurenMeeting/PostProcessing/NaturalLanguageScorer.hpp"

#include <cmath>
#include <map>
#include <utility>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenMeeting/PostProcessing/CLD2LanguageRecognizer.hpp"

namespace auren {

NaturalLanguageScorer::NaturalLanguageScorer() : NaturalLanguageScorer(CLD2LanguageRecognizer::hypotheses) {}

NaturalLanguageScorer::NaturalLanguageScorer(LanguageRecognizer recognizer) : recognizer_(std::move(recognizer)) {}

std::string NaturalLanguageScorer::recognizerLanguage(std::string_view identifier) {
    std::string code = DictationLanguage::languageCode(identifier);
    if (code != "zh") return code;
    // The script of the identifier's likely-subtags expansion decides: zh-TW
    // gives zh-Hant-TW, zh and zh-CN give zh-Hans-CN.
    return DictationLanguage::sameLanguage(identifier, "zh-Hant") ? "zh-Hant" : "zh-Hans";
}

LanguageProbabilities NaturalLanguageScorer::probabilities(std::string_view text,
                                                           const std::vector<std::string>& languages) const {
    LanguageProbabilities result;
    if (languages.empty()) return result;

    std::vector<std::string> mapped;
    std::vector<std::string> constraints;
    std::map<std::string, double> sharing;  // identifiers of the list per recognizer language
    for (const auto& identifier : languages) {
        mapped.push_back(recognizerLanguage(identifier));
        // The post-increment tests the old count, so a recognizer language enters `constraints` at
        // its first use only, while `sharing` keeps counting: zh and zh-CN give one zh-Hans with a
        // count of 2.
        if (sharing[mapped.back()]++ == 0) constraints.push_back(mapped.back());
    }

    const LanguageHypotheses hypotheses = recognizer_ ? recognizer_(text, constraints, constraints.size())
                                                      : LanguageHypotheses{};
    double total = 0;
    for (const auto& language : constraints) {
        const auto found = hypotheses.find(language);
        if (found != hypotheses.end()) total += found->second;
    }

    // A total of zero, below zero, NaN or infinity cannot be divided by meaningfully, so three
    // languages would then get 1/3 each.
    const bool usable = total > 0 && std::isfinite(total);
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (!usable) {
            result[languages[i]] = 1.0 / static_cast<double>(languages.size());
            continue;
        }
        const auto found = hypotheses.find(mapped[i]);
        const double probability = found == hypotheses.end() ? 0 : found->second;
        // If zh-Hans scores 0.6 and one other language 0.2, the total is 0.8: zh and zh-CN get 0.6
        // / 0.8 / 2 = 0.375 each and the other 0.25, which sums to 1.
        result[languages[i]] = probability / total / sharing[mapped[i]];
    }
    return result;
}

LanguageScorer NaturalLanguageScorer::scorer() const {
    // The function holds its own copy of the scorer, so it may outlive this object.
    return [self = *this](std::string_view text, const std::vector<std::string>& languages) {
        return self.probabilities(text, languages);
    };
}

}  // namespace auren
