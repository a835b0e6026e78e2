/*
 * Compares, averages and scales voice vectors, adding up in 64-bit floats and narrowing only the
 * finished elements. The functions share no state, and unusable input shows in what they return: a
 * distance of 2, an empty optional or the unscaled vector.
 */
#include "AurenSpeakers/Voices/VectorMath.hpp"

#include <cmath>
#include <cstddef>

namespace auren::VectorMath {

double cosineDistance(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.empty() || a.size() != b.size()) return 2.0;
    double dot = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double x = a[i];
        const double y = b[i];
        dot = dot + x * y;
        aa = aa + x * x;
        bb = bb + y * y;
    }
    // Written as a negated test so that a NaN sum is caught along with the zero length that would
    // divide by zero.
    if (!(aa > 0) || !(bb > 0)) return 2.0;
    const double d = 1.0 - dot / (std::sqrt(aa) * std::sqrt(bb));
    if (!std::isfinite(d)) return 2.0;
    // Rounding can carry the cosine slightly past 1 or -1, which these two tests bring back into
    // range.
    if (d <= 0) return 0.0;
    if (d > 2) return 2.0;
    return d;
}

// Vectors {1, 0} with weight 3 and {0, 1} with weight 1 give sums {3, 1}, a total of 4 and the
// mean {0.75, 0.25}.
std::optional<std::vector<float>> weightedMean(const std::vector<std::pair<std::vector<float>, double>>& items) {
    std::vector<double> sums;
    bool started = false;
    double total = 0;
    for (const auto& [vector, weight] : items) {
        // This comes before the length checks, so an item that carries no weight may have any
        // length without spoiling the mean.
        if (!std::isfinite(weight) || !(weight > 0)) continue;
        if (!started) {
            if (vector.empty()) return std::nullopt;
            sums.assign(vector.size(), 0.0);
            started = true;
        } else if (vector.size() != sums.size()) {
            return std::nullopt;
        }
        for (std::size_t j = 0; j < sums.size(); ++j) {
            const double product = weight * static_cast<double>(vector[j]);
            sums[j] = product + sums[j];
        }
        total = total + weight;
    }
    // The total is still 0 when every item was skipped, and finite weights can add up to infinity.
    if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
    std::vector<float> mean;
    mean.reserve(sums.size());
    for (const double sum : sums) {
        const double quotient = sum / total;
        if (!std::isfinite(quotient)) return std::nullopt;
        mean.push_back(static_cast<float>(quotient));
    }
    return mean;
}

std::optional<double> norm(const std::vector<float>& v) {
    double squares = 0;
    for (const float element : v) {
        const double x = element;
        squares = squares + x * x;
    }
    const double root = std::sqrt(squares);
    if (!std::isfinite(root)) return std::nullopt;
    return root;
}

std::vector<float> normalized(const std::vector<float>& v) {
    const auto length = norm(v);
    if (!length || !(*length > 0)) return v;
    std::vector<float> unit;
    unit.reserve(v.size());
    for (const float element : v) unit.push_back(static_cast<float>(static_cast<double>(element) / *length));
    return unit;
}

}  // namespace auren::VectorMath
