#include "AurenCore/Speakers/DiarizationRun.hpp"

#include <algorithm>
#include <iterator>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"

namespace auren {

using nlohmann::json;

bool DiarizationRun::canRestoreRemovedWords(std::string_view segmentID) const {
    if (!removedSegments) return false;
    const auto entry = std::find_if(removedSegments->begin(), removedSegments->end(),
                                    [&](const RemovedSegmentTurns& e) { return e.segmentID == segmentID; });
    if (entry == removedSegments->end()) return false;
    return std::any_of(entry->turnIDs.begin(), entry->turnIDs.end(), [&](const std::string& turnID) {
        return std::any_of(turns.begin(), turns.end(), [&](const SpeakerTurn& turn) { return turn.id == turnID; });
    });
}

std::vector<RemovedSegmentTurns> DiarizationRun::removedSegmentsAfterRemoving(std::string_view segmentID,
                                                                              std::int64_t first,
                                                                              std::int64_t end) const {
    std::vector<RemovedSegmentTurns> entries;
    if (removedSegments) {
        std::copy_if(removedSegments->begin(), removedSegments->end(), std::back_inserter(entries),
                     [&](const RemovedSegmentTurns& e) { return e.segmentID != segmentID; });
    }
    RemovedSegmentTurns entry{std::string(segmentID), {}, std::vector<SpeakerTurnTimes>{}};
    for (const auto& turn : turns) {
        const bool touched = std::any_of(turn.spans.begin(), turn.spans.end(), [&](const WordSpan& span) {
            return span.segmentID == segmentID && span.first < end && first < span.end;
        });
        if (!touched) continue;
        entry.turnIDs.push_back(turn.id);
        entry.before->push_back(SpeakerTurnTimes{turn.id, turn.spans, turn.start, turn.end, turn.timing});
    }
    entries.push_back(std::move(entry));
    return entries;
}

void to_json(json& j, const DiarizationRun& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["id"] = value.id;
    j["sessionID"] = value.sessionID;
    j["createdAt"] = value.createdAt;
    j["transcriptID"] = value.transcriptID;
    AurenJSON::encodeIfPresent(j, "engine", value.engine);
    j["alignment"] = value.alignment;
    j["tracks"] = value.tracks;
    j["speakers"] = value.speakers;
    j["turns"] = value.turns;
    j["droppedWords"] = value.droppedWords;
    AurenJSON::encodeIfPresent(j, "labelling", value.labelling);
    AurenJSON::encodeIfPresent(j, "removedSegments", value.removedSegments);
}

void fromJSON(const JSONReader& reader, DiarizationRun& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.id = reader.required<std::string>("id");
    value.sessionID = reader.required<std::string>("sessionID");
    value.createdAt = reader.required<Date>("createdAt");
    value.transcriptID = reader.required<std::string>("transcriptID");
    value.engine = reader.optional<DiarizationEngineInfo>("engine");
    value.alignment = reader.required<AlignmentInfo>("alignment");
    value.tracks = reader.required<std::vector<TrackDiarization>>("tracks");
    value.speakers = reader.required<std::vector<SessionSpeaker>>("speakers");
    value.turns = reader.required<std::vector<SpeakerTurn>>("turns");
    value.droppedWords = reader.required<std::vector<DroppedWords>>("droppedWords");
    value.labelling = reader.optional<std::string>("labelling");
    value.removedSegments = reader.optional<std::vector<RemovedSegmentTurns>>("removedSegments");
}

void readJSONMembers(JSONMembers& members, DiarizationRun& value) {
    members.required("schemaVersion", value.schemaVersion);
    members.required("id", value.id);
    members.required("sessionID", value.sessionID);
    members.required("createdAt", value.createdAt);
    members.required("transcriptID", value.transcriptID);
    members.optional("engine", value.engine);
    members.required("alignment", value.alignment);
    members.required("tracks", value.tracks);
    members.required("speakers", value.speakers);
    members.required("turns", value.turns);
    members.required("droppedWords", value.droppedWords);
    members.optional("labelling", value.labelling);
    members.optional("removedSegments", value.removedSegments);
}

}  // namespace auren
