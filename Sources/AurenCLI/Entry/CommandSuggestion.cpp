/*
 * Finds the known name nearest to a mistyped one by filling an edit-distance table for each
 * candidate and keeping the smallest result within a limit.
 */
#include "AurenCLI/Entry/CommandSuggestion.hpp"

#include <algorithm>
#include <cctype>

namespace auren {

namespace {

std::string lowered(const std::string& text) {
    std::string result = text;
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

std::size_t commandDistance(const std::string& first, const std::string& second) {
    const std::string a = lowered(first);
    const std::string b = lowered(second);
    // Optimal string alignment: Levenshtein with swaps of neighbours.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // d[i][j] is the distance between the first i letters of a and the first j of b; against an
    // empty word it is the length.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The last two letters are swapped, so "recrod" is one edit from "record" instead of
            // two substitutions.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::optional<std::string> closestCommand(const std::string& typed, const std::vector<std::string>& names) {
    const std::size_t allowed = typed.size() <= 4 ? 1 : 2;
    std::optional<std::string> best;
    // Starting one above the limit makes the strict comparison below both enforce the limit and
    // keep the first of equal names.
    std::size_t bestDistance = allowed + 1;
    for (const auto& name : names) {
        const std::size_t distance = commandDistance(typed, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace auren
