#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Vocabulary/SpellChecking.hpp"

namespace auren {

// The system spell checker over hunspell's dictionaries. The available
// languages are the base names of the dictionary pairs (<name>.aff and
// <name>.dic) in the folder, sorted ("en_US", "fr", "fr_FR" ...); they are
// read once, on first need, and each dictionary is loaded once, when first
// asked. Language identifiers only pick among those names.
class SystemSpellChecker {
public:
    static constexpr const char* defaultFolder = "/usr/share/hunspell";

    explicit SystemSpellChecker(std::filesystem::path folder = defaultFolder);

    // The checker as the spelling slot takes it (SystemSpelling::install);
    // copies share this checker's state.
    SpellChecking checking() const;

    // The system checker over the default folder.
    static SpellChecking live();

    // The dictionaries of the folder.
    std::vector<std::string> availableLanguages() const;

    // For each candidate (the language, or "en" then "fr" with none): the
    // dictionary named like it with "_" for "-", else the one named by its
    // language code, else the first whose own language code matches. None
    // when no candidate found one.
    std::optional<std::vector<std::string>> dictionaries(const std::optional<std::string>& language) const;

    // Known when any dictionary of the language accepts the word; a
    // language without dictionaries rejects nothing.
    bool knows(const std::string& word, const std::optional<std::string>& language) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace auren
