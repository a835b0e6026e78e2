#pragma once

#include <cstddef>
#include <vector>

namespace auren {

// Agglomerative clustering with centroid linkage over Euclidean distance:
// every point starts alone and the two clusters whose centroids (means of
// their members) lie closest are merged, n - 1 times, giving the full tree.
// Centroid linkage may merge at a height below an earlier merge; as usual a
// cluster's height is therefore the largest merge height inside it, so cuts
// are always consistent with the tree.
//
// Labels are 0, 1, ... numbered in the order of each cluster's first point.
class AgglomerativeClustering {
public:
    struct Merge {
        std::size_t first;   // cluster index: points are 0..n-1, merge k is n+k
        std::size_t second;
        double distance;     // between the two centroids
        std::size_t size;    // points in the merged cluster
    };

    // All points must have the same number of values, all finite
    // (AurenError::invalidInput otherwise); no points give no merges.
    explicit AgglomerativeClustering(const std::vector<std::vector<double>>& points);

    const std::vector<Merge>& merges() const { return merges_; }
    std::size_t pointCount() const { return pointCount_; }

    // The flat clusters whose heights are at most `threshold`.
    std::vector<std::size_t> labelsAtThreshold(double threshold) const;
    // Exactly min(count, points) clusters (at least one when there are
    // points): the tree's merges undone from the highest.
    std::vector<std::size_t> labelsForCount(std::size_t count) const;

private:
    std::vector<std::size_t> labelsAfter(std::size_t mergeCount) const;
    // Each merge's height (the largest merge distance inside it) and the
    // merges in that order.
    void orderByHeight();

    std::size_t pointCount_ = 0;
    std::vector<Merge> merges_;
    // Merge indices in the order of their heights (ties: earlier first).
    std::vector<std::size_t> byHeight_;
    std::vector<double> heights_;
};

}  // namespace auren
