#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/TextRepair/AIFixGuardTokens.hpp"
#include "AurenCore/TextRepair/AIFixReference.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"
#include "AurenCore/Vocabulary/Lexicon.hpp"

namespace auren::AIFixGuard {

// One maximal stretch where two word lists differ; either side may be empty.
struct Hunk {
    AIFixReference::WordSpan old;
    AIFixReference::WordSpan changed;
    bool operator==(const Hunk&) const = default;
};

// The most places of taught corrections combined: 6 give at most 64
// baselines; more give the original alone.
inline constexpr std::size_t maximumTaughtPlaces = 6;

// Entry (i, j): the least cost of turning the first i old words into the
// first j new words, where removing, inserting or substituting a word,
// merging two old words into one new word and splitting one old word into
// two new words each cost 1.
std::vector<std::vector<std::size_t>> editTable(const std::vector<std::string>& old,
                                                const std::vector<std::string>& changed);

// The hunks between two word lists, ascending, from a word-level edit
// distance that also merges two words into one and splits one into two
// (each one step). Only exactly matched words separate hunks.
std::vector<Hunk> hunks(const std::vector<std::string>& old, const std::vector<std::string>& changed);

// The original tokens, then every combination without overlaps of the places
// where a taught correction's heard phrase is said and the reply differs,
// each applied with its words frozen as taught. The search stops early when
// `token` is stopped.
std::vector<Tokens> baselines(const Tokens& tokens, std::string_view text, const Tokens& reply,
                              const std::vector<Correction>& taught, const std::optional<std::string>& language,
                              const Lexicon& lexicon, std::stop_token token = {});

// The gap without the trailing (leading) characters whose break marks make up
// `suffix` (`prefix`); unchanged when they do not.
std::string droppingSuffix(std::string_view suffix, std::string_view gap);
std::string droppingPrefix(std::string_view prefix, std::string_view gap, bool beforeWord);

}  // namespace auren::AIFixGuard
