/*
 * Compares two head runs and two turn lists by value alone. The answer of headChanged is meant as
 * the first argument of changedElsewhere, so a new run recorded as keeping the old turn ids does
 * not by itself count as an outside change.
 */
#include "AurenMeeting/Workspace/Review/Speakers/ReviewAdoptionRules.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

bool ReviewAdoptionRules::keepsTurns(const std::map<std::string, std::string>& turnKeepingRuns,
                                     const std::optional<std::string>& earlier,
                                     const std::optional<std::string>& current) {
    if (!earlier || !current) return false;
    const auto kept = turnKeepingRuns.find(*current);
    return kept != turnKeepingRuns.end() && kept->second == *earlier;
}

bool ReviewAdoptionRules::headChanged(const std::map<std::string, std::string>& turnKeepingRuns,
                                      const std::optional<std::string>& earlier,
                                      const std::optional<std::string>& current) {
    return earlier != current && !keepsTurns(turnKeepingRuns, earlier, current);
}

bool ReviewAdoptionRules::changedElsewhere(bool headChanged, bool external, std::int64_t otherLines) {
    return headChanged || external || otherLines > 0;
}

bool ReviewAdoptionRules::wantsVoiceWork(const std::vector<ProjectedTurn>& current,
                                         const std::vector<ProjectedTurn>& earlier) {
    return std::any_of(current.begin(), current.end(), [&](const ProjectedTurn& turn) {
        if (turn.modified || !std::isfinite(turn.start) || !std::isfinite(turn.end)) return false;
        // The limit lies 1e-9 below two seconds, so a two-second turn whose subtraction rounds
        // slightly low still passes, while 10.0 to 11.9 is skipped.
        if (turn.end - turn.start < shortestVoiceTurn) return false;
        const auto before = std::find_if(earlier.begin(), earlier.end(),
                                         [&](const ProjectedTurn& old) { return old.id == turn.id; });
        if (before == earlier.end()) return true;
        // A start moved from 4.0 to 4.1 asks for work; one moved to 4.0000005 stays within the
        // tolerance.
        return std::abs(turn.start - before->start) > turnMoveTolerance ||
               std::abs(turn.end - before->end) > turnMoveTolerance;
    });
}

}  // namespace auren
