#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Session/TimelineGap.hpp"
#include "AurenCore/Session/TimelineMarker.hpp"
#include "AurenCore/Speakers/AlignmentInfo.hpp"
#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"
#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenSpeakers/Export/ExportMetadata.hpp"
#include "AurenSpeakers/Export/ExportTurn.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"

namespace auren {

// The record of transcript.json ("auren-transcript", schema version 1):
// session facts, speakers and turns as the projection shows them, gaps,
// markers, edit counts, languages and summary. Only ever written.
struct TranscriptFile {
    // The meeting's facts; the time zone is not written.
    struct SessionEntry {
        ExportMetadata metadata;
        bool operator==(const SessionEntry&) const = default;
    };
    // One projected speaker; its own profile id, not the effective one.
    struct SpeakerEntry {
        ProjectedSpeaker speaker;
        bool operator==(const SpeakerEntry&) const = default;
    };
    struct TurnEntry {
        ExportTurn turn;
        bool operator==(const TurnEntry&) const = default;
    };
    struct EditCounts {
        std::int64_t applied = 0;
        std::int64_t stale = 0;
        std::int64_t otherRuns = 0;
        bool operator==(const EditCounts&) const = default;
    };
    struct SummaryEntry {
        std::string title;
        std::string summary;
        std::vector<std::string> points;
        std::vector<std::string> actions;
        std::string model;
        bool operator==(const SummaryEntry&) const = default;
    };

    SessionEntry session;
    std::string transcriptID;
    std::optional<std::string> runID;
    std::optional<DiarizationEngineInfo> engine;
    std::optional<AlignmentInfo> alignment;
    std::vector<SpeakerEntry> speakers;
    std::vector<TurnEntry> turns;
    std::vector<TimelineGap> gaps;
    std::vector<TimelineMarker> markers;
    EditCounts edits;
    std::optional<std::vector<std::string>> languages;  // only with two or more
    std::optional<SummaryEntry> summary;

    explicit TranscriptFile(const ExportContent& content);
    // Everything but the turns, which stay empty: for writing the turns
    // apart from the rest, each as `turnValue` makes it.
    struct WithoutTurns {};
    TranscriptFile(const ExportContent& content, WithoutTurns);

    // One element of "turns".
    static nlohmann::json turnValue(const ExportTurn& turn);

    static constexpr const char* formatName = "auren-transcript";
    static constexpr std::int64_t schemaVersion = 1;

    bool operator==(const TranscriptFile&) const = default;
};

// Non-finite numbers are written as they are; JSONExport turns them into
// null before the text is encoded. Absent optionals are written as null
// where the file keeps the key (runID, engine, alignment, speakerID, …).
void to_json(nlohmann::json& j, const TranscriptFile::SessionEntry& value);
void to_json(nlohmann::json& j, const TranscriptFile::SpeakerEntry& value);
void to_json(nlohmann::json& j, const TranscriptFile::TurnEntry& value);
void to_json(nlohmann::json& j, const TranscriptFile::EditCounts& value);
void to_json(nlohmann::json& j, const TranscriptFile::SummaryEntry& value);
void to_json(nlohmann::json& j, const TranscriptFile& value);

}  // namespace auren
