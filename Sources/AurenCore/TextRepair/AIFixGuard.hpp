#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/TextRepair/AIFixGuardTokens.hpp"

// The reply guard of the misheard-word fixer: cleans a language model's
// reply and decides whether it may replace the dictated text.
namespace auren::AIFixGuard {

// ---- Text side -------------------------------------------------------------

// The spelling forms of the text's words, in order.
std::vector<std::string> words(std::string_view text);

// The reply trimmed, without an echoed "Text:" label (kept when the original
// itself starts with one that the reply repeats) and without one enclosing
// pair of straight, then of curly, double quotes the original does not have.
std::string sanitized(std::string_view reply, std::string_view original);

// The fixed text with the original's leading text, its first word in the
// original first word's case, and, unless `isFinal`, the original's ending.
std::string keepingEdges(std::string_view original, std::string_view fixed, bool isFinal);

// `target` with the first-letter case of `source`; a lower-case source never
// lowers "I", "I'…" or a word with a later capital.
std::string keepingCase(std::string_view source, std::string_view target);

// A gap ends a sentence when it holds a line break, ".", "!", "?" or "…".
bool endsSentence(std::string_view gap);

// A capitalised word inside a sentence, or any word with an inner capital. At
// a sentence start only a word of three or more letters that is no stop word,
// filler, class word, personal form or number. Never "I" or "I'…".
bool isName(std::string_view word, bool startsSentence, std::optional<std::string_view> language);

// Starts with a capital and is not "I" or "I'…".
bool isCapitalized(std::string_view word);

// The gap without commas and white space (line breaks stay).
std::string structural(std::string_view gap);

// The comparable punctuation of a token list: the first gap, the non-empty
// inner gaps and the last gap without its closing marks, each `structural`.
std::vector<std::string> marks(const std::vector<std::string>& gaps);

}  // namespace auren::AIFixGuard
