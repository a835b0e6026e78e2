#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// Which recent recorded meeting has its speakers labelled again without the
// user asking: labelling never ran, was interrupted, or ended without labels
// for a reason other than missing speaker models. Pure: reads only the rows
// and the values given.
namespace AutoRelabelPolicy {

// How long after its creation a meeting is still relabelled; an age of
// exactly this much counts.
inline constexpr std::chrono::seconds recentWindow{604'800};
// A meeting is no longer picked once more attempts than this were made.
inline constexpr std::int64_t attemptLimit = 1;

// Zero or one row: the newest qualifying meeting by creation, the smaller
// id among equal creation times. Nothing when the speaker models are not
// installed or a meeting is active. `attempts` counts the automatic
// attempts made per session id (a missing entry is 0).
std::vector<SessionSummary> candidates(const std::vector<SessionSummary>& rows,
                                       const std::map<std::string, std::int64_t>& attempts, bool modelsInstalled,
                                       bool meetingActive, Date now);

// Whether a labelling note says that the speaker models are missing.
bool saysModelsMissing(const std::string& note);

}  // namespace AutoRelabelPolicy

}  // namespace auren
