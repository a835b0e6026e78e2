#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "Support/SpokenScript.hpp"

// What a text a model wrote about a scripted meeting names of the script's
// table of facts (its topic, subjects and action items), word by word.

namespace auren::testsupport::ScriptFacts {

// ASCII letters lower-cased, other bytes as they are.
inline std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Whether some word of `text` begins with `stem` ("invit" finds "inviting").
inline bool hasWord(const std::string& text, const std::string& stem) {
    const std::string lower = lowered(text);
    for (std::size_t at = lower.find(stem); at != std::string::npos; at = lower.find(stem, at + 1)) {
        const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(lower[at - 1])) ||
                                         static_cast<unsigned char>(lower[at - 1]) >= 0x80);
        if (starts) return true;
    }
    return false;
}

// The script's action items that one of `actions` names with all its words
// (each a word's beginning, the task rather than the person).
inline std::size_t recognisedActions(const MeetingScript& script, const std::vector<std::string>& actions) {
    std::size_t found = 0;
    for (const auto& words : script.actions) {
        const bool named = std::any_of(actions.begin(), actions.end(), [&](const std::string& action) {
            return std::all_of(words.begin(), words.end(), [&](const std::string& word) { return hasWord(action, word); });
        });
        found += named ? 1 : 0;
    }
    return found;
}

// The script's subjects of which `text` names at least one word.
inline std::size_t namedSubjects(const MeetingScript& script, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(script.subjects.begin(), script.subjects.end(), [&](const auto& stems) {
        return std::any_of(stems.begin(), stems.end(), [&](const std::string& stem) { return hasWord(text, stem); });
    }));
}

// Whether `title` names a word of the script's topic.
inline bool namesTopic(const MeetingScript& script, const std::string& title) {
    return std::any_of(script.topic.begin(), script.topic.end(),
                       [&](const std::string& word) { return hasWord(title, word); });
}

}  // namespace auren::testsupport::ScriptFacts
