#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/ModelRace.hpp"
#include "AurenCore/Text/TextOffsets.hpp"

// Settles one place where a word-list term may have been heard as a common
// word: shows a language model the passage with the place marked and asks
// whether the speaker said the heard words or the term.
namespace auren::HeardAsJudge {

struct Question {
    std::optional<std::string> title;       // the meeting's title, when there is one
    std::string before;                     // the text before the place
    std::string heard;                      // the words as recognised there
    std::string after;                      // the text after the place
    std::string term;                       // the word-list term they may stand for
    std::vector<std::string> screenEvidence;  // texts read from the shared screen nearby
    bool operator==(const Question&) const = default;
};

enum class Answer { term, keep, timedOut, failed };

inline constexpr std::size_t contextBefore = 300;      // characters
inline constexpr std::size_t contextAfter = 200;       // characters
inline constexpr std::size_t shortSegmentWords = 8;    // fewer words borrow from the neighbours
inline constexpr std::size_t neighbourCharacters = 120;

// The instructions sent with every question.
extern const std::string instructions;

// Asks the model within `timeout` (the whole call). A reply that names the
// term gives `term`, any other reply `keep`; a late model `timedOut`; a model
// that throws, or a stopped caller, `failed`. Never throws.
Answer ask(const Question& question, const ModelFunction& model, std::chrono::nanoseconds timeout,
           std::stop_token caller = {});

// The text before and after a place (UTF-16 units of `in`, clamped to it),
// trimmed and cut at word boundaries to 300 and 200 characters; a text of
// fewer than 8 words borrows up to 120 characters of its neighbours.
struct Context {
    std::string before;
    std::string after;
    bool operator==(const Context&) const = default;
};
Context context(UTF16Range of, std::string_view in, const std::optional<std::string>& previous,
                const std::optional<std::string>& next);

// The prompt of a question.
std::string prompt(const Question& question);

// Whether a reply names the term: equal after collapsing white space and
// lower-casing, also once wrapped in quotes, brackets, emphasis marks or
// closing punctuation.
bool choosesTerm(std::string_view reply, std::string_view term);

// The last (first) `n` characters of a text, without the word the cut
// falls in, when the piece holds white space.
std::string suffix(std::string_view text, std::size_t n);
std::string prefix(std::string_view text, std::size_t n);

}  // namespace auren::HeardAsJudge
