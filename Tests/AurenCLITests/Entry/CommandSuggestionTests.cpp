/*
 * Checks how a mistyped command word is matched to a known name: by counting edits, ignoring case,
 * and giving no suggestion when even the nearest name is too far off.
 */
#include "AurenCLI/Entry/CommandSuggestion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace CommandSuggestionTests {

TEST(CommandSuggestion, SlipsFindTheirCommandAndOtherWordsNone) {
    const std::vector<std::string> names{"transcribe", "record", "start", "stop", "status", "pause", "resume", "marker"};
    // "stats" is one insertion from "status" but two edits from "start", so the nearer name has to
    // win.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"trancsribe", "transcribe"},  // two letters swapped
        {"transcrib", "transcribe"},   // one missing
        {"TRANSCRIBE", "transcribe"},  // case
        {"recrod", "record"},
        {"strat", "start"},
        {"stp", "stop"},
        {"pasue", "pause"},
        {"resmue", "resume"},
        {"stats", "status"},
        {"sotp", "stop"},
        {"xyz", std::nullopt},         // too far from every name
        {"st", std::nullopt},          // two edits in a short word
        {"transcription", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(closestCommand(typed, names), expected) << typed;
}

TEST(CommandSuggestion, EquallyCloseNamesLetTheFirstWin) {
    // "stat" is one insertion from either name, so only the list order decides.
    EXPECT_EQ(closestCommand("stat", {"start", "state"}), "start");
    // Swapping two neighbours counts as one edit; plain Levenshtein distance would give 2.
    EXPECT_EQ(commandDistance("ab", "ba"), 1u);
    EXPECT_EQ(commandDistance("abc", ""), 3u);
}

}  // namespace CommandSuggestionTests
}  // namespace auren
