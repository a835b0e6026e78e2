#pragma once

#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/PostProcessing/ReviewParagraph.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

namespace auren {

// How a meeting's turns are grouped into the paragraphs a reader sees.
namespace ReviewParagraphs {

// The gap between one speaker's turns that starts a new paragraph.
inline constexpr double gapSeconds = 3.0;

// One pass over `turns` in their order. A turn joins the current paragraph
// only when it has the same speaker as the paragraph's first turn (no
// speaker equals no speaker) and, by the first rule that applies: it is in
// `joins` (joined); it has no speaker and another track than the
// paragraph's last turn (new); its ID contains "/", as split turns' IDs do
// (new); it is in `breaks` (new); its start lies less than `gap` after the
// paragraph's furthest end so far, both finite (joined); otherwise new.
std::vector<ReviewParagraph> group(const std::vector<ProjectedTurn>& turns, const std::set<std::string>& breaks,
                                   const std::set<std::string>& joins, double gap);

}  // namespace ReviewParagraphs

}  // namespace auren
