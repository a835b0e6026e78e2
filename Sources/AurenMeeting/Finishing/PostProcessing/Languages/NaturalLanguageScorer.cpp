/*
 * Turns a recognizer's hypotheses into probabilities keyed by the caller's own language
 * identifiers. A list is first mapped to recognizer languages, then the recognizer is asked about
 * the distinct ones, and its answer is normalised and split back over the identifiers. The one-off
 * call maps the list each time, while the function value from scorer keeps the last mapping.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/CLD2LanguageRecognizer.hpp"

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

NaturalLanguageScorer::Mapping NaturalLanguageScorer::mappingOf(const std::vector<std::string>& languages) {
    Mapping mapping;
    mapping.languages = languages;
    std::map<std::string, double> sharing;
    for (const auto& identifier : languages) {
        mapping.mapped.push_back(recognizerLanguage(identifier));
        // A new map entry starts at 0, so the first identifier with a given recognizer language
        // adds it to the constraints and later ones only raise the count. For en-US, en-GB and fr
        // the constraints are en and fr.
        if (sharing[mapping.mapped.back()]++ == 0) mapping.constraints.push_back(mapping.mapped.back());
    }
    // Needs a second pass, since the counts are final only after the whole list was seen: en-US,
    // en-GB and fr give 2, 2 and 1.
    for (const auto& language : mapping.mapped) mapping.sharing.push_back(sharing[language]);
    return mapping;
}

LanguageProbabilities NaturalLanguageScorer::probabilities(std::string_view text,
                                                           const std::vector<std::string>& languages) const {
    if (languages.empty()) return {};
    return probabilitiesMapped(text, mappingOf(languages));
}

LanguageProbabilities NaturalLanguageScorer::probabilitiesMapped(std::string_view text, const Mapping& mapping) const {
    LanguageProbabilities result;
    const auto& languages = mapping.languages;
    if (languages.empty()) return result;

    // An empty recognizer function counts as one that found nothing, which leads to equal shares
    // below.
    const LanguageHypotheses hypotheses =
        recognizer_ ? recognizer_(text, mapping.constraints, mapping.constraints.size()) : LanguageHypotheses{};
    double total = 0;
    for (const auto& language : mapping.constraints) {
        const auto found = hypotheses.find(language);
        if (found != hypotheses.end()) total += found->second;
    }

    // Guards the division below: a total of zero, infinity or NaN would give meaningless shares.
    const bool usable = total > 0 && std::isfinite(total);
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (!usable) {
            result[languages[i]] = 1.0 / static_cast<double>(languages.size());
            continue;
        }
        const auto found = hypotheses.find(mapping.mapped[i]);
        const double probability = found == hypotheses.end() ? 0 : found->second;
        // With en at 0.6 and fr at 0.2 the total is 0.8, so en-US and en-GB get 0.6 / 0.8 / 2 =
        // 0.375 each and fr gets 0.25.
        result[languages[i]] = probability / total / mapping.sharing[i];
    }
    return result;
}

LanguageScorer NaturalLanguageScorer::scorer() const {
    return [self = *this, mapping = std::optional<Mapping>()](std::string_view text,
                                                              const std::vector<std::string>& languages) mutable {
        // The mapping lives inside the closure and is rebuilt when the list differs, order
        // included. This write on call is why one function value must not be used by two threads
        // at once.
        if (!mapping || mapping->languages != languages) mapping = mappingOf(languages);
        return self.probabilitiesMapped(text, *mapping);
    };
}

}  // namespace auren
