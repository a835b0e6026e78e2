/*
 * Turns speaker embeddings into vectors whose axes can be compared one by one, and scores pairs of
 * them. The constructor checks the arrays and builds phi_ and rotation_; the const methods after
 * it check only vector lengths. An embedding goes through xvector, then project subtracts mu and
 * applies rotation_, and score expects two such projected vectors. Row d of rotation_ and entry d
 * of phi_ describe the same axis, so the two must be reordered together.
 */
#include "AurenDiarization/Engine/PldaTransform.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/DiarizationWeights.hpp"

namespace auren {

namespace {

void pldaRequireSize(const std::vector<double>& values, std::size_t expected, const char* name) {
    // Empty is tested first because mean1 and mean2 supply their own expected sizes: an empty one
    // would match its length of 0.
    if (values.empty()) {
        throw AurenError::invalidInput(std::string("The speaker back end's array ") + name + " is empty.");
    }
    if (values.size() != expected) {
        throw AurenError::invalidInput(std::string("The speaker back end's array ") + name + " has " +
                                       std::to_string(values.size()) + " values where " +
                                       std::to_string(expected) + " belong.");
    }
}

void pldaRequireFinite(const std::vector<double>& values, const char* name) {
    if (!std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); })) {
        throw AurenError::invalidInput(std::string("The speaker back end's array ") + name +
                                       " holds a value that is not a finite number.");
    }
}

// Scales to unit length in place; a zero vector stays zero.
void pldaNormalise(std::vector<double>& values, double length) {
    const double norm = std::sqrt(std::inner_product(values.begin(), values.end(), values.begin(), 0.0));
    // Without this return a zero vector would be divided by 0 and become NaN. Otherwise (3, 0, 4,
    // 0) with length 2 has norm 5 and becomes (1.2, 0, 1.6, 0).
    if (norm == 0) return;
    for (auto& value : values) value *= length / norm;
}

// The values of a stored array of `rank` extents (a vector: 1, a matrix: 2).
std::vector<double> pldaArray(const DiarizationWeights& weights, const std::string& name, std::size_t rank) {
    const auto data = weights.tensorData(name);
    if (!data) throw AurenError::invalidInput("The speaker weights lack the array " + name + ".");
    // Only the number of extents is compared here; the constructor checks the total count of
    // values against the other arrays.
    if (data->shape.size() != rank) {
        throw AurenError::invalidInput("The speaker weights' array " + name + " has " +
                                       std::to_string(data->shape.size()) + " extents where " +
                                       std::to_string(rank) + " belong.");
    }
    return {data->values.begin(), data->values.end()};
}

}  // namespace

PldaTransform::PldaTransform(Arrays arrays) : arrays_(std::move(arrays)) {
    // The lengths of the two means fix D and L, and the other arrays are measured against them:
    // with D = 4 and L = 2, lda needs 8 values, tr 4, mu and psi 2 each.
    inputDimension_ = arrays_.mean1.size();
    outputDimension_ = arrays_.mean2.size();
    const std::size_t input = inputDimension_, output = outputDimension_;
    pldaRequireSize(arrays_.mean1, input, "mean1");
    pldaRequireSize(arrays_.mean2, output, "mean2");
    pldaRequireSize(arrays_.lda, input * output, "lda");
    pldaRequireSize(arrays_.mu, output, "mu");
    pldaRequireSize(arrays_.tr, output * output, "tr");
    pldaRequireSize(arrays_.psi, output, "psi");
    // This has to come before the sort: a NaN gets past the test for negative values below, as it
    // compares false, and would break the ordering stable_sort needs.
    for (const auto& [values, name] : {std::pair{&arrays_.mean1, "mean1"}, {&arrays_.lda, "lda"},
                                       {&arrays_.mean2, "mean2"}, {&arrays_.mu, "mu"}, {&arrays_.tr, "tr"},
                                       {&arrays_.psi, "psi"}}) {
        pldaRequireFinite(*values, name);
    }
    if (std::any_of(arrays_.psi.begin(), arrays_.psi.end(), [](double value) { return value < 0; })) {
        throw AurenError::invalidInput("The speaker back end's array psi holds a negative variance.");
    }
    // With tr taking the within-speaker covariance W to the identity and the
    // across-speaker covariance B to diag(psi), the generalised eigenvectors
    // of (B, W) normalised to v^T W v = 1 are tr's rows and their values psi:
    // the diagonal space is tr's, its axes ordered by decreasing psi.
    std::vector<std::size_t> order(output);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices, not values, so that phi_ and tr's rows can follow one order; a stable sort
    // keeps tied axes in their stored order. A psi of (0.5, 2, 2) gives the order 1, 2, 0 and phi_
    // (2, 2, 0.5).
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return arrays_.psi[a] > arrays_.psi[b]; });
    phi_.reserve(output);
    rotation_.reserve(output * output);
    for (const auto row : order) {
        phi_.push_back(arrays_.psi[row]);
        rotation_.insert(rotation_.end(), arrays_.tr.begin() + static_cast<std::ptrdiff_t>(row * output),
                         arrays_.tr.begin() + static_cast<std::ptrdiff_t>((row + 1) * output));
    }
}

PldaTransform PldaTransform::fromWeights(const DiarizationWeights& weights, const std::string& transformRole,
                                         const std::string& pldaRole) {
    Arrays arrays;
    arrays.mean1 = pldaArray(weights, transformRole + ".mean1", 1);
    arrays.lda = pldaArray(weights, transformRole + ".lda", 2);
    arrays.mean2 = pldaArray(weights, transformRole + ".mean2", 1);
    arrays.mu = pldaArray(weights, pldaRole + ".mu", 1);
    arrays.tr = pldaArray(weights, pldaRole + ".tr", 2);
    arrays.psi = pldaArray(weights, pldaRole + ".psi", 1);
    return PldaTransform(std::move(arrays));
}

std::vector<double> PldaTransform::xvector(std::span<const double> embedding) const {
    if (embedding.size() != inputDimension_) {
        throw AurenError::invalidInput("A speaker embedding has " + std::to_string(embedding.size()) +
                                       " values where " + std::to_string(inputDimension_) + " belong.");
    }
    std::vector<double> centred(inputDimension_);
    for (std::size_t i = 0; i < inputDimension_; ++i) centred[i] = embedding[i] - arrays_.mean1[i];
    pldaNormalise(centred, std::sqrt(static_cast<double>(inputDimension_)));
    std::vector<double> reduced(outputDimension_, 0.0);
    for (std::size_t i = 0; i < inputDimension_; ++i) {
        const double value = centred[i];
        // Row i of lda holds input i's weight for each output, so adding up scaled rows gives
        // lda^T times the vector while reading memory in order.
        const double* row = arrays_.lda.data() + i * outputDimension_;
        for (std::size_t j = 0; j < outputDimension_; ++j) reduced[j] += row[j] * value;
    }
    for (std::size_t j = 0; j < outputDimension_; ++j) reduced[j] -= arrays_.mean2[j];
    pldaNormalise(reduced, std::sqrt(static_cast<double>(outputDimension_)));
    return reduced;
}

std::vector<double> PldaTransform::project(std::span<const double> embedding) const {
    const auto transformed = xvector(embedding);
    std::vector<double> projected(outputDimension_, 0.0);
    for (std::size_t row = 0; row < outputDimension_; ++row) {
        // rotation_ holds tr's rows sorted by psi, so the first result lies on the axis with the
        // largest across-speaker variance.
        const double* weights = rotation_.data() + row * outputDimension_;
        double sum = 0;
        for (std::size_t j = 0; j < outputDimension_; ++j) sum += weights[j] * (transformed[j] - arrays_.mu[j]);
        projected[row] = sum;
    }
    return projected;
}

std::vector<std::vector<double>> PldaTransform::project(const std::vector<std::vector<double>>& embeddings) const {
    std::vector<std::vector<double>> projected;
    projected.reserve(embeddings.size());
    // Results keep the order of the input; one embedding of the wrong length throws, and then none
    // are returned.
    for (const auto& embedding : embeddings) projected.push_back(project(embedding));
    return projected;
}

double PldaTransform::score(std::span<const double> first, std::span<const double> second) const {
    if (first.size() != outputDimension_ || second.size() != outputDimension_) {
        throw AurenError::invalidInput("A projected speaker vector has the wrong number of values.");
    }
    // Per axis: log N([a b]; 0, [[phi+1, phi], [phi, phi+1]]) minus
    // log N(a; 0, phi+1) + log N(b; 0, phi+1).
    double ratio = 0;
    for (std::size_t d = 0; d < outputDimension_; ++d) {
        const double phi = phi_[d], a = first[d], b = second[d];
        // phi is at least 0, so both are at least 1 and the logs and divisions below are defined;
        // joint is the determinant (phi+1)^2 - phi^2. With phi = 1, a = b = 1 adds about 0.31 to
        // the ratio, while a = 1, b = -1 adds about -0.36; an axis with phi = 0 adds nothing.
        const double joint = 2 * phi + 1, alone = phi + 1;
        ratio += -0.5 * std::log(joint) + std::log(alone) -
                 0.5 * (alone * (a * a + b * b) - 2 * phi * a * b) / joint + 0.5 * (a * a + b * b) / alone;
    }
    return ratio;
}

}  // namespace auren
