#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/GapReason.hpp"
#include "AurenCore/Session/TimelineGap.hpp"
#include "AurenCore/Session/TimelineMarker.hpp"
#include "AurenStorage/Session/EventJournal.hpp"

namespace auren {

// A session's timeline from its event journal: where audio is missing and
// why, the markers set while recording, and how many journal entries could
// not be used. Gaps come only from "audioDiscontinuity" entries; pauses and
// sleeps never make a gap of their own, they only name the parts of a gap
// they cover. Times come from the entries' details, never from their dates.
// Reads only; keeps nothing between calls.
namespace SessionTimelineReader {

struct Timeline {
    std::vector<TimelineGap> gaps;  // by start; equal starts: no track, "mic", "system"; then by reason
    std::vector<TimelineMarker> markers;  // by time; equal times in journal order
    std::int64_t skippedEvents = 0;

    bool operator==(const Timeline&) const = default;
};

// A closed range of seconds, lower ≤ upper.
struct Range {
    double lower = 0;
    double upper = 0;

    bool operator==(const Range&) const = default;
};

// The gap reasons a discontinuity may name as they are.
const std::set<GapReason>& knownReasons();

// The timeline of the session's events.jsonl; a session without one has an
// empty timeline. The journal reader's errors pass through (a location that
// is not a folder: "The session folder is missing or is not a regular
// folder."). Read through the file layer of `env`.
Timeline readTimeline(const std::filesystem::path& session, const SystemEnv& env);
// The same without the count of skipped entries.
std::pair<std::vector<TimelineGap>, std::vector<TimelineMarker>> read(const std::filesystem::path& session,
                                                                   const SystemEnv& env);

// The timeline of a journal already read.
Timeline timeline(const EventJournal& journal);

// The gap one discontinuity's details describe: none when "previousEnd" or
// "nextStart" is unusable, when it lasts 0.05 s or less, when its reason is
// "formatChanged", or when its reason is not a known one and it lasts 1 s or
// less (a longer one is an "audioGap").
std::optional<TimelineGap> gap(const std::map<std::string, std::string>& details);

// `gap` cut where pauses and sleeps begin and end inside it, each piece named
// "paused" where a pause covers it, else "sleep" where a sleep covers it,
// else by the gap's own reason; neighbours of one reason joined. Pieces of
// 0.05 s or less are dropped unless all are, and then the longest (the
// earliest of equals) stays.
std::vector<TimelineGap> split(const TimelineGap& gap, const std::vector<Range>& pauses,
                               const std::vector<Range>& sleeps);

// The gaps with each "mic" or "system" gap joined to the first later one (by
// start) of another track with the same reason whose start and end are each
// within 1 s of its own, as one gap of no track spanning both. A gap joins at
// most one other; one without a track never joins.
std::vector<TimelineGap> mergeTracks(const std::vector<TimelineGap>& gaps);

}  // namespace SessionTimelineReader

}  // namespace auren
