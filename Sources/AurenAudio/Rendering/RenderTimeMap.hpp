#pragma once

#include <utility>
#include <vector>

#include "AurenAudio/Rendering/RenderSpan.hpp"
#include "AurenCore/Speakers/DiarizerOutput.hpp"

namespace auren {

// Turns times in a rendered track back into session time. Never fails:
// times that are not finite, and an empty map, pass through unchanged.
namespace RenderTimeMap {

// The session time of rendered time `t`. A time inside no span (in a kept
// silence, before the first span or after the last) snaps to the nearest span
// boundary, the earlier boundary winning a tie.
double sessionTime(double t, const std::vector<RenderSpan>& map);

// The session stretches (start, end) that the rendered stretch start...end
// covers, one per span it meets by more than a nanosecond, in map order.
std::vector<std::pair<double, double>> pieces(double start, double end, const std::vector<RenderSpan>& map);

// The diarizer's segments and embedding windows moved to session time: one
// per piece, so an entry lying in kept silence disappears and one straddling
// a compressed gap is split. Centroids and processing time are kept.
DiarizerOutput map(const DiarizerOutput& output, const std::vector<RenderSpan>& map);

}  // namespace RenderTimeMap

}  // namespace auren
