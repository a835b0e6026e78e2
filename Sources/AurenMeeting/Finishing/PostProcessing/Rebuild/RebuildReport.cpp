#include "AurenMeeting/Finishing/PostProcessing/Rebuild/RebuildReport.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <string_view>
#include <utility>

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

namespace {

// `text` read whole as a finite number (an optional leading "+"); nothing
// otherwise.
std::optional<double> rebuildReportFiniteNumber(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// `text` read whole as a decimal integer with an optional sign.
std::optional<std::int64_t> rebuildReportInteger(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::map<std::string, std::string> RebuildReport::details(bool transcribed) const {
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

RebuildReport RebuildReport::fromDetails(const std::map<std::string, std::string>& details, std::string transcriptID,
                                         bool reused) {
    RebuildReport report;
    report.transcriptID = std::move(transcriptID);
    report.reused = reused;
    for (const auto& [key, value] : details) {
        std::map<std::string, double>* table = nullptr;
        std::string track;
        if (key.starts_with(RebuildDetailKey::coverageEndPrefix)) {
            table = &report.coverageEnd;
            track = key.substr(RebuildDetailKey::coverageEndPrefix.size());
        } else if (key.starts_with(RebuildDetailKey::replayedSecondsPrefix)) {
            table = &report.replayedSeconds;
            track = key.substr(RebuildDetailKey::replayedSecondsPrefix.size());
        } else {
            continue;
        }
        if (const auto seconds = rebuildReportFiniteNumber(value)) (*table)[track] = *seconds;
    }
    const auto segments = details.find(RebuildDetailKey::journalSegments);
    if (segments != details.end()) report.journalSegments = rebuildReportInteger(segments->second).value_or(0);
    return report;
}

}  // namespace auren
