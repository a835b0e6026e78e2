// The fewest word edits (substitutions, insertions, deletions) that turn the
// words said into the words heard: the count a word error rate divides by the
// words said. Shared by the real-model tests and benches.

#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace auren::testsupport {

inline std::size_t wordEdits(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
    std::vector<std::size_t> row(heard.size() + 1);
    for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= said.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (said[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[heard.size()];
}

// The word error rate of `heard` against `said`, in percent (0 when nothing
// was said and nothing heard; against no words said, every word heard counts).
inline double wordErrorPercent(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
    return 100.0 * static_cast<double>(wordEdits(said, heard)) /
           static_cast<double>(std::max<std::size_t>(1, said.size()));
}

}  // namespace auren::testsupport
