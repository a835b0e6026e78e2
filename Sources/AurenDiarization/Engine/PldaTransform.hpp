#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace auren {

class DiarizationWeights;

// The back end between the speaker embeddings and the clustering: the
// x-vector transform (centre, length-normalise, project to the LDA space,
// centre again, length-normalise) followed by the PLDA projection into a
// space where the within-speaker covariance is the identity and the
// across-speaker covariance is diagonal (`phi`, largest first). All
// arithmetic is in double precision.
//
// Arrays, row-major as the upstream NumPy files hold them:
//   x-vector transform: mean1 [D], lda [D x L], mean2 [L];
//   PLDA: mu [L], tr [L x L] (rows map a centred vector into the
//   diagonal space), psi [L] (the across-speaker variances there).
class PldaTransform {
public:
    struct Arrays {
        std::vector<double> mean1;
        std::vector<double> lda;
        std::vector<double> mean2;
        std::vector<double> mu;
        std::vector<double> tr;
        std::vector<double> psi;
    };

    // Checks every extent against the others (AurenError::invalidInput,
    // one sentence naming the array); psi must be finite and not negative.
    explicit PldaTransform(Arrays arrays);

    // The arrays "<transformRole>.mean1", ".lda", ".mean2" and
    // "<pldaRole>.mu", ".tr", ".psi" of loaded weights; a missing one is
    // refused like a misshapen one.
    static PldaTransform fromWeights(const DiarizationWeights& weights, const std::string& transformRole,
                                     const std::string& pldaRole);

    std::size_t inputDimension() const { return inputDimension_; }
    std::size_t outputDimension() const { return outputDimension_; }
    // Across-speaker variances of the output space, largest first.
    const std::vector<double>& phi() const { return phi_; }

    // The x-vector transform alone: sqrt(L) * norm(lda^T (sqrt(D) *
    // norm(x - mean1)) - mean2), where norm() scales to unit length (a zero
    // vector stays zero).
    std::vector<double> xvector(std::span<const double> embedding) const;
    // The x-vector transform, then the PLDA projection.
    std::vector<double> project(std::span<const double> embedding) const;
    std::vector<std::vector<double>> project(const std::vector<std::vector<double>>& embeddings) const;

    // The log-likelihood ratio that two projected vectors come from one
    // speaker rather than two (identity within, diag(phi) across).
    double score(std::span<const double> first, std::span<const double> second) const;

private:
    std::size_t inputDimension_ = 0;
    std::size_t outputDimension_ = 0;
    Arrays arrays_;
    std::vector<double> phi_;
    // tr's rows in the order of phi_.
    std::vector<double> rotation_;
};

}  // namespace auren
