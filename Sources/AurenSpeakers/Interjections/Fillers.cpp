/*
 * Builds the filler vocabulary for a transcript's languages and tests whether a turn's tokens
 * consist of nothing else. Language identifiers are reduced to codes, which pick the word lists to
 * add to the common one. Filler words are stored folded and tokens are folded before lookup, so
 * drawn-out spellings match; alone words are stored and compared exactly as listed.
 */
#include "AurenSpeakers/Interjections/Fillers.hpp"

#include <set>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::ShortInterjections {

std::vector<std::string> Fillers::languagesOf(const Transcript& transcript) {
    if (transcript.languages) return *transcript.languages;
    return {transcript.locale};
}

std::string Fillers::languageCode(std::string_view identifier) {
    const std::string lower = Unicode::lowercased(identifier);
    // Leading separators are skipped first, so "_en" still gives "en", while "--" leaves nothing
    // and gives "".
    std::size_t start = 0;
    while (start < lower.size() && (lower[start] == '-' || lower[start] == '_')) ++start;
    std::size_t end = start;
    while (end < lower.size() && lower[end] != '-' && lower[end] != '_') ++end;
    return lower.substr(start, end - start);
}

std::string Fillers::folded(std::string_view word) {
    std::string result;
    std::string_view previous;
    bool first = true;
    Graphemes::forEach(word, [&](std::size_t start, std::size_t end) {
        const std::string_view character = word.substr(start, end - start);
        const bool repeats = !first && (character == previous || Unicode::canonicallyEqual(character, previous));
        if (!repeats) result.append(character);
        // Updated on repeats too, though only neighbours are compared: "hmmm" gives "hm", but the
        // two h's of "uh-huh" both stay.
        previous = character;
        first = false;
        return true;
    });
    return result;
}

Fillers::Fillers(const std::vector<std::string>& languages) {
    // A set, so "en-US" and "en" load the English lists once. The common words go in even when no
    // code is known.
    std::set<std::string> codes;
    for (const std::string& language : languages) {
        std::string code = languageCode(language);
        if (!code.empty()) codes.insert(std::move(code));
    }
    for (const std::string& word : commonFillerWords) fillerWords_.insert(folded(word));
    for (const std::string& code : codes) {
        if (const auto found = byLanguage.find(code); found != byLanguage.end()) {
            for (const std::string& word : found->second) fillerWords_.insert(folded(word));
        }
        if (const auto found = aloneByLanguage.find(code); found != aloneByLanguage.end()) {
            aloneWords_.insert(found->second.begin(), found->second.end());
        }
    }
}

bool Fillers::isFillerOnly(const std::vector<std::string>& tokens) const {
    if (tokens.empty()) return false;
    // Tested unfolded and before the filler words: "a" passes by itself, but "a um" fails because
    // "a" is no filler word.
    if (tokens.size() == 1 && aloneWords_.count(tokens.front()) > 0) return true;
    if (fillerWords_.empty()) return false;
    for (const std::string& token : tokens) {
        if (fillerWords_.count(folded(token)) == 0) return false;
    }
    return true;
}

}  // namespace auren::ShortInterjections
