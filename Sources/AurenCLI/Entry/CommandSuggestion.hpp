#pragma once

#include <optional>
#include <string>
#include <vector>

namespace auren {

// What the tool suggests for a command name it does not know: the closest of
// `names` when one is close enough to be a typing slip, none otherwise.
// Closeness counts single-letter insertions, deletions, substitutions and
// swaps of neighbours (ASCII case ignored); a slip is at most one edit in a
// word of up to four letters and at most two in a longer one. Of equally
// close names the first wins.
std::optional<std::string> closestCommand(const std::string& typed, const std::vector<std::string>& names);

// The edits (as closestCommand counts them) between two words.
std::size_t commandDistance(const std::string& a, const std::string& b);

}  // namespace auren
