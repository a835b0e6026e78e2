#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenStorage/Session/ArchiveEvent.hpp"

// The journal events that made a transcript: the final transcription and the
// language merge, which the stages that write them and the transcript
// rebuild's reading of earlier records both look up. Pure; journal events
// are given oldest first.
namespace auren::TranscriptOrigin {

// The last event, in journal order, of kind "deepTranscribed" whose
// "transcriptID" is `transcriptID`; none without one.
std::optional<ArchiveEvent> deepEvent(const std::string& transcriptID, const std::vector<ArchiveEvent>& events);

// The newest "languagesDetected" event whose "transcriptID" is
// `transcriptID` or the revision it was made from before word fixes, live
// hints and word edits; none without one.
std::optional<ArchiveEvent> mergeEvent(const std::string& transcriptID, const std::vector<ArchiveEvent>& events);

}  // namespace auren::TranscriptOrigin
