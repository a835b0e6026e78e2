#pragma once

#include <map>
#include <string>
#include <vector>

#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// One stretch of a track's saved audio that a transcript rebuild transcribes
// again because the live phrases do not cover it. A plain value.
struct ReplayPlan {
    std::string track;
    // Where the replay starts, in seconds from the session start.
    double from = 0;
    // The seconds of the track's saved audio from `from` on.
    double seconds = 0;

    // How long before a track's coverage end its replay starts, so that the
    // live and the replayed words overlap and the merge drops the doubled
    // stretch.
    static constexpr double overlap = 2.0;

    // The plans for the tracks of `coverageEnd` (track to coverage end), in
    // ascending track order, at most one each: a track whose largest chunk
    // end in `manifest` runs more than the coverage slack past its coverage
    // end is replayed from `overlap` seconds before that end (never before 0);
    // a track without chunks or with its audio covered gets none. Pure.
    static std::vector<ReplayPlan> plans(const SessionManifest& manifest,
                                         const std::map<std::string, double>& coverageEnd);

    // The progress after `done` of `total` seconds: their ratio, at most 1;
    // 1 when the total is 0 or less.
    static double progress(double done, double total);

    bool operator==(const ReplayPlan&) const = default;
};

}  // namespace auren
