/*
 * Gives each usable speaker turn one unit-length embedding, the mean of its cluster's windows
 * weighted by how long each overlaps the turn. Windows are filtered and sorted once per cluster,
 * so that each turn can find its first candidate by binary search. Turns that end up without a
 * usable mean are left out, so the result can be shorter than the input and is matched by turn id,
 * not by position.
 */
#include "AurenSpeakers/Voices/TurnEmbeddings.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenSpeakers/Voices/VectorMath.hpp"

namespace auren::TurnEmbeddings {

namespace {

// Holds pointers into the caller's map, which must stay alive and unchanged while this is in use.
struct TurnEmbeddingsClusterWindows {
    std::vector<const EmbeddingWindow*> sorted;
    // The length of the longest kept window, which limits how far back a search must begin.
    double longest = 0;
};

std::map<std::string, TurnEmbeddingsClusterWindows> turnEmbeddingsPrepare(
    const std::map<std::string, std::vector<EmbeddingWindow>>& windowsByCluster) {
    std::map<std::string, TurnEmbeddingsClusterWindows> prepared;
    for (const auto& [cluster, windows] : windowsByCluster) {
        TurnEmbeddingsClusterWindows entry;
        for (const auto& window : windows) {
            if (std::isfinite(window.start) && std::isfinite(window.end) && window.start < window.end) {
                entry.sorted.push_back(&window);
                entry.longest = std::max(entry.longest, window.end - window.start);
            }
        }
        std::stable_sort(entry.sorted.begin(), entry.sorted.end(),
                         [](const EmbeddingWindow* a, const EmbeddingWindow* b) {
                             if (a->start != b->start) return a->start < b->start;
                             return a->end < b->end;
                         });
        prepared.emplace(cluster, std::move(entry));
    }
    return prepared;
}

}  // namespace

std::optional<std::vector<float>> unitMean(const std::vector<std::pair<std::vector<float>, double>>& items) {
    const auto mean = VectorMath::weightedMean(items);
    if (!mean) return std::nullopt;
    // Vectors that cancel out leave a mean of length zero, which has no direction to normalize.
    const auto length = VectorMath::norm(*mean);
    if (!length || !(*length > 0)) return std::nullopt;
    return VectorMath::normalized(*mean);
}

std::vector<TurnEmbedding> compute(const std::vector<SpeakerTurn>& turns,
                                   const std::map<std::string, std::vector<EmbeddingWindow>>& windowsByCluster) {
    const auto prepared = turnEmbeddingsPrepare(windowsByCluster);
    std::vector<TurnEmbedding> result;
    for (const auto& turn : turns) {
        // The negated >= also skips a turn whose length is NaN.
        if (!turn.clusterID || turn.overlap || !(turn.end - turn.start >= minimumTurnSeconds)) continue;
        const auto found = prepared.find(*turn.clusterID);
        if (found == prepared.end() || found->second.sorted.empty()) continue;
        const auto& cluster = found->second;
        // No window reaching into the turn can start earlier than this. For a turn starting at 20
        // s and a longest window of 5 s, the search begins just before 15 s.
        const double bound = turn.start - cluster.longest - overlapToleranceSeconds;
        auto window = std::lower_bound(cluster.sorted.begin(), cluster.sorted.end(), bound,
                                       [](const EmbeddingWindow* w, double value) { return w->start < value; });
        std::vector<std::pair<std::vector<float>, double>> contributions;
        for (; window != cluster.sorted.end() && (*window)->start < turn.end; ++window) {
            const double overlap = std::min(turn.end, (*window)->end) - std::max(turn.start, (*window)->start);
            // Starting after the bound does not mean reaching the turn: a short window may end
            // before it, which makes the overlap negative.
            if (overlap > overlapToleranceSeconds) contributions.emplace_back((*window)->vector.values, overlap);
        }
        auto mean = unitMean(contributions);
        if (!mean) continue;
        result.push_back(TurnEmbedding{turn.id, turn.end - turn.start, FloatVector{std::move(*mean)}});
    }
    return result;
}

}  // namespace auren::TurnEmbeddings
