#include "AurenCLI/Commands/Speakers/SpeakerListing.hpp"

#include <map>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"

namespace auren {

using nlohmann::json;

namespace {

SpeakerListing::Speaker listedSpeaker(const ProjectedSpeaker& shown) {
    SpeakerListing::Speaker speaker;
    speaker.id = shown.id;
    speaker.ordinal = shown.ordinal;
    speaker.name = shown.name;
    speaker.label = shown.label;
    speaker.explicitName = shown.explicitName;
    speaker.profileID = shown.profileID;
    speaker.provenance = shown.provenance;
    speaker.automatic = shown.isAutomatic;
    if (shown.suggestion) {
        speaker.suggestion =
            SpeakerListing::Suggestion{shown.suggestion->profileID, shown.suggestion->profileName,
                                       shown.suggestion->distance};
    }
    speaker.rejectedProfileIDs = shown.rejectedProfileIDs;
    speaker.clusterIDs = shown.clusterIDs;
    speaker.talkSeconds = shown.talkSeconds;
    speaker.turnCount = shown.turnCount;
    return speaker;
}

SpeakerListing::Turn listedTurn(const ProjectedTurn& shown, const std::map<std::string, std::string>& labels,
                                const Transcript& transcript) {
    SpeakerListing::Turn turn;
    turn.id = shown.id;
    turn.track = shown.track;
    turn.start = shown.start;
    turn.end = shown.end;
    turn.speakerID = shown.speakerID;
    if (!shown.speakerID) {
        turn.label = "Unknown speaker";
    } else if (const auto found = labels.find(*shown.speakerID); found != labels.end()) {
        turn.label = found->second;
    } else {
        turn.label = *shown.speakerID;
    }
    turn.score = shown.assignmentScore;
    turn.overlap = shown.overlap;
    turn.uncertain = shown.uncertain;
    turn.reassigned = shown.reassigned;
    turn.modified = shown.modified;
    turn.excludedFromEnrollment = shown.excludedFromEnrollment;
    turn.text = TranscriptExporter::text(shown.spans, transcript);
    return turn;
}

}  // namespace

SpeakerListing::SpeakerListing(const LoadedSpeakers& loaded, bool includeTurns) {
    const SpeakerSessionSnapshot& snapshot = loaded.snapshot;
    const SpeakerProjection& view = loaded.view;
    session = SessionInfo{snapshot.manifest.id, snapshot.sessionName()};
    runID = view.runID;
    transcriptID = view.transcriptID;
    transcriptChanged = snapshot.transcriptChanged;
    if (snapshot.run && snapshot.run->engine) {
        engine = snapshot.run->engine->engine + " " + snapshot.run->engine->engineVersion;
    }
    edits.applied = static_cast<std::int64_t>(view.appliedEditIDs.size());
    edits.reverted = static_cast<std::int64_t>(view.revertedEditIDs.size());
    for (const StaleEdit& stale : view.staleEdits) edits.stale.push_back(Stale{stale.editID, stale.reason});
    edits.otherRuns = view.otherRunEditCount;
    edits.unreadable = snapshot.journal.unreadableLines;
    edits.tornTail = snapshot.journal.tornTail;
    speakers.reserve(view.speakers.size());
    for (const ProjectedSpeaker& speaker : view.speakers) speakers.push_back(listedSpeaker(speaker));
    if (!includeTurns) return;
    // Two speakers sharing an ID: the first one's label.
    std::map<std::string, std::string> labels;
    for (const Speaker& speaker : speakers) labels.emplace(speaker.id, speaker.label);
    turns.emplace();
    turns->reserve(view.turns.size());
    for (const ProjectedTurn& turn : view.turns) turns->push_back(listedTurn(turn, labels, snapshot.transcript));
}

void to_json(json& j, const SpeakerListing& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["session"] = value.session;
    j["runID"] = value.runID;
    j["transcriptID"] = value.transcriptID;
    j["transcriptChanged"] = value.transcriptChanged;
    AurenJSON::encodeIfPresent(j, "engine", value.engine);
    j["edits"] = value.edits;
    j["speakers"] = value.speakers;
    AurenJSON::encodeIfPresent(j, "turns", value.turns);
}

void to_json(json& j, const SpeakerListing::SessionInfo& value) {
    j = json::object();
    j["id"] = value.id;
    j["name"] = value.name;
}

void to_json(json& j, const SpeakerListing::Edits& value) {
    j = json::object();
    j["applied"] = value.applied;
    j["reverted"] = value.reverted;
    j["stale"] = value.stale;
    j["otherRuns"] = value.otherRuns;
    j["unreadable"] = value.unreadable;
    j["tornTail"] = value.tornTail;
}

void to_json(json& j, const SpeakerListing::Stale& value) {
    j = json::object();
    j["editID"] = value.editID;
    j["reason"] = value.reason;
}

void to_json(json& j, const SpeakerListing::Speaker& value) {
    j = json::object();
    j["id"] = value.id;
    j["ordinal"] = value.ordinal;
    j["name"] = value.name;
    j["label"] = value.label;
    AurenJSON::encodeIfPresent(j, "explicitName", value.explicitName);
    AurenJSON::encodeIfPresent(j, "profileID", value.profileID);
    j["provenance"] = value.provenance;
    j["automatic"] = value.automatic;
    AurenJSON::encodeIfPresent(j, "suggestion", value.suggestion);
    j["rejectedProfileIDs"] = value.rejectedProfileIDs;
    j["clusterIDs"] = value.clusterIDs;
    j["talkSeconds"] = value.talkSeconds;
    j["turnCount"] = value.turnCount;
}

void to_json(json& j, const SpeakerListing::Suggestion& value) {
    j = json::object();
    j["profileID"] = value.profileID;
    j["profileName"] = value.profileName;
    j["distance"] = value.distance;
}

void to_json(json& j, const SpeakerListing::Turn& value) {
    j = json::object();
    j["id"] = value.id;
    j["track"] = value.track;
    j["start"] = value.start;
    j["end"] = value.end;
    AurenJSON::encodeIfPresent(j, "speakerID", value.speakerID);
    j["label"] = value.label;
    j["score"] = value.score;
    j["overlap"] = value.overlap;
    j["uncertain"] = value.uncertain;
    j["reassigned"] = value.reassigned;
    j["modified"] = value.modified;
    j["excludedFromEnrollment"] = value.excludedFromEnrollment;
    j["text"] = value.text;
}

}  // namespace auren
