/*
 * Folds turns into paragraphs in one forward pass: each turn either extends the last paragraph or
 * opens the next, so order is kept and no turn is dropped. The furthest end travels beside the
 * open paragraph, which spares rescanning its turns.
 */
#include "AurenMeeting/PostProcessing/ReviewParagraphs.hpp"

#include <cmath>

namespace auren::ReviewParagraphs {

namespace {

bool continuesParagraph(const ProjectedTurn& turn, const ReviewParagraph& paragraph, double furthestEnd,
                        const std::set<std::string>& breaks, const std::set<std::string>& joins, double gap) {
    if (turn.speakerID != paragraph.speakerID()) return false;
    if (joins.contains(turn.id)) return true;
    if (!turn.speakerID && turn.track != paragraph.turns.back().track) return false;
    if (turn.id.find('/') != std::string::npos) return false;
    if (breaks.contains(turn.id)) return false;
    // An overlapping turn gives a negative difference and joins. With a gap of 3 and a furthest
    // end of 10, a start of 12.9 joins and 13 does not.
    return std::isfinite(turn.start) && std::isfinite(furthestEnd) && turn.start - furthestEnd < gap;
}

}  // namespace

std::vector<ReviewParagraph> group(const std::vector<ProjectedTurn>& turns, const std::set<std::string>& breaks,
                                   const std::set<std::string>& joins, double gap) {
    std::vector<ReviewParagraph> paragraphs;
    double furthestEnd = 0;
    for (const ProjectedTurn& turn : turns) {
        if (!paragraphs.empty() && continuesParagraph(turn, paragraphs.back(), furthestEnd, breaks, joins, gap)) {
            paragraphs.back().turns.push_back(turn);
            // A short turn inside a longer one must not pull the end back: after ends of 10 and 6
            // it stays 10.
            if (turn.end > furthestEnd) furthestEnd = turn.end;
            continue;
        }
        paragraphs.push_back(ReviewParagraph{{turn}});
        furthestEnd = turn.end;
    }
    return paragraphs;
}

}  // namespace auren::ReviewParagraphs
