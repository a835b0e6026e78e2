/*
 * Builds the one-line log text of an ExportDocument from ids and counts, with the projection
 * adding its own description; the heading, the summary and the echo mask do not appear in it.
 */
#include "AurenSpeakers/Export/ExportDocument.hpp"

#include <utility>

namespace auren {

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
