#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenSpeakers/Export/ExportBlock.hpp"
#include "AurenSpeakers/Export/ExportDocument.hpp"
#include "AurenSpeakers/Export/ExportTurn.hpp"
#include "AurenSpeakers/Export/OpenBlock.hpp"

namespace auren {

// What every transcript writer prints of one ExportDocument: the run,
// projection and summary that belong to its transcript revision, the turns
// in reading order, the usable gaps and markers in time order, and the
// speaker blocks. Built once, then only read; writers take the run,
// projection and summary from here, never from `document`.
struct ExportContent {
    ExportDocument document;  // unchanged, unfiltered
    std::optional<DiarizationRun> run;
    std::optional<SpeakerProjection> projection;
    std::vector<ExportTurn> turns;
    std::vector<TimelineGap> gaps;        // finite, start <= end, by start
    std::vector<TimelineMarker> markers;  // finite, by time
    std::vector<ExportBlock> blocks;
    std::optional<ExportSummary> summary;

    explicit ExportContent(ExportDocument document);

    // Speaker id to label, and speaker id to its position in the projection.
    using Labels = std::map<std::string, std::string>;
    using SpeakerOrder = std::map<std::string, std::size_t>;

    // Turns closer than this to the end of their speaker's block join it.
    static constexpr double blockJoinSeconds = 30;

private:
    static std::vector<ExportTurn> segmentTurns(const Transcript& transcript, AudioSource source);
    static std::vector<ExportTurn> projectedTurns(const SpeakerProjection& projection, const Transcript& transcript,
                                                  const Labels& labels, const SpeakerOrder& speakerOrder);
    static std::vector<ExportBlock> makeBlocks(const std::vector<ExportTurn>& turns,
                                               const std::vector<double>& lineTimes, const Labels& labels,
                                               const SpeakerOrder& speakerOrder);
    static ExportBlock close(OpenBlock block, const Labels& labels, const SpeakerOrder& speakerOrder);
};

}  // namespace auren
