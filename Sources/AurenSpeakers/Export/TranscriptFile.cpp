/*
 * Builds the record of the JSON export and turns it into a JSON value. The constructors copy what
 * they need out of an ExportContent, and the to_json overloads, which the JSON library finds by
 * argument type, then write the record part by part. Turns have a path of their own through
 * turnValue, so they can be written with the record or apart from it.
 */
#include "AurenSpeakers/Export/TranscriptFile.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

namespace {

// For keys that stay in the file even without a value: an absent optional becomes null.
template <class T>
nlohmann::json transcriptFileValueOrNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// The delegated constructor fills everything else first; the turns are then copied in the
// content's order.
TranscriptFile::TranscriptFile(const ExportContent& content) : TranscriptFile(content, WithoutTurns{}) {
    turns.reserve(content.turns.size());
    for (const auto& turn : content.turns) turns.push_back(TurnEntry{turn});
}

TranscriptFile::TranscriptFile(const ExportContent& content, WithoutTurns)
    : session{content.document.metadata}, transcriptID(content.document.transcript.id) {
    const auto& transcriptLanguages = content.document.transcript.languages;
    // The same threshold of two that SegmentLanguages uses; a transcript listing a single language
    // leaves the field absent.
    if (transcriptLanguages && transcriptLanguages->size() >= 2) languages = transcriptLanguages;
    // Without a run these three stay absent, and to_json writes each of them as null.
    if (const DiarizationRun* run = content.run()) {
        runID = run->id;
        engine = run->engine;
        alignment = run->alignment;
    }
    // Without a projection the speaker list stays empty and the counts stay 0, so the file still
    // has both keys.
    if (const SpeakerProjection* projection = content.projection()) {
        for (const auto& speaker : projection->speakers) speakers.push_back(SpeakerEntry{speaker});
        edits.applied = static_cast<std::int64_t>(projection->appliedEditIDs.size());
        edits.stale = static_cast<std::int64_t>(projection->staleEdits.size());
        edits.otherRuns = projection->otherRunEditCount;
    }
    gaps = content.gaps;
    markers = content.markers;
    if (const ExportSummary* kept = content.summary()) {
        const auto& s = *kept;
        // Filled by position, so the order must follow SummaryEntry's declaration. Title, summary
        // and model are all strings, and so are the elements of both lists; swapping two of a kind
        // would still compile and put text under the wrong key.
        summary = SummaryEntry{s.title, s.summary, s.points, s.actions, s.model};
    }
}

void to_json(nlohmann::json& j, const TranscriptFile::SessionEntry& value) {
    const ExportMetadata& m = value.metadata;
    j = nlohmann::json::object();
    j["backend"] = m.backend;
    j["createdAt"] = ISO8601::format(m.createdAt);
    j["durationSeconds"] = m.durationSeconds;
    j["id"] = m.sessionID;
    j["locale"] = m.locale;
    j["name"] = m.name;
    j["source"] = m.source;
}

void to_json(nlohmann::json& j, const TranscriptFile::SpeakerEntry& value) {
    const ProjectedSpeaker& s = value.speaker;
    j = nlohmann::json::object();
    j["automatic"] = s.isAutomatic;
    j["id"] = s.id;
    j["label"] = s.label;
    j["name"] = s.name;
    j["ordinal"] = s.ordinal;
    j["profileID"] = transcriptFileValueOrNull(s.profileID);
    j["provenance"] = s.provenance;
    j["talkSeconds"] = s.talkSeconds;
    j["turnCount"] = s.turnCount;
}

// Also serves TurnEntry's to_json, so a turn written apart from the record has the same form as
// one written within it.
nlohmann::json TranscriptFile::turnValue(const ExportTurn& t) {
    nlohmann::json j = nlohmann::json::object();
    j["end"] = t.end;
    j["id"] = t.id;
    // The key appears only on attached turns; other turns have no "interjection" key at all, not a
    // null one.
    if (t.attached) j["interjection"] = "attached";
    AurenJSON::encodeIfPresent(j, "languages", t.languages);
    j["otherSpeakers"] = t.otherSpeakerIDs;
    j["overlap"] = t.overlap;
    j["score"] = t.score;
    j["speakerID"] = transcriptFileValueOrNull(t.speakerID);
    j["start"] = t.start;
    j["text"] = t.text;
    j["timing"] = t.timing;
    j["track"] = transcriptFileValueOrNull(t.track);
    // Carries the turn's spans, which refer to words by segment and range; the readable words are
    // under "text".
    j["words"] = t.spans;
    return j;
}

void to_json(nlohmann::json& j, const TranscriptFile::TurnEntry& value) { j = TranscriptFile::turnValue(value.turn); }

// The members to be written; one added to EditCounts must be listed here too to reach the file.
constexpr auto transcriptFileEditCountsWrittenFields =
    AUREN_JSON_FIELDS(TranscriptFile::EditCounts, applied, otherRuns, stale);

void to_json(nlohmann::json& j, const TranscriptFile::EditCounts& value) {
    JSONFields::encode(j, value, transcriptFileEditCountsWrittenFields);
}

constexpr auto transcriptFileSummaryEntryWrittenFields =
    AUREN_JSON_FIELDS(TranscriptFile::SummaryEntry, actions, model, points, summary, title);

void to_json(nlohmann::json& j, const TranscriptFile::SummaryEntry& value) {
    JSONFields::encode(j, value, transcriptFileSummaryEntryWrittenFields);
}

// The nested values go through the overloads above. Absent values are treated in two ways: with no
// run, "runID", "engine" and "alignment" are null, whereas "languages" and "summary" are left out
// when they have no value.
void to_json(nlohmann::json& j, const TranscriptFile& value) {
    j = nlohmann::json::object();
    j["alignment"] = transcriptFileValueOrNull(value.alignment);
    j["edits"] = value.edits;
    j["engine"] = transcriptFileValueOrNull(value.engine);
    j["format"] = TranscriptFile::formatName;
    j["gaps"] = value.gaps;
    AurenJSON::encodeIfPresent(j, "languages", value.languages);
    j["markers"] = value.markers;
    j["runID"] = transcriptFileValueOrNull(value.runID);
    j["schemaVersion"] = TranscriptFile::schemaVersion;
    j["session"] = value.session;
    j["speakers"] = value.speakers;
    AurenJSON::encodeIfPresent(j, "summary", value.summary);
    j["transcriptID"] = value.transcriptID;
    j["turns"] = value.turns;
}

}  // namespace auren
