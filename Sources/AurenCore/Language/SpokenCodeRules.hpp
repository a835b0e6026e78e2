#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AurenCore/Language/SpokenCodeSpan.hpp"
#include "AurenCore/Language/SpokenCodeVocabulary.hpp"
#include "AurenCore/Text/TextOffsets.hpp"

// Spoken code formatted by the rules alone: which stretches of dictated text
// are code tokens ("dot slash scripts slash run dot S. H." -> "./scripts/
// run.sh"), the test that a proposed token is code and is what its words say,
// the rule token of one stretch, and writing spans into a text.
namespace auren::SpokenCode {

// `digitWords` without "one", "un" and "une": the rules never write those as
// a digit.
const std::unordered_map<std::string, std::string>& fallbackDigits();

// Whether `token` is code (isCode) and the words in `range` of `text` say it
// with at least one strong symbol word.
bool accepts(std::string_view token, std::string_view text, UTF8Range range, Language language);

// The rule spans of a text, in text order, not overlapping: at most one per
// segment of items, only where a leading word, the symbols' shape and the
// edges allow, and only when `accepts` holds.
std::vector<Span> fallback(std::string_view text, Language language);

// The rule token for exactly `range` of `text`, or nothing.
std::optional<std::string> repair(UTF8Range range, std::string_view text, Language language);

// The text with the spans replaced by their tokens (between backticks when
// `backticks` is set), in text order; a span overlapping one already written
// is skipped.
std::string render(std::string_view text, std::vector<Span> spans, bool backticks);

}  // namespace auren::SpokenCode
