#pragma once

#include <cstddef>
#include <vector>

namespace auren {

// VBx clustering of PLDA-space vectors without the hidden Markov chain: a
// mixture of speakers, each a Gaussian whose mean has the prior N(0,
// diag(phi)) and whose within-speaker covariance is the identity, fitted by
// variational Bayes. Fa scales the data's weight, Fb the speaker prior's, so
// a larger Fb/Fa merges more. Speakers that lose every vector keep a weight
// near 0 and simply stop winning; nothing is dropped here.
//
// One iteration, with gamma[t][s] the responsibilities, pi the weights,
// rho[t] = sqrt(phi) * x[t] and N[s] = sum_t gamma[t][s]:
//   invL[s][d]  = 1 / (1 + Fa/Fb N[s] phi[d])
//   alpha[s][d] = Fa/Fb invL[s][d] sum_t gamma[t][s] rho[t][d]
//   log p[t][s] = Fa (rho[t].alpha[s] - 1/2 sum_d phi[d] (invL[s][d] + alpha[s][d]^2)
//                     - 1/2 (|x[t]|^2 + D ln 2 pi))
//   gamma[t][s] proportional to (pi[s] + 1e-8) exp(log p[t][s]); pi = mean of gamma
//   bound       = sum_t ln sum_s (pi[s] + 1e-8) exp(log p[t][s])
//                 + Fb/2 sum_s,d (ln invL - invL - alpha^2 + 1)
// and it stops after `maxIterations`, or earlier once the bound grows by
// less than `epsilon`.
class VariationalBayesClustering {
public:
    struct Settings {
        double fa = 0.07;
        double fb = 0.8;
        int maxIterations = 20;
        // The starting responsibilities: softmax(smoothing * one-hot label).
        double initialSmoothing = 7.0;
        double epsilon = 1e-6;
    };

    struct Result {
        // [vector][speaker]; each row sums to 1.
        std::vector<std::vector<double>> responsibilities;
        // Per speaker, summing to 1.
        std::vector<double> weights;
        // The bound after each iteration done.
        std::vector<double> lowerBounds;
    };

    // `features` are the PLDA-space vectors (all of phi's length), `phi` the
    // across-speaker variances, `initialLabels` one starting speaker per
    // vector (speakers 0 .. the largest label). Refuses (AurenError::
    // invalidInput) mismatched lengths, values that are not finite, a
    // negative phi, Fa or Fb not above 0, fewer than one iteration. No
    // vectors give an empty result.
    static Result run(const std::vector<std::vector<double>>& features, const std::vector<double>& phi,
                      const std::vector<std::size_t>& initialLabels, const Settings& settings);
};

}  // namespace auren
