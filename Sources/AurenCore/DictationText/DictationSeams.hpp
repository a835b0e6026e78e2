#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

class CorrectionList;
class SeamSpelling;

// Joins the chunks of one dictation into one text. The recognizer opens
// nearly every chunk with a capital; at each seam the capital of the next
// chunk is lowered when the chunk only continues the sentence, and kept for
// a name, an acronym, the English "I", a vocabulary term or a real sentence
// start. The rules serve English and French; other languages are only joined,
// one space apart.
//
// A character is a user-perceived character (grapheme cluster), judged by
// Unicode properties. Shared between threads: apart from the cache of final
// seam decisions (behind a lock) nothing changes after construction.
class DictationSeams {
public:
    // One chunk: its text and whether the recognizer finalized it.
    struct Piece {
        std::string text;
        bool isFinal = false;

        bool operator==(const Piece&) const = default;
    };

    // Whether the word at [utf16Start, utf16Start + utf16Length) of `text`
    // is a person's, place's or organisation's name. Callable from any
    // thread.
    using NameTest = std::function<bool(const std::string& text, std::size_t utf16Start, std::size_t utf16Length)>;

    DictationSeams(std::string language, const std::vector<std::string>& terms, std::shared_ptr<SeamSpelling> spelling,
                   NameTest isName);
    // With the shared spelling of `language` and the shared name tagger of
    // its language code.
    DictationSeams(std::string language, const std::vector<std::string>& terms);

    DictationSeams(const DictationSeams&) = delete;
    DictationSeams& operator=(const DictationSeams&) = delete;

    // The vocabulary terms of a joiner: the word-list terms, the meant text
    // of every correction, then the people's names, each in its own order.
    static std::vector<std::string> terms(const std::vector<std::string>& wordList, const CorrectionList& corrections,
                                          const std::vector<std::string>& names);

    const std::string& language() const noexcept { return language_; }
    bool english() const noexcept { return english_; }
    bool applies() const noexcept { return applies_; }
    const std::set<std::string>& capitalized() const noexcept { return capitalized_; }

    // The pieces trimmed and joined with single spaces, each seam decided.
    std::string join(const std::vector<Piece>& pieces) const;
    // Every text a final piece.
    std::string join(const std::vector<std::string>& texts) const;

    // Asks the spell checker ahead about the first word of every text but
    // the first that a join may need, then waits for the answers within
    // `within` (or until `token` stops). Never fails.
    void prepare(const std::vector<std::string>& texts, std::chrono::nanoseconds within,
                 std::stop_token token = {}) const;

    // A word without its leading openers and its trailing closers and
    // punctuation; may be empty.
    static std::string core(std::string_view word);
    // Whether a line break stands in the white space at the end of `after`
    // or at the start of `before`.
    static bool breaksLine(std::string_view after, std::string_view before);
    // Whether a (trimmed) text ends a sentence, closing quotes and brackets
    // and white space skipped.
    static bool endsSentence(std::string_view text);

    // `text` (trimmed, not empty) after the previous piece's trimmed text:
    // unchanged, or with its first character lowered.
    std::string seamed(const std::string& text, bool isFinal, const std::string& previous) const;
    // Whether a core with an upper-case first character keeps its capital
    // by its form or the vocabulary.
    bool keepsCapital(std::string_view core) const;

    // The character sets of the rules, each member one character.
    static const std::set<std::string>& openers();
    static const std::set<std::string>& closers();
    static const std::set<std::string>& trailingPunctuation();
    static const std::set<std::string>& sentenceEnds();
    static const std::set<std::string>& apostrophes();
    static const std::set<std::string>& languages();

private:
    bool lowers(const std::string& text, const std::string& core, const std::string& previous) const;

    const std::string language_;
    const std::string code_;
    const bool english_;
    const bool applies_;
    const std::set<std::string> capitalized_;
    const std::shared_ptr<SeamSpelling> spelling_;
    const NameTest isName_;
    mutable Mutex mutex_;
    mutable std::map<std::string, bool> decisions_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
