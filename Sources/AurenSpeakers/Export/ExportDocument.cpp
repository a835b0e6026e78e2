#include "AurenSpeakers/Export/ExportDocument.hpp"

#include <utility>

namespace auren {

ExportDocument::ExportDocument(ExportMetadata metadata, Transcript transcript, std::optional<DiarizationRun> run,
                               std::optional<SpeakerProjection> projection, std::vector<TimelineGap> gaps,
                               std::vector<TimelineMarker> markers, std::optional<ExportSummary> summary)
    : metadata(std::move(metadata)),
      transcript(std::move(transcript)),
      run(std::move(run)),
      projection(std::move(projection)),
      gaps(std::move(gaps)),
      markers(std::move(markers)),
      summary(std::move(summary)) {}

std::string ExportDocument::description() const {
    std::string text = "ExportDocument(sessionID: " + metadata.sessionID;
    text += ", transcriptID: " + transcript.id;
    text += ", segments: " + std::to_string(transcript.segments.size());
    text += ", runID: " + (run ? run->id : std::string("nil"));
    text += ", projection: " + (projection ? projection->description() : std::string("nil"));
    text += ", gaps: " + std::to_string(gaps.size());
    text += ", markers: " + std::to_string(markers.size());
    text += ")";
    return text;
}

}  // namespace auren
