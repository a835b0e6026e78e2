/*
 * Supplies short builders for the records an export is made from, with fixed defaults so that a
 * test states only what it is about. Segments go into a transcript, speakers and turns into a
 * projection, and document joins these with fixed metadata. IDs are not checked against each
 * other: the caller has to use the same transcript ID in the transcript, projection, run and
 * summary, and segment IDs in spans that exist in the transcript. Expected texts and fixture files
 * depend on the defaults.
 */
#pragma once

// Export documents as the export tests make them: segments of timed words,
// projected speakers and turns with the values no test looks at filled in.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Export/ExportDocument.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren::ExportTestRecords {

// A segment of timed words one space apart, each word 0.3 s, the first at
// `start`, the next ones 0.5 s apart.
inline TranscriptSegment wordSegment(std::string id, std::optional<std::string> track, double start,
                                     const std::vector<std::string>& words) {
    std::vector<testsupport::SpokenWord> spoken;
    // With start 4, the third word (i = 2) starts at 5.0.
    for (std::size_t i = 0; i < words.size(); ++i) spoken.push_back({words[i], start + 0.5 * double(i)});
    TranscriptSegment segment = testsupport::spokenSegment(std::move(id), std::move(track), spoken);
    // Set outright, so the segment starts at the given time even when the word list is empty.
    segment.start = start;
    return segment;
}

// Without languages the field stays unset, which differs from an empty list.
inline Transcript transcriptOf(std::string id, std::vector<TranscriptSegment> segments,
                               std::optional<std::vector<std::string>> languages = std::nullopt) {
    Transcript transcript;
    transcript.id = std::move(id);
    transcript.locale = "en-CA";
    transcript.segments = std::move(segments);
    transcript.languages = std::move(languages);
    return transcript;
}

inline ProjectedSpeaker speaker(std::string id, std::string label, std::vector<std::string> clusters,
                                double talkSeconds = 10, std::int64_t turnCount = 1) {
    // The ordinal is the last character of the ID read as a digit: "S3" gives 3, but "S12" gives
    // 2. An empty ID gives 0. IDs should therefore end in a digit, and tests that depend on
    // distinct ordinals need distinct last digits.
    const auto ordinal = static_cast<std::int64_t>(id.empty() ? 0 : id.back() - '0');
    // ID and label are copied and not moved, because the label is used for both name and label.
    return ProjectedSpeaker({.id = id,
                             .ordinal = ordinal,
                             .name = label,
                             .label = label,
                             .provenance = LabelProvenance::diarizer(),
                             .clusterIDs = std::move(clusters),
                             .talkSeconds = talkSeconds,
                             .turnCount = turnCount});
}

// Arguments of turn, given by name. Designated initializers must follow the order of declaration,
// so moving a field here breaks callers that name it out of order. Fields left out take the
// defaults.
struct TurnFields {
    std::string id;
    std::optional<std::string> speakerID;
    double start = 0;
    double end = 0;
    std::vector<WordSpan> spans;
    std::vector<std::string> otherClusters = {};
    std::string track = "mic";
    std::optional<ShortInterjection> interjection = std::nullopt;
    bool overlap = false;
    // A finite value, so a turn has an ordinary score unless a test sets another.
    double score = 0.75;
};

inline ProjectedTurn turn(TurnFields fields) {
    return ProjectedTurn{.id = fields.id,
                         .track = fields.track,
                         .start = fields.start,
                         .end = fields.end,
                         .speakerID = fields.speakerID,
                         .spans = fields.spans,
                         .overlap = fields.overlap,
                         .otherClusters = fields.otherClusters,
                         .assignmentScore = fields.score,
                         .interjection = fields.interjection};
}

inline SpeakerProjection projection(std::string runID, std::string transcriptID, std::vector<ProjectedSpeaker> speakers,
                                    std::vector<ProjectedTurn> shown) {
    SpeakerProjection p;
    p.runID = std::move(runID);
    p.transcriptID = std::move(transcriptID);
    p.speakers = std::move(speakers);
    // All three lists get the same turns, so these projections have nothing that is hidden. The
    // last assignment moves the list away and must stay last.
    p.turns = shown;
    p.shownTurns = shown;
    p.shownTurnsWithHidden = std::move(shown);
    return p;
}

inline DiarizationRun run(std::string id, std::string transcriptID) {
    DiarizationRun r;
    r.id = std::move(id);
    // The same session ID as in metadata, so run and document belong together.
    r.sessionID = "S1";
    r.transcriptID = std::move(transcriptID);
    return r;
}

inline ExportMetadata metadata(AudioSource source = AudioSource::microphoneAndSystem) {
    // The start is 2024-01-15 03:30 UTC and the length 3725 s is 1:02:05. Tests expect these as
    // text, along with the name "Weekly sync".
    return ExportMetadata{"S1", "Weekly sync", dateFromUnixSeconds(1705289400), 3725, source, "en-CA",
                          SpeechBackend::speech, "UTC"};
}

inline ExportDocument document(Transcript transcript, std::optional<SpeakerProjection> p = std::nullopt,
                               std::vector<TimelineGap> gaps = {}, std::vector<TimelineMarker> markers = {},
                               AudioSource source = AudioSource::microphoneAndSystem) {
    // Heading, summary and run are not set here. Tests that need them assign them to the returned
    // document.
    return ExportDocument{.metadata = metadata(source),
                          .transcript = std::move(transcript),
                          .projection = std::move(p),
                          .gaps = std::move(gaps),
                          .markers = std::move(markers)};
}

}  // namespace auren::ExportTestRecords
