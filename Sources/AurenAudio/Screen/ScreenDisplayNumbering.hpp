#pragma once

#include <vector>

#include "AurenAudio/Screen/ScreenDisplayCandidate.hpp"
#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

namespace auren {

// The numbers people see for a meeting's displays ("Display 2"), 1 to 64.
namespace ScreenDisplayNumbering {

// Numbers the candidates: a display already known to the meeting (those
// stored in its screen context; a later entry for an id wins) keeps its
// number; new ones are numbered after the highest known number, left to right
// (by left edge, then top edge, then id). Candidates numbered above 64 are
// left out. The result is ordered by number and carries each candidate's
// current `isMain`; known displays that are not candidates do not appear.
std::vector<ScreenDisplay> number(const std::vector<ScreenDisplayCandidate>& candidates,
                                  const std::vector<ScreenDisplay>& known);

}  // namespace ScreenDisplayNumbering

}  // namespace auren
