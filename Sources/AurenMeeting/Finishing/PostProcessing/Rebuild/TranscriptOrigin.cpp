/*
 * Finds the journal event behind a transcript by walking from the newest event back and returning
 * a copy of the first match. Events without a "transcriptID" detail are passed over.
 */
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptOrigin.hpp"

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"

namespace auren::TranscriptOrigin {

std::optional<ArchiveEvent> deepEvent(const std::string& transcriptID, const std::vector<ArchiveEvent>& events) {
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (event->kind != MeetingEventKind::deepTranscribed) continue;
        const auto id = event->details.find("transcriptID");
        if (id != event->details.end() && id->second == transcriptID) return *event;
    }
    return std::nullopt;
}

std::optional<ArchiveEvent> mergeEvent(const std::string& transcriptID, const std::vector<ArchiveEvent>& events) {
    // Word fixes give a transcript a new id while the merge event may name the earlier one, so
    // both are accepted. Neither is preferred: the newest event naming either id wins.
    const std::string unfixed = WordFixStage::unfixedID(transcriptID, events);
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        if (event->kind != MeetingEventKind::languagesDetected) continue;
        const auto id = event->details.find("transcriptID");
        if (id != event->details.end() && (id->second == transcriptID || id->second == unfixed)) return *event;
    }
    return std::nullopt;
}

}  // namespace auren::TranscriptOrigin
