#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Speakers/DiarizerOutput.hpp"
#include "AurenCore/Speakers/SpeakerTurn.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"

namespace auren {

// One voice embedding per speaker turn, made of the diarizer's embedding
// windows of the turn's cluster.
namespace TurnEmbeddings {

// A turn shorter than this (two seconds, less a nanosecond) gets no embedding.
inline constexpr double minimumTurnSeconds = 1.999999999;
// A window must overlap a turn by more than this to count.
inline constexpr double overlapToleranceSeconds = 1e-9;

// The weighted mean of the vectors (VectorMath::weightedMean) scaled to unit
// length; nothing when no mean can be formed or its length is not above 0.
// Every voice embedding made of several others (a turn's windows, a voice
// sample's turns) is made by this.
std::optional<std::vector<float>> unitMean(const std::vector<std::pair<std::vector<float>, double>>& items);

// For each turn with a cluster, no overlap and at least two seconds, in turn
// order: the unit-length mean of its cluster's windows, each weighted by the
// seconds it overlaps the turn, with the turn's whole length as its speech
// seconds. Windows that are empty, reversed or not finite are ignored; turns
// with nothing to average are left out, so callers look turns up by id.
std::vector<TurnEmbedding> compute(const std::vector<SpeakerTurn>& turns,
                                   const std::map<std::string, std::vector<EmbeddingWindow>>& windowsByCluster);

}  // namespace TurnEmbeddings

}  // namespace auren
