#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// A contextual string as the recognizer learns it: one dictionary word
// (phrases joined by "_"), its pronunciation, and the text it stands for.
struct ContextualWord {
    std::string word;
    std::string phones;
    std::string text;

    bool operator==(const ContextualWord&) const = default;
};

namespace ContextualWords {

// The recognizer words for a list of contextual strings, spelled through a
// pronunciation dictionary (`pronunciation` of a lower-cased word). A string
// becomes a word only when the dictionary spells every one of its words and
// each can be a dictionary word of its own (PocketsphinxDecoder::isWord: no
// alternative pronunciation mark, silence or filler); the word keeps the
// caller's spelling, a phrase's words joined by "_", and its pronunciation is
// theirs in order. So every planned word is one the decoder takes. A word
// the dictionary already holds exactly as written, blank strings and repeats
// give nothing.
std::vector<ContextualWord> plan(const std::vector<std::string>& contextualStrings,
                                 const std::function<std::optional<std::string>(const std::string&)>& pronunciation);

}  // namespace ContextualWords

}  // namespace auren
