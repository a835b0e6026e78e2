/*
 * Turns one transformer output row into its layer-normalised form and a single end logit. The
 * constructor keeps only pointers to the weight tensors, so their data must stay alive as long as
 * read is called. FlowModel::step passes the normalised row on to the flow head and tests the
 * logit with ends.
 */
#include "AurenPocket/Engine/EndHead.hpp"

#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenPocket/Engine/PocketWeights.hpp"

#include <ggml.h>

namespace auren {

EndHead::EndHead(const PocketWeights& weights, const std::string& prefix, std::int64_t width)
    : width_(width),
      normWeight_(weights.tensor(prefix + "out_norm.weight", {width})),
      normBias_(weights.tensor(prefix + "out_norm.bias", {width})),
      endWeight_(weights.tensor(prefix + "out_eos.weight", {1, width})),
      endBias_(weights.tensor(prefix + "out_eos.bias", {1})) {}

EndHead::Reading EndHead::read(std::span<const float> row) const {
    if (static_cast<std::int64_t>(row.size()) != width_) {
        throw AurenError::invalidInput("The natural voice's engine was given rows of the wrong width.");
    }
    const auto* normWeight = static_cast<const float*>(normWeight_->data);
    const auto* normBias = static_cast<const float*>(normBias_->data);
    const auto* endWeight = static_cast<const float*>(endWeight_->data);
    double mean = 0.0;
    for (const float value : row) mean += value;
    mean /= static_cast<double>(row.size());
    double variance = 0.0;
    for (const float value : row) variance += (value - mean) * (value - mean);
    // Divides by the full width, the biased variance, unlike FlowHead::timeEmbedding, which
    // divides by one less.
    variance /= static_cast<double>(row.size());
    const double inverse = 1.0 / std::sqrt(variance + 1e-5);
    Reading reading;
    reading.normalized.resize(row.size());
    // The logit starts at the bias and sums over the double values, so rounding the normalised row
    // to float does not affect it.
    double logit = static_cast<const float*>(endBias_->data)[0];
    for (std::size_t index = 0; index < row.size(); ++index) {
        const double normed = (row[index] - mean) * inverse * normWeight[index] + normBias[index];
        reading.normalized[index] = static_cast<float>(normed);
        logit += endWeight[index] * normed;
    }
    reading.logit = static_cast<float>(logit);
    return reading;
}

}  // namespace auren
