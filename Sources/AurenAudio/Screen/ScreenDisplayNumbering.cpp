/*
 * Assigns display numbers in three ordered steps: load the known numbers, sort the candidates by
 * position, then number the unknown ids in that order. Numbering before sorting would make new
 * numbers depend on the platform's listing order.
 */
#include "AurenAudio/Screen/ScreenDisplayNumbering.hpp"

#include <algorithm>
#include <cstdint>
#include <map>

#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

namespace auren::ScreenDisplayNumbering {

std::vector<ScreenDisplay> number(const std::vector<ScreenDisplayCandidate>& candidates,
                                  const std::vector<ScreenDisplay>& known) {
    std::map<std::uint32_t, std::int64_t> numbers;
    for (const auto& display : known) numbers[display.id] = display.number;
    std::int64_t next = 1;
    // Gaps are not filled: with 1 and 3 known, the next new display gets 4.
    for (const auto& [id, number] : numbers) next = std::max(next, number + 1);

    std::vector<ScreenDisplayCandidate> sorted = candidates;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.frame.minX() != b.frame.minX()) return a.frame.minX() < b.frame.minX();
        if (a.frame.minY() != b.frame.minY()) return a.frame.minY() < b.frame.minY();
        return a.id < b.id;
    });

    std::vector<ScreenDisplay> result;
    for (const auto& candidate : sorted) {
        // A known id, or an id listed twice, finds its entry here and does not use up a number.
        auto [found, added] = numbers.try_emplace(candidate.id, next);
        if (added) ++next;
        if (found->second <= ScreenContextStore::maximumDisplays) {
            result.push_back(ScreenDisplay{candidate.id, found->second, candidate.isMain});
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    return result;
}

}  // namespace auren::ScreenDisplayNumbering
