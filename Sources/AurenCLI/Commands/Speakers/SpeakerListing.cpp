/*
 * Turns a loaded meeting into a plain value and that value into JSON. The constructor copies the
 * session, run and edit figures first, then the speakers, and last, when asked, the turns, whose
 * labels are looked up among the speakers just copied. The to_json overloads then pass one struct
 * each to JSONFields::encode with its own field table, so the two halves meet only in the structs.
 */
#include "AurenCLI/Commands/Speakers/SpeakerListing.hpp"

#include <map>
#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"

namespace auren {

using nlohmann::json;

namespace {

// Copies by hand, so a field added to ProjectedSpeaker stays out of the printed document until it
// is added here, to the struct and to its field table.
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
    // The missing ID is tested first because both later branches dereference it.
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
    // The spans are resolved against `transcript`, so the caller passes the one from the same
    // snapshot as the turns.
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
    // Both the run and its engine may be absent; `engine` then stays empty. An engine "abc" of
    // version "1.2" gives "abc 1.2".
    if (snapshot.run && snapshot.run->engine) {
        engine = snapshot.run->engine->engine + " " + snapshot.run->engine->engineVersion;
    }
    edits.applied = static_cast<std::int64_t>(view.appliedEditIDs.size());
    edits.reverted = static_cast<std::int64_t>(view.revertedEditIDs.size());
    for (const StaleEdit& stale : view.staleEdits) edits.stale.push_back(Stale{stale.editID, stale.reason});
    // The counts have two sources: the view knows which edits took effect, the journal which lines
    // could not be read.
    edits.otherRuns = view.otherRunEditCount;
    edits.unreadable = snapshot.journal.unreadableLines;
    edits.tornTail = snapshot.journal.tornTail;
    speakers.reserve(view.speakers.size());
    for (const ProjectedSpeaker& speaker : view.speakers) speakers.push_back(listedSpeaker(speaker));
    // Leaves `turns` without a value, which differs from the empty list a meeting without turns
    // gets below.
    if (!includeTurns) return;
    // Two speakers sharing an ID: the first one's label.
    std::map<std::string, std::string> labels;
    // emplace keeps the entry already there, where assigning through [] would let the last speaker
    // win. It reads the member filled above, so the speakers must be copied first.
    for (const Speaker& speaker : speakers) labels.emplace(speaker.id, speaker.label);
    // Gives the optional an empty vector, which must exist before the reserve and push_back calls
    // go through it.
    turns.emplace();
    turns->reserve(view.turns.size());
    for (const ProjectedTurn& turn : view.turns) turns->push_back(listedTurn(turn, labels, snapshot.transcript));
}

namespace {

// These tables decide what is printed: a struct field not named in its table never reaches the
// JSON, and renaming one changes the key other programs read.
const auto listingFields = AUREN_JSON_FIELDS(SpeakerListing, schemaVersion, session, runID, transcriptID, transcriptChanged,
                                             engine, edits, speakers, turns);
const auto listingSessionFields = AUREN_JSON_FIELDS(SpeakerListing::SessionInfo, id, name);
const auto listingEditsFields =
    AUREN_JSON_FIELDS(SpeakerListing::Edits, applied, reverted, stale, otherRuns, unreadable, tornTail);
const auto listingStaleFields = AUREN_JSON_FIELDS(SpeakerListing::Stale, editID, reason);
const auto listingSpeakerFields =
    AUREN_JSON_FIELDS(SpeakerListing::Speaker, id, ordinal, name, label, explicitName, profileID, provenance, automatic,
                      suggestion, rejectedProfileIDs, clusterIDs, talkSeconds, turnCount);
const auto listingSuggestionFields = AUREN_JSON_FIELDS(SpeakerListing::Suggestion, profileID, profileName, distance);
const auto listingTurnFields =
    AUREN_JSON_FIELDS(SpeakerListing::Turn, id, track, start, end, speakerID, label, score, overlap, uncertain, reassigned,
                      modified, excludedFromEnrollment, text);

}  // namespace

// The JSON library finds these overloads through the argument's namespace, so they stay in auren,
// outside the unnamed namespace, with one for each nested struct.
void to_json(json& j, const SpeakerListing& value) { JSONFields::encode(j, value, listingFields); }
void to_json(json& j, const SpeakerListing::SessionInfo& value) { JSONFields::encode(j, value, listingSessionFields); }
void to_json(json& j, const SpeakerListing::Edits& value) { JSONFields::encode(j, value, listingEditsFields); }
void to_json(json& j, const SpeakerListing::Stale& value) { JSONFields::encode(j, value, listingStaleFields); }
void to_json(json& j, const SpeakerListing::Speaker& value) { JSONFields::encode(j, value, listingSpeakerFields); }
void to_json(json& j, const SpeakerListing::Suggestion& value) {
    JSONFields::encode(j, value, listingSuggestionFields);
}
void to_json(json& j, const SpeakerListing::Turn& value) { JSONFields::encode(j, value, listingTurnFields); }

}  // namespace auren
