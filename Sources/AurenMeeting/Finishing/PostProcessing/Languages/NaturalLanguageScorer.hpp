#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageRecognizer.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageScorer.hpp"

namespace auren {

// The language probabilities the language merge asks of a window's text,
// from a language recognizer restricted to the meeting's languages and keyed
// by the meeting's own identifiers. Not for two threads at once; the merge
// calls it one call after another, and every merge, and every run of windows
// a side-by-side merge scores, gets a scorer of its own.
class NaturalLanguageScorer {
public:
    // Over CLD2.
    NaturalLanguageScorer();
    explicit NaturalLanguageScorer(LanguageRecognizer recognizer);

    // One entry per distinct identifier of `languages`, never failing. An
    // identifier's recognizer language is its language code, except that
    // "zh" is "zh-Hant" when the identifier's likely script is traditional
    // (zh-TW, zh-HK, zh-Hant) and "zh-Hans" otherwise. The recognizer's
    // hypotheses over those languages are normalised to sum to 1, and
    // identifiers sharing a recognizer language split its share equally.
    // When the hypotheses sum to nothing every identifier gets an equal
    // share. No identifiers: an empty map, the recognizer not called.
    LanguageProbabilities probabilities(std::string_view text, const std::vector<std::string>& languages) const;

    // `probabilities` as a function value that holds its own copy of this
    // scorer: what the merge receives. It maps a language list once for as
    // long as it is asked with the same list.
    LanguageScorer scorer() const;

    // The recognizer language of one identifier ("fr-CA" gives "fr", "zh-TW"
    // gives "zh-Hant", "zh-CN" and "zh" give "zh-Hans").
    static std::string recognizerLanguage(std::string_view identifier);

private:
    // A language list as the recognizer sees it: each identifier's recognizer
    // language, the distinct ones in order, and how many identifiers share each.
    struct Mapping {
        std::vector<std::string> languages;
        std::vector<std::string> mapped;
        std::vector<std::string> constraints;
        std::vector<double> sharing;  // per identifier: identifiers of the list with its recognizer language
    };
    static Mapping mappingOf(const std::vector<std::string>& languages);
    LanguageProbabilities probabilitiesMapped(std::string_view text, const Mapping& mapping) const;

    LanguageRecognizer recognizer_;
};

}  // namespace auren
