#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "AurenCore/DictationText/NameTagging.hpp"
#include "AurenSpelling/SystemSpellChecker.hpp"

class Hunspell;

namespace auren {

// Names told apart by hunspell's dictionaries: the word at a position (by
// ICU's word boundaries) is a name when the first dictionary of the language
// code accepts it as written and refuses it lower-cased, a proper noun only
// ("Paris", "Ottawa"). A word also known lower-cased ("Bill", "So") is no
// name. Holds its own dictionary, apart from the spell checker's; used by one
// thread at a time (under NameTagger's lock).
class HunspellNameTagger final : public NameTagging {
public:
    // Loads the language code's first dictionary of `folder`; with none, no
    // word is a name.
    HunspellNameTagger(const std::filesystem::path& folder, const std::string& languageCode);
    ~HunspellNameTagger() override;

    HunspellNameTagger(const HunspellNameTagger&) = delete;
    HunspellNameTagger& operator=(const HunspellNameTagger&) = delete;

    bool isName(const std::string& text, std::size_t utf16Offset) override;

    // The maker that NameTagger::install takes: a tagger over `folder`'s
    // dictionaries for each language code.
    static NameTagging::Maker maker(std::filesystem::path folder = SystemSpellChecker::defaultFolder);

private:
    bool accepts(const std::string& word);

    std::unique_ptr<Hunspell> dictionary_;
    const std::string languageCode_;
};

}  // namespace auren
