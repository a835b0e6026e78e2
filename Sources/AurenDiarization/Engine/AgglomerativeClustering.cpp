/*
 * Builds the merge tree once in the constructor and then answers cuts through it as flat labels.
 * The constructor repeatedly joins the closest pair of active clusters, using a table of squared
 * distances and a cached nearest neighbour per cluster, and records each join in merges_.
 * orderByHeight() then sorts the joins so that a prefix of byHeight_ describes a cut. Both public
 * label methods only choose the length of that prefix; labelsAfter() replays it with a union-find
 * over the points.
 */
#include "AurenDiarization/Engine/AgglomerativeClustering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

// Squared distances between clusters, kept for i < j only.
class AhcDistanceTable {
public:
    explicit AhcDistanceTable(std::size_t count) : count_(count), values_(count * (count - 1) / 2) {}
    static AhcDistanceTable squaredEuclidean(const std::vector<std::vector<double>>& points) {
        AhcDistanceTable table(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (std::size_t j = i + 1; j < points.size(); ++j) {
                double sum = 0;
                for (std::size_t d = 0; d < points[i].size(); ++d) {
                    sum += (points[i][d] - points[j][d]) * (points[i][d] - points[j][d]);
                }
                table.at(i, j) = sum;
            }
        }
        return table;
    }
    // Takes the pair in either order, but i and j must differ, since the diagonal has no slot.
    double& at(std::size_t i, std::size_t j) {
        if (i > j) std::swap(i, j);
        // Rows lie one after another, each one shorter than the last. With 4 points, (1, 3) gives
        // 4 - 1 + 1 = 4, after 01, 02, 03 and 12.
        return values_[i * count_ - i * (i + 1) / 2 + (j - i - 1)];
    }

private:
    std::size_t count_;
    std::vector<double> values_;
};

// Returns the root of the point's set, pointing visited entries at their grandparents so later
// walks are shorter.
std::size_t ahcFind(std::vector<std::size_t>& parent, std::size_t point) {
    while (parent[point] != point) {
        parent[point] = parent[parent[point]];
        point = parent[point];
    }
    return point;
}

}  // namespace

AgglomerativeClustering::AgglomerativeClustering(const std::vector<std::vector<double>>& points)
    : pointCount_(points.size()) {
    const std::size_t n = points.size();
    if (n == 0) return;
    const std::size_t dimension = points.front().size();
    for (const auto& point : points) {
        if (point.size() != dimension) throw AurenError::invalidInput("Clustered vectors differ in length.");
        // A NaN distance would fail every < test in the nearest-neighbour search below, so no
        // neighbour would be chosen from it.
        if (!std::all_of(point.begin(), point.end(), [](double value) { return std::isfinite(value); })) {
            throw AurenError::invalidInput("A clustered vector holds a value that is not a finite number.");
        }
    }
    if (n == 1) return;

    auto distance = AhcDistanceTable::squaredEuclidean(points);
    std::vector<bool> active(n, true);
    std::vector<std::size_t> size(n, 1), node(n), nearest(n, 0);
    std::iota(node.begin(), node.end(), std::size_t{0});
    std::vector<double> nearestDistance(n);
    // Scans the active clusters for the closest to i; on a tie the lowest index wins. With no
    // other active cluster, as after the last merge, the distance stays infinite.
    const auto findNearest = [&](std::size_t i) {
        nearestDistance[i] = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || !active[j]) continue;
            const double value = distance.at(i, j);
            if (value < nearestDistance[i]) nearestDistance[i] = value, nearest[i] = j;
        }
    };
    for (std::size_t i = 0; i < n; ++i) findNearest(i);

    merges_.reserve(n - 1);
    for (std::size_t step = 0; step + 1 < n; ++step) {
        std::size_t i = n;
        for (std::size_t k = 0; k < n; ++k) {
            if (active[k] && (i == n || nearestDistance[k] < nearestDistance[i])) i = k;
        }
        const std::size_t j = nearest[i];
        // The merged cluster reuses the lower slot and the higher one is retired, so the table
        // never grows.
        const std::size_t kept = std::min(i, j), gone = std::max(i, j);
        const double ni = static_cast<double>(size[i]), nj = static_cast<double>(size[j]);
        const double between = distance.at(i, j);
        merges_.push_back({node[i], node[j], std::sqrt(between), size[i] + size[j]});
        for (std::size_t k = 0; k < n; ++k) {
            // Example on a line: merging 0 and 2 (between = 4), seen from 5, gives (25 + 9) / 2 -
            // 4 / 4 = 16, the square of 5 - 1.
            if (!active[k] || k == i || k == j) continue;
            // Squared distance to the merged centroid (Lance-Williams).
            const double merged = (ni * distance.at(k, i) + nj * distance.at(k, j)) / (ni + nj) -
                                  ni * nj * between / ((ni + nj) * (ni + nj));
            // Rounding can push the result just below zero, which would make a later square root
            // NaN.
            distance.at(k, kept) = std::max(merged, 0.0);
        }
        active[gone] = false;
        size[kept] = size[i] + size[j];
        // Matches this merge's position in merges_, so later merges can name it as a child.
        node[kept] = n + step;
        findNearest(kept);
        for (std::size_t k = 0; k < n; ++k) {
            if (!active[k] || k == kept) continue;
            // Neighbours that pointed at either half need a full rescan, because the merged
            // centroid may be farther away. For the others only the distance to kept changed, so
            // one comparison is enough.
            if (nearest[k] == i || nearest[k] == j) {
                findNearest(k);
            } else if (distance.at(k, kept) < nearestDistance[k]) {
                nearestDistance[k] = distance.at(k, kept);
                nearest[k] = kept;
            }
        }
    }
    orderByHeight();
}

void AgglomerativeClustering::orderByHeight() {
    heights_.resize(merges_.size());
    for (std::size_t k = 0; k < merges_.size(); ++k) {
        double height = merges_[k].distance;
        // Children are always earlier merges, so their heights are already set. In an equilateral
        // triangle of side 2, the merges lie at 2 and about 1.73, and both get height 2.
        for (const auto child : {merges_[k].first, merges_[k].second}) {
            if (child >= pointCount_) height = std::max(height, heights_[child - pointCount_]);
        }
        heights_[k] = height;
    }
    byHeight_.resize(merges_.size());
    std::iota(byHeight_.begin(), byHeight_.end(), std::size_t{0});
    // Stability matters: a parent may tie with its child, and the child must come first so that
    // every prefix is a complete part of the tree.
    std::stable_sort(byHeight_.begin(), byHeight_.end(),
                     [this](std::size_t a, std::size_t b) { return heights_[a] < heights_[b]; });
}

std::vector<std::size_t> AgglomerativeClustering::labelsAtThreshold(double threshold) const {
    std::size_t count = 0;
    while (count < byHeight_.size() && heights_[byHeight_[count]] <= threshold) ++count;
    return labelsAfter(count);
}

std::vector<std::size_t> AgglomerativeClustering::labelsForCount(std::size_t count) const {
    if (pointCount_ == 0) return {};
    const std::size_t clusters = std::clamp<std::size_t>(count, 1, pointCount_);
    // Each merge lowers the cluster count by one: 5 points cut to 2 clusters replay 3 merges. A
    // count of 0 is treated as 1.
    return labelsAfter(pointCount_ - clusters);
}

std::vector<std::size_t> AgglomerativeClustering::labelsAfter(std::size_t mergeCount) const {
    const std::size_t n = pointCount_;
    // A point standing for each cluster index.
    std::vector<std::size_t> representative(n + merges_.size());
    std::iota(representative.begin(), representative.begin() + static_cast<std::ptrdiff_t>(n), std::size_t{0});
    // A merge's first child has a lower cluster index, so its representative is already filled in.
    for (std::size_t k = 0; k < merges_.size(); ++k) representative[n + k] = representative[merges_[k].first];
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (std::size_t k = 0; k < mergeCount; ++k) {
        const auto& merge = merges_[byHeight_[k]];
        const auto a = ahcFind(parent, representative[merge.first]);
        const auto b = ahcFind(parent, representative[merge.second]);
        parent[std::max(a, b)] = std::min(a, b);
    }
    // n marks a root without a label yet, as real labels stay below n. Clusters {0, 2} and {1}
    // become 0, 1, 0.
    std::vector<std::size_t> labels(n), labelOfRoot(n, n);
    std::size_t next = 0;
    for (std::size_t point = 0; point < n; ++point) {
        const auto root = ahcFind(parent, point);
        if (labelOfRoot[root] == n) labelOfRoot[root] = next++;
        labels[point] = labelOfRoot[root];
    }
    return labels;
}

}  // namespace auren
