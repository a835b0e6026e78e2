#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/TextRepair/AIFixGuardTokens.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenCore/Vocabulary/Lexicon.hpp"

namespace auren::AIFixGuard {

// Why the guard refused a reply; the raw values are the case names.
enum class Rejection {
    empty,
    tooManyEdits,
    wordCountChanged,
    changedStructure,
    changedCorrection,
    implausibleSubstitution,
    changedMeaning,
};
std::string_view rawValue(Rejection rejection);
std::optional<Rejection> rejection(std::string_view rawValue);

struct Verdict {
    enum class Kind { reject, accept, unchanged };
    Kind kind = Kind::unchanged;
    std::optional<Rejection> rejection;  // with `reject` only

    static Verdict reject(Rejection why) { return Verdict{Kind::reject, why}; }
    static Verdict accept() { return Verdict{Kind::accept, std::nullopt}; }
    static Verdict unchanged() { return Verdict{Kind::unchanged, std::nullopt}; }
    bool operator==(const Verdict&) const = default;
};

// Judges a cleaned reply against the original: it must keep the protected
// phrases, the punctuation structure and the number of words, change few
// words, and replace each changed word only by one that plausibly sounds like
// it without changing its meaning, against the original or against one of
// the baselines with taught corrections applied. Without a lexicon a blocking
// one is made, taught the meant texts. A stopped `token` ends the search with
// the best rejection so far (or implausibleSubstitution).
Verdict check(std::string_view original, std::string_view fixed, const std::vector<Correction>& protecting,
              const std::vector<Correction>& taught, const std::optional<std::string>& language,
              std::optional<Lexicon> lexicon, std::stop_token token = {});

// The judgement of one word position of a baseline against the reply.
std::optional<Rejection> replaced(std::size_t index, const Tokens& baseline, const Tokens& reply,
                                  const std::optional<std::string>& language, const Lexicon& lexicon);

}  // namespace auren::AIFixGuard
