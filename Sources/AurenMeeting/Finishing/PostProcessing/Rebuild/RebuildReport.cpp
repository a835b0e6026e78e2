/*
 * Converts a rebuild report to the flat text details of a journal event and back. Writing spreads
 * the two per-track tables over prefixed keys, and reading sorts those keys into the tables again
 * by prefix. Both directions share the constants of RebuildDetailKey, so a changed key would make
 * details already recorded unreadable here.
 */
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildReport.hpp"

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildNumbers.hpp"

namespace auren {

std::map<std::string, std::string> RebuildReport::details(bool transcribed) const {
    // The union of both tables' tracks, so that each track gets both keys. With coverage {a: 12.5}
    // and replayed {b: 3.0}, the total is 3.0, "coverageEnd.b" is 0.0 and "replayedSeconds.a" is
    // 0.0.
    std::set<std::string> tracks;
    double total = 0;
    for (const auto& [track, seconds] : coverageEnd) tracks.insert(track);
    for (const auto& [track, seconds] : replayedSeconds) {
        tracks.insert(track);
        total += seconds;
    }
    std::map<std::string, std::string> result{
        {RebuildDetailKey::transcriptID, transcriptID},
        {RebuildDetailKey::journalSegments, std::to_string(journalSegments)},
        {RebuildDetailKey::replayedSeconds, NumberText::describe(total)},
        {RebuildDetailKey::transcribed, transcribed ? "true" : "false"},
    };
    for (const auto& track : tracks) {
        const auto covered = coverageEnd.find(track);
        const auto replayed = replayedSeconds.find(track);
        result[RebuildDetailKey::coverageEndPrefix + track] =
            NumberText::describe(covered == coverageEnd.end() ? 0.0 : covered->second);
        result[RebuildDetailKey::replayedSecondsPrefix + track] =
            NumberText::describe(replayed == replayedSeconds.end() ? 0.0 : replayed->second);
    }
    return result;
}

// The id and `reused` come from the caller, even when the details hold a "transcriptID". Zeros
// written for a track that one table lacked come back as real entries, so a round trip can give
// fuller tables than it began with.
RebuildReport RebuildReport::fromDetails(const std::map<std::string, std::string>& details, std::string transcriptID,
                                         bool reused) {
    RebuildReport report;
    report.transcriptID = std::move(transcriptID);
    report.reused = reused;
    for (const auto& [key, value] : details) {
        std::map<std::string, double>* table = nullptr;
        std::string track;
        // The prefixes end in a dot, which keeps the total "replayedSeconds" from being taken for
        // a track's entry.
        if (key.starts_with(RebuildDetailKey::coverageEndPrefix)) {
            table = &report.coverageEnd;
            track = key.substr(RebuildDetailKey::coverageEndPrefix.size());
        } else if (key.starts_with(RebuildDetailKey::replayedSecondsPrefix)) {
            table = &report.replayedSeconds;
            track = key.substr(RebuildDetailKey::replayedSecondsPrefix.size());
        } else {
            continue;
        }
        // The entry is made only after the value has been read, so an unreadable number leaves the
        // track out instead of at 0.
        if (const auto seconds = RebuildNumbers::finite(value)) (*table)[track] = *seconds;
    }
    const auto segments = details.find(RebuildDetailKey::journalSegments);
    if (segments != details.end()) report.journalSegments = RebuildNumbers::whole<std::int64_t>(segments->second).value_or(0);
    return report;
}

}  // namespace auren
