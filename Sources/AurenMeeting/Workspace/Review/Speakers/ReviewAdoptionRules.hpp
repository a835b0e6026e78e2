#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

namespace auren {

// The decisions a review makes when it takes in speaker labels read again
// from disk, apart from the review that acts on them: whether the head run
// changed, whether the labels changed outside the review, and whether the
// reread turns want their voices worked out. Pure functions of their
// arguments.
struct ReviewAdoptionRules {
    // The shortest turn whose voice is worked out, in seconds.
    static constexpr double shortestVoiceTurn = 1.999999999;
    // How far a turn's ends may move, in seconds, and still be the same turn.
    static constexpr double turnMoveTolerance = 1e-6;

    // Whether `current` keeps the turn ids of `earlier`: both present and
    // `turnKeepingRuns` (run -> the run whose turn ids it kept) records
    // exactly that.
    static bool keepsTurns(const std::map<std::string, std::string>& turnKeepingRuns,
                           const std::optional<std::string>& earlier, const std::optional<std::string>& current);

    // Whether the head changed from `earlier` to `current`: they differ (one
    // absent and the other present counts as different) and `current` does
    // not keep the turns of `earlier`.
    static bool headChanged(const std::map<std::string, std::string>& turnKeepingRuns,
                            const std::optional<std::string>& earlier, const std::optional<std::string>& current);

    // Whether labels changed outside the review: the head changed, the
    // caller knows of an outside change, or some other writer added lines.
    static bool changedElsewhere(bool headChanged, bool external, std::int64_t otherLines);

    // Whether a reread's turns want voice work: some turn of `current` not
    // made by a split, with finite ends, lasting at least shortestVoiceTurn,
    // is new (no turn of its id in `earlier`; the first one of that id is
    // compared) or moved by more than turnMoveTolerance at either end.
    static bool wantsVoiceWork(const std::vector<ProjectedTurn>& current, const std::vector<ProjectedTurn>& earlier);
};

}  // namespace auren
