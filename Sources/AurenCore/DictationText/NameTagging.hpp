#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace auren {

// The platform's name tagger of one language: whether the word at a
// position of a text is a person's, place's or organisation's name. Used by
// one thread at a time (NameTagger holds it under its lock).
class NameTagging {
public:
    virtual ~NameTagging() = default;

    // `utf16Offset` is a position in `text` in UTF-16 code units; the word
    // there (by word boundaries) is judged. A position on white space or
    // punctuation, or past the end, is no name.
    virtual bool isName(const std::string& text, std::size_t utf16Offset) = 0;

    // Makes the tagger of a language code ("en", "fr"); none when the
    // platform has none for it.
    using Maker = std::function<std::unique_ptr<NameTagging>(const std::string& languageCode)>;
};

}  // namespace auren
