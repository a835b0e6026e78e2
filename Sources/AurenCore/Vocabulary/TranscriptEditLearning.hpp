#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Vocabulary/Correction.hpp"

// What one edit of a recognised transcript teaches: corrections for the
// corrections list, a term for the word list, the term's heard-as spelling,
// and whether the edit changed nothing but punctuation or case. Pure
// functions of their arguments and of the predicates the caller passes.
//
// The words of a text are its pieces between runs of white space, punctuation
// included. The edit key of a text is its words lower-cased, each with only
// its letters and numbers kept, empty ones dropped, joined with one space.
namespace auren::TranscriptEditLearning {

// Given a lower-cased word: whether it is an ordinary dictionary word.
using WordTest = std::function<bool(const std::string&)>;

// The corrections to propose for an edit of `heard` into `meant`, learned
// with their context: the texts just before and after the edit as the
// transcript now shows them, and as they were recognised (used in place of
// the shown ones when present). An edit that only changes punctuation or case
// teaches something only when it capitalises names the dictionary does not
// know.
std::vector<Correction> corrections(std::string_view heard, std::string_view meant,
                                    const std::optional<std::string>& before,
                                    const std::optional<std::string>& after,
                                    const std::optional<std::string>& heardBefore,
                                    const std::optional<std::string>& heardAfter, const WordTest& isDictionaryWord);

// The term worth adding to the word list: the meant words (at most 4, at most
// 100 characters, with a letter) when one of them is unknown to the
// dictionary, has an inner capital, or is a capitalised content word that
// was heard in lower case. `isContentWord` defaults to the content-word test
// for no particular language.
std::optional<std::string> term(std::string_view heard, std::string_view meant, const WordTest& isDictionaryWord,
                                const std::function<bool(const std::string&)>& isContentWord = {});

// The heard words (at most 6) as the term's heard-as spelling, when the word
// list accepts them for it.
std::optional<std::string> heardAs(std::string_view heard, std::string_view term);

bool changesOnlyPunctuationOrCase(std::string_view heard, std::string_view meant);

std::string key(std::string_view text);

}  // namespace auren::TranscriptEditLearning
