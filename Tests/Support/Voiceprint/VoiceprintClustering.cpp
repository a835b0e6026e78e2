/*
 * Groups voice vectors by speaker in two ways that can be chained, keeping nothing between calls.
 * One path scales the vectors per dimension, builds a full average-linkage tree on cosine distance
 * and cuts it by a threshold or by speaker counts. The other starts from existing labels and joins
 * groups whose centroids lie no further apart than chance explains, measured against a
 * per-dimension variance estimated from the raw vectors. Both return labels counted from 0 in
 * order of first appearance, so equal groupings give equal label lists.
 */
#include "Support/Voiceprint/VoiceprintClustering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace auren {

namespace {

// One step of the tree. `a` is the smaller index and goes on standing for the joined cluster; `b`
// is retired. `height` is the average distance at which the two met.
struct VoiceprintMerge {
    std::size_t a = 0;
    std::size_t b = 0;
    double height = 0;
};

// Follows parents to the root, pointing each visited entry at its grandparent so that later
// lookups are shorter. With 3→2→1→0, a lookup of 3 leaves 3→1 and 1→0 and returns 0.
std::size_t voiceprintRoot(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The whole average-linkage tree by the nearest-neighbour chain: n - 1
// merges, each naming the surviving cluster ids of its two sides.
std::vector<VoiceprintMerge> voiceprintTree(const std::vector<std::vector<double>>& vectors) {
    const std::size_t n = vectors.size();
    // The full square is held, both halves, so that a row can be scanned without ordering the
    // indices. Memory grows with the square of the count: 10,000 vectors take 400 MB, which is why
    // the entries are floats.
    std::vector<float> distance(n * n, 0.0F);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            distance[i * n + j] = distance[j * n + i] =
                static_cast<float>(VoiceprintClustering::cosineDistance(vectors[i], vectors[j]));
    std::vector<std::size_t> size(n, 1);
    std::vector<bool> active(n, true);
    std::vector<VoiceprintMerge> merges;
    std::vector<std::size_t> chain;
    std::size_t remaining = n;
    while (remaining > 1) {
        // The chain is empty at the start and whenever a merge has used up its last two links. Any
        // active cluster may begin a new one.
        if (chain.empty()) {
            std::size_t first = 0;
            while (!active[first]) ++first;
            chain.push_back(first);
        }
        const std::size_t top = chain.back();
        // `n` means "no previous link"; it can't clash with a real cluster index.
        const std::size_t previous = chain.size() > 1 ? chain[chain.size() - 2] : n;
        std::size_t nearest = n;
        float best = std::numeric_limits<float>::infinity();
        // The previous link wins ties, so the chain always ends.
        if (previous != n) {
            nearest = previous;
            best = distance[top * n + previous];
        }
        for (std::size_t k = 0; k < n; ++k) {
            if (!active[k] || k == top) continue;
            if (distance[top * n + k] < best) {
                best = distance[top * n + k];
                nearest = k;
            }
        }
        if (nearest != previous) {
            chain.push_back(nearest);
            continue;
        }
        // The two last links are each other's nearest, so they merge. The links below them stay
        // valid: an average of two distances is never below the smaller one, so the merged cluster
        // can't become a nearer neighbour than either part was.
        chain.pop_back();
        chain.pop_back();
        const std::size_t keep = std::min(top, nearest);
        const std::size_t gone = std::max(top, nearest);
        merges.push_back({keep, gone, best});
        for (std::size_t k = 0; k < n; ++k) {
            if (!active[k] || k == keep || k == gone) continue;
            // The mean over all member pairs, from the two old means weighted by size. Sizes 3 and
            // 1 at distances 0.2 and 0.6 give (0.6 + 0.6) / 4 = 0.3.
            const double merged = (static_cast<double>(size[keep]) * distance[keep * n + k] +
                                   static_cast<double>(size[gone]) * distance[gone * n + k]) /
                                  static_cast<double>(size[keep] + size[gone]);
            distance[keep * n + k] = distance[k * n + keep] = static_cast<float>(merged);
        }
        size[keep] += size[gone];
        active[gone] = false;
        --remaining;
    }
    // The chain finds merges out of height order, while `cluster` cuts the tree by taking a
    // prefix, so they must be sorted. The stable sort leaves merges of equal height in the order
    // they were made.
    std::stable_sort(merges.begin(), merges.end(),
                     [](const VoiceprintMerge& x, const VoiceprintMerge& y) { return x.height < y.height; });
    return merges;
}

// Labels {5, 2, 5, 7} become {0, 1, 0, 2}.
std::vector<std::size_t> voiceprintRenumbered(const std::vector<std::size_t>& labels) {
    std::vector<std::size_t> numbers;
    std::vector<std::size_t> result(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const auto found = std::find(numbers.begin(), numbers.end(), labels[i]);
        // For a label not seen before this is the size of `numbers`, the very place it gets below.
        // It has to be read before `push_back`, which may invalidate `found`.
        result[i] = static_cast<std::size_t>(found - numbers.begin());
        if (found == numbers.end()) numbers.push_back(labels[i]);
    }
    return result;
}

}  // namespace

// Estimates each dimension's variance within one voice. `neighbours` holds index pairs taken to be
// mostly the same speaker; the median keeps a minority of mixed pairs from inflating the result.
// All vectors must be as long as the first.
std::vector<double> VoiceprintClustering::speakerSpread(
    const std::vector<std::vector<float>>& vectors, const std::vector<std::pair<std::size_t, std::size_t>>& neighbours) {
    // `mergedUnlessDistinct` divides by these values, so a dimension that never varies must not
    // yield zero.
    constexpr double floor = 1e-6;
    if (vectors.empty()) return {};
    const std::size_t dimension = vectors.front().size();
    std::vector<double> spread(dimension, floor);
    if (neighbours.size() >= 2) {
        // Half the squared difference of two draws of one voice has the
        // voice's variance as its mean; its median is 0.455 times that.
        std::vector<double> halves(neighbours.size());
        for (std::size_t d = 0; d < dimension; ++d) {
            for (std::size_t p = 0; p < neighbours.size(); ++p) {
                const double difference = vectors[neighbours[p].first][d] - vectors[neighbours[p].second][d];
                halves[p] = difference * difference / 2.0;
            }
            std::sort(halves.begin(), halves.end());
            const std::size_t middle = halves.size() / 2;
            const double median = halves.size() % 2 ? halves[middle] : (halves[middle - 1] + halves[middle]) / 2.0;
            // Halves of 0.1, 0.2 and 0.9 have the median 0.2 and give about 0.44; the outlying 0.9
            // could be any larger number without changing that.
            spread[d] = std::max(floor, median / 0.455);
        }
        return spread;
    }
    // With fewer than two pairs, the variance over all vectors stands in. It also contains the
    // differences between speakers.
    for (std::size_t d = 0; d < dimension; ++d) {
        double mean = 0;
        for (const auto& vector : vectors) mean += vector[d];
        mean /= static_cast<double>(vectors.size());
        double variance = 0;
        for (const auto& vector : vectors) variance += (vector[d] - mean) * (vector[d] - mean);
        spread[d] = std::max(floor, variance / static_cast<double>(vectors.size()));
    }
    return spread;
}

// Repeatedly joins the pair of clusters with the smallest separation until that reaches `bound` or
// `minimumClusters` remain (0 counts as 1). `vectors` needs an entry for every label, each at
// least as long as `spread`.
std::vector<std::size_t> VoiceprintClustering::mergedUnlessDistinct(const std::vector<std::vector<float>>& vectors,
                                                                    std::vector<std::size_t> labels,
                                                                    const std::vector<double>& spread, double bound,
                                                                    std::size_t minimumClusters) {
    const std::size_t dimension = spread.size();
    const std::size_t clusters = labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
    std::vector<std::vector<double>> sums(clusters, std::vector<double>(dimension, 0.0));
    std::vector<double> sizes(clusters, 0.0);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        sizes[labels[i]] += 1;
        for (std::size_t d = 0; d < dimension; ++d) sums[labels[i]][d] += vectors[i][d];
    }
    std::vector<bool> active(clusters);
    std::size_t remaining = 0;
    for (std::size_t c = 0; c < clusters; ++c) {
        // Labels may have gaps; an unused number is left inactive, so its zero size is never
        // divided by.
        active[c] = sizes[c] > 0;
        if (active[c]) ++remaining;
    }
    const auto separation = [&](std::size_t a, std::size_t b) {
        double sum = 0;
        for (std::size_t d = 0; d < dimension; ++d) {
            const double difference = sums[a][d] / sizes[a] - sums[b][d] / sizes[b];
            sum += difference * difference / spread[d];
        }
        // Two centroids of one voice still differ by chance, by about 1/sizeA + 1/sizeB in units
        // of the spread. Taking that off leaves roughly 0 for the same voice: sizes 4 and 2 with a
        // scaled difference of 0.75 give 0. The result can be negative.
        return sum / static_cast<double>(dimension) - (1.0 / sizes[a] + 1.0 / sizes[b]);
    };
    // Every pair's separation, and each cluster's nearest other cluster.
    const double none = std::numeric_limits<double>::infinity();
    std::vector<double> table(clusters * clusters, none);
    for (std::size_t a = 0; a < clusters; ++a)
        for (std::size_t b = a + 1; b < clusters; ++b)
            if (active[a] && active[b]) table[a * clusters + b] = table[b * clusters + a] = separation(a, b);
    std::vector<std::size_t> nearest(clusters, clusters);
    const auto findNearest = [&](std::size_t a) {
        nearest[a] = clusters;
        for (std::size_t b = 0; b < clusters; ++b)
            if (b != a && active[b] && (nearest[a] == clusters || table[a * clusters + b] < table[a * clusters + nearest[a]]))
                nearest[a] = b;
    };
    for (std::size_t a = 0; a < clusters; ++a)
        if (active[a]) findNearest(a);

    std::vector<std::size_t> into(clusters);
    std::iota(into.begin(), into.end(), std::size_t{0});
    while (remaining > std::max<std::size_t>(minimumClusters, 1)) {
        std::size_t keep = clusters;
        for (std::size_t a = 0; a < clusters; ++a) {
            if (!active[a] || nearest[a] == clusters) continue;
            if (keep == clusters || table[a * clusters + nearest[a]] < table[keep * clusters + nearest[keep]]) keep = a;
        }
        // This is the closest pair of all, so once it isn't below the bound no other is.
        if (keep == clusters || !(table[keep * clusters + nearest[keep]] < bound)) break;
        const std::size_t gone = nearest[keep];
        // Sums rather than means are kept, so that a merge is a plain addition.
        for (std::size_t d = 0; d < dimension; ++d) sums[keep][d] += sums[gone][d];
        sizes[keep] += sizes[gone];
        active[gone] = false;
        into[gone] = keep;
        --remaining;
        for (std::size_t c = 0; c < clusters; ++c) {
            table[gone * clusters + c] = table[c * clusters + gone] = none;
            if (c != keep && active[c]) table[keep * clusters + c] = table[c * clusters + keep] = separation(keep, c);
        }
        findNearest(keep);
        // Only clusters that pointed at either merged side need a full rescan, since their best
        // distance may have grown. For the others just the distance to `keep` has changed, and one
        // comparison is enough.
        for (std::size_t c = 0; c < clusters; ++c) {
            if (!active[c] || c == keep) continue;
            if (nearest[c] == keep || nearest[c] == gone)
                findNearest(c);
            else if (table[c * clusters + keep] < table[c * clusters + nearest[c]])
                nearest[c] = keep;
        }
    }
    // A cluster may be absorbed by one that is itself absorbed later: with 2 into 1 and then 1
    // into 0, label 2 is followed through 1 to 0.
    for (std::size_t& label : labels) {
        while (into[label] != label) label = into[label];
    }
    return voiceprintRenumbered(labels);
}

double VoiceprintClustering::cosineDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double dot = 0;
    double normA = 0;
    double normB = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        dot += a[i] * b[i];
        normA += a[i] * a[i];
        normB += b[i] * b[i];
    }
    // A zero vector has no direction, so it counts as unrelated (1.0) instead of dividing by zero.
    if (normA <= 0 || normB <= 0) return 1.0;
    return std::clamp(1.0 - dot / std::sqrt(normA * normB), 0.0, 2.0);
}

// Centres and scales each dimension over the whole set, then brings each vector to length 1. The
// result therefore depends on which vectors are passed together; a single vector becomes all
// zeros.
std::vector<std::vector<double>> VoiceprintClustering::normalised(const std::vector<std::vector<float>>& vectors) {
    if (vectors.empty()) return {};
    const std::size_t dimension = vectors.front().size();
    std::vector<double> mean(dimension, 0.0);
    std::vector<double> deviation(dimension, 0.0);
    for (const auto& vector : vectors)
        for (std::size_t d = 0; d < dimension; ++d) mean[d] += vector[d];
    for (double& value : mean) value /= static_cast<double>(vectors.size());
    for (const auto& vector : vectors)
        for (std::size_t d = 0; d < dimension; ++d) deviation[d] += (vector[d] - mean[d]) * (vector[d] - mean[d]);
    for (double& value : deviation) value = std::sqrt(value / static_cast<double>(vectors.size()));

    std::vector<std::vector<double>> result;
    result.reserve(vectors.size());
    for (const auto& vector : vectors) {
        std::vector<double> scaled(dimension, 0.0);
        double norm = 0;
        for (std::size_t d = 0; d < dimension; ++d) {
            // A dimension that is practically constant stays 0, so rounding noise isn't blown up
            // to full weight.
            if (deviation[d] > 1e-9) scaled[d] = (vector[d] - mean[d]) / deviation[d];
            norm += scaled[d] * scaled[d];
        }
        if (norm > 0)
            for (double& value : scaled) value /= std::sqrt(norm);
        result.push_back(std::move(scaled));
    }
    return result;
}

// Each merge lowers the number of clusters by one, so taking n - k merges leaves k. An exact count
// overrides the threshold and the other two limits.
std::vector<std::size_t> VoiceprintClustering::cluster(const std::vector<std::vector<double>>& unitVectors,
                                                       double threshold, const VoiceprintSpeakerCounts& counts) {
    const std::size_t n = unitVectors.size();
    if (n == 0) return {};
    const std::vector<VoiceprintMerge> merges = voiceprintTree(unitVectors);
    const auto clamped = [n](std::int64_t count) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, static_cast<std::int64_t>(n)));
    };
    std::size_t taken = 0;
    if (counts.exactly) {
        taken = n - clamped(*counts.exactly);
    } else {
        while (taken < merges.size() && merges[taken].height <= threshold) ++taken;
        // The minimum is applied last and so wins a conflict. With n = 10 and 4 merges under the
        // threshold, a maximum of 3 raises `taken` to 7, and a minimum of 5 brings it back to 5,
        // leaving 5 clusters.
        if (counts.maximum) taken = std::max(taken, n - clamped(*counts.maximum));
        if (counts.minimum) taken = std::min(taken, n - clamped(*counts.minimum));
    }
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (std::size_t m = 0; m < taken; ++m) {
        const std::size_t a = voiceprintRoot(parent, merges[m].a);
        const std::size_t b = voiceprintRoot(parent, merges[m].b);
        parent[std::max(a, b)] = std::min(a, b);
    }
    std::vector<std::size_t> labels(n);
    // `n` marks a root that has no number yet.
    std::vector<std::size_t> numberOfRoot(n, n);
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t root = voiceprintRoot(parent, i);
        if (numberOfRoot[root] == n) numberOfRoot[root] = next++;
        labels[i] = numberOfRoot[root];
    }
    return labels;
}

}  // namespace auren
