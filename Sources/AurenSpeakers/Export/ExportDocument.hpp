#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/TimelineGap.hpp"
#include "AurenCore/Session/TimelineMarker.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenSpeakers/Export/ExportMetadata.hpp"
#include "AurenSpeakers/Export/ExportSummary.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// What an export of one meeting shows, the one input of every transcript
// export and of the meeting summariser. A run, projection or summary made
// for another transcript revision may be carried: ExportContent drops it.
// Built with designated initialisers: {.metadata = ..., .transcript = ...}.
struct ExportDocument {
    ExportMetadata metadata;
    Transcript transcript;
    std::optional<DiarizationRun> run;
    std::optional<SpeakerProjection> projection;  // with the user's speaker edits applied
    std::vector<TimelineGap> gaps;
    std::vector<TimelineMarker> markers;
    std::optional<ExportSummary> summary;
    // The Markdown export's title, before the summary's title and the
    // meeting's name; no other format uses it.
    std::optional<std::string> heading;
    // The microphone's acoustic echo mask of a call, when its echo was
    // analysed: the turns made without speaker labels leave out the
    // microphone words it judges echo (a projection carries its own).
    std::optional<AcousticEchoMask> echoMask;

    // One line for logs: "ExportDocument(sessionID: …, transcriptID: …,
    // segments: …, runID: …, projection: …, gaps: …, markers: …)", with "nil"
    // for an absent run or projection.
    std::string description() const;
    std::string debugDescription() const { return description(); }

    bool operator==(const ExportDocument&) const = default;
};

}  // namespace auren
