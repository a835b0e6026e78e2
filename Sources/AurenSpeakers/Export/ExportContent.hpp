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
//
// The content reads its document where it is and must not outlive it (the
// exporter builds one for each call and drops it); it cannot be built from
// a temporary document.
struct ExportContent {
    const ExportDocument& document;  // unchanged, unfiltered
    std::vector<ExportTurn> turns;
    std::vector<TimelineGap> gaps;        // finite, start <= end, by start
    std::vector<TimelineMarker> markers;  // finite, by time
    std::vector<ExportBlock> blocks;

    explicit ExportContent(const ExportDocument& document);
    ExportContent(ExportDocument&&) = delete;

    // The document's run, projection and summary when they belong to its
    // transcript revision (the run also to the kept projection's labelling);
    // nothing otherwise. They point into `document`, which is not copied twice.
    const DiarizationRun* run() const { return runKept_ ? &*document.run : nullptr; }
    const SpeakerProjection* projection() const { return projectionKept_ ? &*document.projection : nullptr; }
    const ExportSummary* summary() const { return summaryKept_ ? &*document.summary : nullptr; }

    // Speaker id to label, and speaker id to its position in the projection.
    using Labels = std::map<std::string, std::string>;
    using SpeakerOrder = std::map<std::string, std::size_t>;

    // Turns closer than this to the end of their speaker's block join it.
    static constexpr double blockJoinSeconds = 30;
    // A voiceless turn joins its speaker's block only when it follows within
    // the run's turn pause (AlignmentParameters::turnPauseSeconds): past it,
    // a speaker of a whole track starts a new paragraph.

private:
    bool runKept_ = false;
    bool projectionKept_ = false;
    bool summaryKept_ = false;

    static std::vector<ExportTurn> segmentTurns(const Transcript& transcript, AudioSource source,
                                                const std::optional<AcousticEchoMask>& echoMask);
    static std::vector<ExportTurn> projectedTurns(const SpeakerProjection& projection, const Transcript& transcript,
                                                  const Labels& labels, const SpeakerOrder& speakerOrder);
    static std::vector<ExportBlock> makeBlocks(const std::vector<ExportTurn>& turns,
                                               const std::vector<double>& lineTimes, const Labels& labels,
                                               const SpeakerOrder& speakerOrder, double turnPauseSeconds);
    static ExportBlock close(OpenBlock block, const Labels& labels, const SpeakerOrder& speakerOrder);
};

}  // namespace auren
