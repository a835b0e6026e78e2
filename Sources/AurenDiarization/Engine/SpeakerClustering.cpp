/*
 * Turns a track's embeddings into speaker labels, posteriors and centroids. The same input is used
 * in two forms: PLDA features feed the variational passes, while length-normalised vectors feed
 * the tree and k-means. The tree is built once, cut by threshold to start the first pass, and cut
 * again by count if targetCount disagrees with what that pass found. Labels are renumbered before
 * they are counted, because speakerCount relies on numbers without gaps.
 */
#include "AurenDiarization/Engine/SpeakerClustering.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "AurenDiarization/Engine/AgglomerativeClustering.hpp"
#include "AurenDiarization/Engine/PldaTransform.hpp"

namespace auren {

namespace {

using SpeakerVectors = std::vector<std::vector<double>>;

// Labels renumbered 0, 1, ... in order of first use.
std::vector<std::size_t> speakerRenumbered(const std::vector<std::size_t>& labels) {
    std::vector<std::size_t> renumbered(labels.size());
    std::vector<std::size_t> seen;
    for (std::size_t t = 0; t < labels.size(); ++t) {
        const auto found = std::find(seen.begin(), seen.end(), labels[t]);
        // The index is taken before push_back, which may invalidate the iterator. For a new label
        // it equals seen.size(), the place the label then gets: 5, 2, 5 becomes 0, 1, 0.
        renumbered[t] = static_cast<std::size_t>(found - seen.begin());
        if (found == seen.end()) seen.push_back(labels[t]);
    }
    return renumbered;
}

std::size_t speakerCount(const std::vector<std::size_t>& labels) {
    // Right only for labels without gaps: 0, 2 would count as three speakers.
    return labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
}

SpeakerVectors speakerMeans(const SpeakerVectors& points, const std::vector<std::size_t>& labels, std::size_t count) {
    // Needs at least one point, which gives the dimension, and every label below count.
    SpeakerVectors means(count, std::vector<double>(points.front().size(), 0.0));
    std::vector<double> members(count, 0.0);
    for (std::size_t t = 0; t < points.size(); ++t) {
        members[labels[t]] += 1;
        for (std::size_t d = 0; d < points[t].size(); ++d) means[labels[t]][d] += points[t][d];
    }
    for (std::size_t s = 0; s < count; ++s) {
        // A cluster without points keeps its zero vector instead of being divided by zero.
        if (members[s] == 0) continue;
        for (auto& value : means[s]) value /= members[s];
    }
    return means;
}

double speakerSquaredDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t d = 0; d < a.size(); ++d) sum += (a[d] - b[d]) * (a[d] - b[d]);
    return sum;
}

// Lloyd's k-means from the given labels (k non-empty clusters), keeping
// every cluster non-empty: an emptied one takes the point farthest from its
// centroid among clusters of more than one point.
std::vector<std::size_t> speakerKMeans(const SpeakerVectors& points, std::vector<std::size_t> labels, std::size_t k) {
    for (int round = 0; round < 100; ++round) {
        const auto centroids = speakerMeans(points, labels, k);
        std::vector<std::size_t> next(points.size());
        std::vector<double> distance(points.size());
        std::vector<std::size_t> members(k, 0);
        for (std::size_t t = 0; t < points.size(); ++t) {
            std::size_t best = 0;
            double bestDistance = speakerSquaredDistance(points[t], centroids[0]);
            for (std::size_t s = 1; s < k; ++s) {
                const double value = speakerSquaredDistance(points[t], centroids[s]);
                // Strictly less, so a tie goes to the lower cluster number.
                if (value < bestDistance) best = s, bestDistance = value;
            }
            next[t] = best;
            distance[t] = bestDistance;
            ++members[best];
        }
        for (std::size_t s = 0; s < k; ++s) {
            if (members[s] > 0) continue;
            std::size_t farthest = points.size();
            for (std::size_t t = 0; t < points.size(); ++t) {
                // With k no larger than the number of points, an empty cluster means another holds
                // two or more, so a donor exists. The clamp in targetCount gives that bound;
                // without a donor, farthest would stay one past the last point.
                if (members[next[t]] > 1 && (farthest == points.size() || distance[t] > distance[farthest])) {
                    farthest = t;
                }
            }
            --members[next[farthest]];
            next[farthest] = s;
            distance[farthest] = 0;
            members[s] = 1;
        }
        // Unchanged labels would give the same centroids again, so further rounds could change
        // nothing.
        if (next == labels) break;
        labels = std::move(next);
    }
    return labels;
}

}  // namespace

std::size_t SpeakerClustering::targetCount(std::size_t found, std::size_t embeddings, const CountHint& hint) {
    // Leaves early because std::clamp needs its lower bound, 1, to be no greater than its upper
    // one.
    if (embeddings == 0) return 0;
    std::size_t target = found;
    if (hint.exactly && *hint.exactly > 0) {
        target = *hint.exactly;
    } else if (hint.minimum && *hint.minimum > 0 && found < *hint.minimum) {
        target = *hint.minimum;
    } else if (hint.maximum && *hint.maximum > 0 && found > *hint.maximum) {
        target = *hint.maximum;
    }
    // Five found speakers under a maximum of 3 give 3; with only two embeddings that becomes 2.
    return std::clamp<std::size_t>(target, 1, embeddings);
}

SpeakerClustering::Result SpeakerClustering::cluster(const SpeakerVectors& embeddings, const PldaTransform& plda,
                                                     const CountHint& hint, const Settings& settings) {
    Result result;
    if (embeddings.empty()) return result;
    const auto features = plda.project(embeddings);
    SpeakerVectors normalised = embeddings;
    for (auto& vector : normalised) {
        const double norm = std::sqrt(std::inner_product(vector.begin(), vector.end(), vector.begin(), 0.0));
        // A zero vector has no direction and stays as it is.
        if (norm > 0) {
            for (auto& value : vector) value /= norm;
        }
    }

    const AgglomerativeClustering tree(normalised);
    const auto start = tree.labelsAtThreshold(settings.threshold);
    auto fitted = VariationalBayesClustering::run(features, plda.phi(), start, settings.vbx);
    std::vector<std::size_t> winners(embeddings.size());
    for (std::size_t t = 0; t < embeddings.size(); ++t) {
        const auto& row = fitted.responsibilities[t];
        // This is a column of the responsibilities. Columns that win no embedding leave gaps, so
        // winners is kept beside the renumbered labels for looking up posteriors.
        winners[t] = static_cast<std::size_t>(std::max_element(row.begin(), row.end()) - row.begin());
    }
    result.labels = speakerRenumbered(winners);
    const std::size_t found = speakerCount(result.labels);
    const std::size_t target = targetCount(found, embeddings.size(), hint);
    if (target != found) {
        // The labels stay those of k-means: the pass below supplies responsibilities only, so it
        // cannot move the speaker count off the target again.
        result.labels = speakerRenumbered(speakerKMeans(normalised, tree.labelsForCount(target), target));
        fitted = VariationalBayesClustering::run(features, plda.phi(), result.labels, settings.vbx);
        // The second pass started from these labels, so they are now the columns to read.
        winners = result.labels;
    }
    result.posteriors.resize(embeddings.size());
    for (std::size_t t = 0; t < embeddings.size(); ++t) result.posteriors[t] = fitted.responsibilities[t][winners[t]];
    result.centroids = speakerMeans(embeddings, result.labels, speakerCount(result.labels));
    return result;
}

}  // namespace auren
