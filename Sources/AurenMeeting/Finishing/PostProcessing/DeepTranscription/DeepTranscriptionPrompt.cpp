/*
 * Chooses which vocabulary terms go into the engine's prompt and fits them to a token budget.
 * candidates() ranks the cleaned terms, and build() walks that ranking, adding up estimated costs
 * and then measuring the finished text. The order of the candidates is therefore their priority:
 * what comes late is the first to be left out or removed again.
 */
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionPrompt.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren::DeepTranscriptionPrompt {

namespace {

// The longest term a prompt takes, in user-perceived characters.
constexpr std::size_t longestPromptTerm = 100;

}  // namespace

std::vector<std::string> clean(const std::vector<std::string>& terms) {
    std::vector<std::string> cleaned;
    for (const std::string& term : terms) {
        auto form = WordList::cleaned(term);
        if (form && Graphemes::count(*form) <= longestPromptTerm) cleaned.push_back(std::move(*form));
    }
    return cleaned;
}

std::vector<std::string> candidates(const std::vector<std::string>& vocabulary,
                                    const std::vector<std::string>& wordList, const std::vector<std::string>& names) {
    std::vector<std::string> pool = clean(wordList);
    for (std::string& name : clean(names)) pool.push_back(std::move(name));
    std::unordered_map<std::string, std::string> spellings;
    // emplace keeps the first entry for a key, and the word list was put in the pool before the
    // names, so its spelling wins.
    for (const std::string& term : pool) spellings.emplace(Unicode::lowercased(term), term);

    std::vector<std::string> result;
    std::unordered_set<std::string> taken;
    for (const std::string& term : vocabulary) {
        const auto form = WordList::cleaned(term);
        if (!form) continue;
        const auto spelling = spellings.find(Unicode::lowercased(*form));
        // Vocabulary terms only set the order here; one that neither list holds is skipped.
        // Vocabulary "delta", "foo" with word list "Delta" and names "DELTA", "Rho" gives "Delta",
        // "Rho".
        if (spelling == spellings.end() || !taken.insert(spelling->first).second) continue;
        result.push_back(spelling->second);
    }
    for (const std::string& term : pool) {
        if (taken.insert(Unicode::lowercased(term)).second) result.push_back(term);
    }
    return result;
}

std::string text(const std::optional<std::string>& name, const std::vector<std::string>& terms) {
    std::vector<std::string> parts;
    if (name && !name->empty()) parts.push_back(name->ends_with('.') ? *name : *name + ".");
    if (!terms.empty()) parts.push_back(joined(terms, ", ") + ".");
    return joined(parts, " ");
}

Prompt build(const std::optional<std::string>& meetingName, const std::vector<std::string>& candidates,
             std::int64_t budget, const TokenCount& tokenCount) {
    std::optional<std::string> name = meetingName ? WordList::cleaned(*meetingName) : std::nullopt;
    std::int64_t used = 0;
    if (name) {
        // Counted with its full stop, just as it will stand in the prompt. A name that takes
        // exactly the budget stays, but then leaves room only for terms that cost nothing.
        const std::int64_t nameTokens = tokenCount(text(name, {}));
        if (nameTokens > budget) {
            name.reset();
        } else {
            used = nameTokens;
        }
    }
    Prompt prompt;
    for (const std::string& term : candidates) {
        const std::int64_t cost = tokenCount(" " + term + ",");
        // With a budget of 10, a name of 4 tokens and terms costing 3, 5 and 2, the sum goes to 7,
        // the second term would make 12 and is left out, and the third brings it to 9.
        if (used + cost > budget) {
            ++prompt.leftOut;
        } else {
            prompt.terms.push_back(term);
            used += cost;
        }
    }
    prompt.text = text(name, prompt.terms);
    prompt.tokens = tokenCount(prompt.text);
    // Token counts of separate pieces need not add up to the count of the joined text, so the
    // whole text is measured again after each removed term. The loop also ends when no term is
    // left; what remains is at most the name, which was measured against the budget above.
    while (prompt.tokens > budget && !prompt.terms.empty()) {
        prompt.terms.pop_back();
        ++prompt.leftOut;
        prompt.text = text(name, prompt.terms);
        prompt.tokens = tokenCount(prompt.text);
    }
    return prompt;
}

}  // namespace auren::DeepTranscriptionPrompt
