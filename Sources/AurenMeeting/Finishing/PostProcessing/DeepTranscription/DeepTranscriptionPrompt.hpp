#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The prompt that every request of one deep transcription carries: the
// meeting's name, then the vocabulary terms the engine should know, fitted to
// a budget of the engine's own tokens.
namespace auren::DeepTranscriptionPrompt {

// The most tokens a prompt may take.
inline constexpr std::int64_t tokenBudget = 110;

// A built prompt. `terms` is a subsequence of the candidates it was built
// from, and `terms.size() + leftOut` is their number.
struct Prompt {
    std::string text;                // exactly as handed to the engine
    std::vector<std::string> terms;  // the candidates in `text`, in prompt order
    std::int64_t tokens = 0;         // the counter's count of `text`
    int leftOut = 0;                 // candidates that did not fit

    bool operator==(const Prompt&) const = default;
};

// The engine's token count of a text; may throw.
using TokenCount = std::function<std::int64_t(const std::string&)>;

// Each term in its cleaned form (white space collapsed), in order; terms
// that clean to nothing or are longer than 100 characters are left out.
// Repeats stay.
std::vector<std::string> clean(const std::vector<std::string>& terms);

// The candidate terms, best first: the session vocabulary's terms that the
// word list or the names also hold (in the vocabulary's order, spelled as the
// word list or the names spell them), then the rest of the word list, then the
// rest of the names. Terms that differ only in case count once, spelled as
// they come first.
std::vector<std::string> candidates(const std::vector<std::string>& vocabulary,
                                    const std::vector<std::string>& wordList, const std::vector<std::string>& names);

// "Name. Term, term." — the name gets a full stop unless it has one; an
// empty name and no terms give no part.
std::string text(const std::optional<std::string>& name, const std::vector<std::string>& terms);

// The prompt of the meeting's name and as many candidates, in order, as fit
// `budget` tokens. The name is dropped when it alone takes more than the
// budget; a candidate whose estimated cost does not fit is skipped and later,
// shorter ones may still fit; when the whole text still takes too many
// tokens, the last terms go until it fits. The counts are made one after
// another; an error of `tokenCount` leaves unchanged.
Prompt build(const std::optional<std::string>& meetingName, const std::vector<std::string>& candidates,
             std::int64_t budget, const TokenCount& tokenCount);

}  // namespace auren::DeepTranscriptionPrompt
