/*
 * Works out which saved audio must be transcribed again by comparing each track's last chunk end
 * with its live coverage, and measures the progress of that work.
 */
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/ReplayPlan.hpp"

#include <algorithm>
#include <optional>

#include "AurenCore/Transcript/TranscriptCoverage.hpp"

namespace auren {

std::vector<ReplayPlan> ReplayPlan::plans(const SessionManifest& manifest,
                                          const std::map<std::string, double>& coverageEnd) {
    std::vector<ReplayPlan> planned;
    // Only tracks listed in `coverageEnd` are looked at; a track that has chunks but no entry here
    // gets no plan.
    for (const auto& [track, covered] : coverageEnd) {
        std::optional<double> audioEnd;
        for (const auto& chunk : manifest.chunks) {
            if (chunk.track == track) audioEnd = audioEnd ? std::max(*audioEnd, chunk.end) : chunk.end;
        }
        if (!audioEnd || !TranscriptCoverage::runsPastCoverage(*audioEnd, covered)) continue;
        // Coverage to 10.0 starts the replay at 8.0; coverage to 1.5 starts it at 0.
        const double from = std::max(covered - overlap, 0.0);
        planned.push_back(ReplayPlan{track, from, manifest.audioSeconds(track, from)});
    }
    return planned;
}

double ReplayPlan::progress(double done, double total) {
    // Written as a negation so that a total that is not a number also gives 1.
    if (!(total > 0)) return 1.0;
    return std::min(done / total, 1.0);
}

}  // namespace auren
