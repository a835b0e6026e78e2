/*
 * Turns the caller's contextual strings into entries a decoder can be taught. Each string is
 * trimmed and split, its parts are looked up one at a time through the caller's function, and the
 * pieces are joined into one entry. A string that fails a check is skipped without an error, and
 * the rest keep their input order.
 */
#include "AurenSpeech/Pocketsphinx/ContextualWords.hpp"

#include <set>

#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeech/Pocketsphinx/PocketsphinxDecoder.hpp"

namespace auren::ContextualWords {

namespace {

// The words of a text, split at white space and line breaks.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!current.empty()) words.push_back(std::move(current));
            // A moved-from string has no specified content, so it is emptied before the next word
            // grows in it.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

}  // namespace

std::vector<ContextualWord> plan(const std::vector<std::string>& contextualStrings,
                                 const std::function<std::optional<std::string>(const std::string&)>& pronunciation) {
    std::vector<ContextualWord> planned;
    std::set<std::string> seen;
    for (const auto& contextual : contextualStrings) {
        const std::vector<std::string> words = wordsOf(Unicode::trimmedWhitespace(contextual));
        if (words.empty()) continue;
        ContextualWord word;
        bool spelled = true;
        for (const auto& part : words) {
            const auto phones =
                PocketsphinxDecoder::isWord(part) ? pronunciation(Unicode::lowercased(part)) : std::nullopt;
            if (!phones) {
                spelled = false;
                break;
            }
            if (!word.word.empty()) {
                word.word += '_';
                word.text += ' ';
                word.phones += ' ';
            }
            word.word += part;
            word.text += part;
            word.phones += *phones;
        }
        if (!spelled) continue;
        // Looked up as written, while the parts were looked up in lower case: with a
        // case-sensitive dictionary holding only "anna", "Anna" is still planned.
        if (pronunciation(word.word)) continue;
        // Compares joined forms, so "New York" typed with one space or two is planned once, as
        // "New_York".
        if (!seen.insert(word.word).second) continue;
        planned.push_back(std::move(word));
    }
    return planned;
}

}  // namespace auren::ContextualWords
