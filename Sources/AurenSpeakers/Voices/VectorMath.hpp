#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace auren {

// The arithmetic every voice comparison shares. Each element is widened to a
// 64-bit float before it is multiplied and sums run in index order, one
// multiply and one add per step (the module is built without fused
// multiply-add), so every machine gets the same distances. Vector results are
// rounded back to 32-bit floats element by element.
namespace VectorMath {

// 1 minus the cosine similarity, clamped to [0, 2]. 2 also stands for vectors
// that cannot be compared: `a` empty, lengths that differ, a zero vector, or
// a result that is not finite.
double cosineDistance(const std::vector<float>& a, const std::vector<float>& b);

// The mean of the vectors weighted by their paired weights. Items whose
// weight is not a positive finite number are skipped unseen; nothing when no
// item is left, the first kept vector is empty, two kept vectors differ in
// length, or a result element is not finite.
std::optional<std::vector<float>> weightedMean(const std::vector<std::pair<std::vector<float>, double>>& items);

// The Euclidean length (0 for an empty vector); nothing when not finite.
std::optional<double> norm(const std::vector<float>& v);

// `v` scaled to unit length, or `v` unchanged when its norm is absent or not
// above 0.
std::vector<float> normalized(const std::vector<float>& v);

}  // namespace VectorMath

}  // namespace auren
