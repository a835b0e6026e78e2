/*
 * Flattens several ranked word lists into one short list without repeats. The two public builders
 * only choose the sources and their order, so when the sources hold more than fits, the later ones
 * lose their strings first.
 */
#include "AurenCore/Vocabulary/RecognizerVocabulary.hpp"

#include <unordered_set>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren::RecognizerVocabulary {

std::vector<std::string> merged(const std::vector<std::vector<std::string>>& lists, std::ptrdiff_t limit) {
    std::vector<std::string> result;
    if (limit <= 0) return result;
    std::unordered_set<std::string> taken;
    for (const auto& list : lists) {
        for (const auto& string : list) {
            // Checked before each string and counted on the result, so skipped strings use up none
            // of the limit. The cast is sound because limits of 0 or less have already returned.
            if (result.size() >= static_cast<std::size_t>(limit)) return result;
            auto collapsed = WordList::cleaned(string);
            if (!collapsed || Graphemes::count(*collapsed) > maximumLength) continue;
            // The key ignores case and the first spelling wins: "Auren" followed by "auren" keeps
            // only "Auren".
            if (!taken.insert(WordList::termKey(*collapsed)).second) continue;
            result.push_back(std::move(*collapsed));
        }
    }
    return result;
}

std::vector<std::string> dictation(const std::vector<std::string>& wordList, const CorrectionList& corrections,
                                   std::optional<std::string_view> language) {
    return merged({wordList, corrections.vocabulary(language)}, maximumStrings);
}

std::vector<std::string> meeting(const std::vector<std::string>& wordList, const std::vector<std::string>& names,
                                 const CorrectionList& corrections, const std::vector<std::string>& languages) {
    return merged({wordList, names, corrections.vocabularyForLanguages(languages)}, maximumStrings);
}

}  // namespace auren::RecognizerVocabulary
