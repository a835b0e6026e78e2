#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Language/WordFeatures.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenCore/Vocabulary/Lexicon.hpp"

// Which taught corrections bear on a text: a correction's heard phrase must
// be said in the text word by word, exactly or through a close variant of
// each content word that the recognizer could have written instead, with the
// same marks between the words.
namespace auren::AIFixReference {

// A half-open range of word indices.
struct WordSpan {
    std::size_t lower = 0;
    std::size_t upper = 0;
    bool operator==(const WordSpan&) const = default;
};

// A text as words (spelling forms) and the normalised marks of the gap in
// front of each word, and of the gap after the last one.
struct Spoken {
    std::vector<std::string> words;
    std::vector<std::string> breaks;  // one per word
    std::string trailing;

    explicit Spoken(std::string_view text);

    // The normalised marks of a gap (line breaks, quotes, dashes, sentence
    // marks, symbols); spaces, commas and other characters leave none.
    static std::string breakMarks(std::string_view gap, bool beforeWord);
    // The mark of the character at `at` of a gap (its characters).
    static std::optional<std::string> breakMark(const std::vector<std::string>& gap, std::size_t at, bool beforeWord);

    bool operator==(const Spoken&) const = default;
};

// Finds heard phrases in one text; memoises its answers, so one finder
// serves one text and one caller at a time.
class Finder {
public:
    Finder(std::string_view text, std::optional<std::string> language, Lexicon lexicon);

    // The word ranges where `heard` is said, ascending by start.
    std::vector<WordSpan> matches(std::string_view heard);

    // The indices where `word` or a variant of it stands; without
    // `capitalizedVariants` a variant written with a capital is left out.
    const std::set<std::size_t>& positions(const std::string& word, bool capitalizedVariants);

    // A single token of letters (apostrophes and hyphen-joined pieces of two
    // or more letters allowed): "don't", "well-known", "-x".
    static bool isNameLike(std::string_view text);

    const Spoken& spoken() const { return text_; }

private:
    Spoken text_;
    std::optional<std::string> language_;
    Lexicon lexicon_;
    std::vector<bool> symbolic_;
    std::vector<bool> capitalized_;
    std::map<std::string, std::vector<std::size_t>> positions_;
    std::map<std::string, SpokenWords::Features> features_;
    std::map<std::string, std::set<std::size_t>> said_;
    std::map<std::string, std::set<std::size_t>> saidPlain_;
};

// (characters of heard + characters of meant + 2) / 3 + 3.
std::int64_t estimatedTokens(const Correction& correction);

// The corrections said in `text`, newest (last) first, that fit in `budget`
// estimated tokens; one that does not fit is skipped and the walk goes on.
// Without a lexicon a blocking one is made whose taught words are the meant
// texts. A stopped `token` ends the walk with what is chosen.
std::vector<Correction> select(const std::vector<Correction>& corrections, std::string_view text,
                               std::int64_t budget, const std::optional<std::string>& language,
                               std::optional<Lexicon> lexicon, std::stop_token token = {});

std::vector<WordSpan> matches(std::string_view heard, std::string_view text, const std::optional<std::string>& language,
                              std::optional<Lexicon> lexicon);

}  // namespace auren::AIFixReference
