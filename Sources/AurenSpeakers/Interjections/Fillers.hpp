#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AurenCore/Transcript/Transcript.hpp"

namespace auren::ShortInterjections {

// Fillers and backchannels of every language, lower case.
inline const std::vector<std::string> commonFillerWords{"mm", "hmm", "mhm", "mm-hmm", "ok", "okay"};
// Those of one language, by language code.
inline const std::map<std::string, std::vector<std::string>> byLanguage{
    {"en", {"um", "umm", "uh", "uh-huh", "yeah", "yes", "right"}},
    {"fr", {"euh", "ouais", "oui", "d'accord"}},
};
// Words that are fillers only as the single token of a turn.
inline const std::map<std::string, std::vector<std::string>> aloneByLanguage{
    {"en", {"a", "an"}},
};

// The filler vocabulary of one transcript's languages
// (ShortInterjections::Fillers).
class Fillers {
public:
    // The words of the common list and of each language's lists. A language
    // identifier gives its code lower-cased and cut before its first hyphen
    // or underscore ("en-US", "EN" and "en_GB" give "en").
    explicit Fillers(const std::vector<std::string>& languages);

    // The transcript's `languages`, or its locale alone when it has none.
    static std::vector<std::string> languagesOf(const Transcript& transcript);

    // The language code of an identifier: lower-cased, its first piece
    // between hyphens and underscores; "" when there is none.
    static std::string languageCode(std::string_view identifier);

    // The word with each run of equal characters made one: "ummm" and "umm"
    // fold to "um", "mm-hmm" to "m-hm".
    static std::string folded(std::string_view word);

    // A single token that is an alone word, or tokens that each fold to a
    // filler word; false without tokens.
    bool isFillerOnly(const std::vector<std::string>& tokens) const;

    const std::unordered_set<std::string>& fillerWords() const { return fillerWords_; }
    const std::unordered_set<std::string>& aloneWords() const { return aloneWords_; }

private:
    std::unordered_set<std::string> fillerWords_;  // folded
    std::unordered_set<std::string> aloneWords_;   // as listed
};

}  // namespace auren::ShortInterjections
