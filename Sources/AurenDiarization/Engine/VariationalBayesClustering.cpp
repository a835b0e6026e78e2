/*
 * Clusters vectors softly by turns: speaker models are computed from the responsibilities, then
 * the responsibilities and speaker weights from those models. run checks its input, turns the
 * starting labels into smoothed responsibilities, and repeats the two steps until the lower bound
 * gains less than epsilon or the iterations run out. The models live in invL and alpha, which each
 * round rebuilds before reading. Rows of the responsibilities are vectors and columns are
 * speakers.
 */
#include "AurenDiarization/Engine/VariationalBayesClustering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

bool vbxAllFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

// Runs before any arithmetic, since the loops of run index by these sizes unchecked. Variances of
// 0 or more keep the square roots real and the divisors in the speaker update at 1 or above.
void vbxCheck(const std::vector<std::vector<double>>& features, const std::vector<double>& phi,
              const std::vector<std::size_t>& initialLabels, const VariationalBayesClustering::Settings& settings) {
    if (!(settings.fa > 0) || !(settings.fb > 0) || !std::isfinite(settings.fa) || !std::isfinite(settings.fb)) {
        throw AurenError::invalidInput("The clustering settings Fa and Fb must be numbers greater than 0.");
    }
    if (settings.maxIterations < 1 || !std::isfinite(settings.initialSmoothing)) {
        throw AurenError::invalidInput("The clustering needs at least one iteration and a finite smoothing.");
    }
    if (!vbxAllFinite(phi) || std::any_of(phi.begin(), phi.end(), [](double value) { return value < 0; })) {
        throw AurenError::invalidInput("The clustering's speaker variances must be finite and not negative.");
    }
    if (initialLabels.size() != features.size()) {
        throw AurenError::invalidInput("The clustering needs one starting speaker per vector.");
    }
    for (const auto& feature : features) {
        if (feature.size() != phi.size() || !vbxAllFinite(feature)) {
            throw AurenError::invalidInput("A clustered vector has the wrong length or a value that is not finite.");
        }
    }
}

using VbxMatrix = std::vector<std::vector<double>>;

// Speaker models (invL, alpha) from the responsibilities.
void vbxUpdateSpeakers(const VbxMatrix& gamma, const VbxMatrix& rho, const std::vector<double>& phi, double ratio,
                       VbxMatrix& invL, VbxMatrix& alpha) {
    const std::size_t frames = gamma.size(), dimension = phi.size();
    for (std::size_t s = 0; s < invL.size(); ++s) {
        double count = 0;
        std::vector<double> weighted(dimension, 0.0);
        for (std::size_t t = 0; t < frames; ++t) {
            count += gamma[t][s];
            for (std::size_t d = 0; d < dimension; ++d) weighted[d] += gamma[t][s] * rho[t][d];
        }
        for (std::size_t d = 0; d < dimension; ++d) {
            // Lies above 0 and at most 1, shrinking as a speaker gains vectors: with ratio 1,
            // count 4 and phi 2 it is 1 / 9. A speaker with no responsibility gets 1, and an alpha
            // of 0.
            invL[s][d] = 1.0 / (1.0 + ratio * count * phi[d]);
            // Needs the invL value set just above, not that of the previous round.
            alpha[s][d] = ratio * invL[s][d] * weighted[d];
        }
    }
}

// The speaker prior's share of the bound, before the factor Fb / 2.
double vbxPriorTerm(const VbxMatrix& invL, const VbxMatrix& alpha) {
    double prior = 0;
    for (std::size_t s = 0; s < invL.size(); ++s) {
        for (std::size_t d = 0; d < invL[s].size(); ++d) {
            // Each term is 0 when invL is 1 and alpha is 0, and negative otherwise, so models that
            // move away from that state lower the bound.
            prior += std::log(invL[s][d]) - invL[s][d] - alpha[s][d] * alpha[s][d] + 1;
        }
    }
    return prior;
}

}  // namespace

VariationalBayesClustering::Result VariationalBayesClustering::run(const std::vector<std::vector<double>>& features,
                                                                   const std::vector<double>& phi,
                                                                   const std::vector<std::size_t>& initialLabels,
                                                                   const Settings& settings) {
    vbxCheck(features, phi, initialLabels, settings);
    Result result;
    const std::size_t frames = features.size(), dimension = phi.size();
    // Must come before the largest label is read, because an empty list has none.
    if (frames == 0) return result;
    // Labels count from 0, and numbers left out still get a column: labels 0 and 2 make three
    // speakers.
    const std::size_t speakers = *std::max_element(initialLabels.begin(), initialLabels.end()) + 1;

    // Starting responsibilities: softmax of the smoothed one-hot labels.
    auto& gamma = result.responsibilities;
    const double high = std::exp(settings.initialSmoothing);
    // The other speakers each have exp(0) = 1. With two speakers and a smoothing of 7, the
    // labelled one starts at 1096.6 / 1097.6, about 0.999; a smoothing of 0 starts all equal.
    const double total = high + static_cast<double>(speakers - 1);
    gamma.assign(frames, std::vector<double>(speakers, 1.0 / total));
    for (std::size_t t = 0; t < frames; ++t) gamma[t][initialLabels[t]] = high / total;
    std::vector<double> pi(speakers, 1.0 / static_cast<double>(speakers));

    std::vector<std::vector<double>> rho(frames, std::vector<double>(dimension));
    std::vector<double> constant(frames);
    for (std::size_t t = 0; t < frames; ++t) {
        double squares = 0;
        for (std::size_t d = 0; d < dimension; ++d) {
            rho[t][d] = features[t][d] * std::sqrt(phi[d]);
            squares += features[t][d] * features[t][d];
        }
        // The log density of the vector under a standard normal. It is the same for all speakers,
        // so it cancels out of the responsibilities and matters only to the bound.
        constant[t] = -0.5 * (squares + static_cast<double>(dimension) * std::log(2 * std::numbers::pi));
    }

    const double ratio = settings.fa / settings.fb;
    std::vector<std::vector<double>> invL(speakers, std::vector<double>(dimension));
    std::vector<std::vector<double>> alpha(speakers, std::vector<double>(dimension));
    std::vector<std::vector<double>> logP(frames, std::vector<double>(speakers));
    for (int iteration = 0; iteration < settings.maxIterations; ++iteration) {
        vbxUpdateSpeakers(gamma, rho, phi, ratio, invL, alpha);
        // Responsibilities from the speaker models.
        std::vector<double> speakerTerm(speakers, 0.0), logPrior(speakers);
        for (std::size_t s = 0; s < speakers; ++s) {
            for (std::size_t d = 0; d < dimension; ++d) {
                speakerTerm[s] += phi[d] * (invL[s][d] + alpha[s][d] * alpha[s][d]);
            }
            // The small addend keeps the logarithm finite, near -18.4, when a speaker's weight has
            // fallen to 0. This has to read the weights before they are cleared below for the new
            // sums.
            logPrior[s] = std::log(pi[s] + 1e-8);
        }
        double bound = 0;
        std::fill(pi.begin(), pi.end(), 0.0);
        for (std::size_t t = 0; t < frames; ++t) {
            double largest = -std::numeric_limits<double>::infinity();
            for (std::size_t s = 0; s < speakers; ++s) {
                double dot = 0;
                for (std::size_t d = 0; d < dimension; ++d) dot += rho[t][d] * alpha[s][d];
                logP[t][s] = settings.fa * (dot - 0.5 * speakerTerm[s] + constant[t]) + logPrior[s];
                largest = std::max(largest, logP[t][s]);
            }
            double sum = 0;
            // Taking out the largest value makes the sum at least 1, where the plain exponentials
            // could all underflow to 0. For -1000 and -1001 the sum is 1.368, the log evidence
            // about -999.69, and the responsibilities 0.731 and 0.269.
            for (std::size_t s = 0; s < speakers; ++s) sum += std::exp(logP[t][s] - largest);
            const double logEvidence = largest + std::log(sum);
            bound += logEvidence;
            for (std::size_t s = 0; s < speakers; ++s) {
                gamma[t][s] = std::exp(logP[t][s] - logEvidence);
                pi[s] += gamma[t][s];
            }
        }
        // A vector's responsibilities add up to 1, so dividing by the number of vectors makes the
        // weights add up to 1 as well.
        for (auto& weight : pi) weight /= static_cast<double>(frames);
        bound += settings.fb * 0.5 * vbxPriorTerm(invL, alpha);
        result.lowerBounds.push_back(bound);
        const auto done = result.lowerBounds.size();
        // The first round has nothing to compare with, so at least two run unless maxIterations is
        // 1. A bound that falls also stops the loop when epsilon is 0 or more.
        if (done > 1 && result.lowerBounds[done - 1] - result.lowerBounds[done - 2] < settings.epsilon) break;
    }
    // The weights match the last round's responsibilities, which were written straight into the
    // result through gamma.
    result.weights = pi;
    return result;
}

}  // namespace auren
