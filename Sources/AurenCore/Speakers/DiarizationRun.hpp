#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/AlignmentInfo.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"
#include "AurenCore/Speakers/DroppedWords.hpp"
#include "AurenCore/Speakers/RemovedSegmentTurns.hpp"
#include "AurenCore/Speakers/SessionSpeaker.hpp"
#include "AurenCore/Speakers/SpeakerTurn.hpp"
#include "AurenCore/Speakers/TrackDiarization.hpp"

namespace auren {

// One complete speaker labelling of one transcript revision, stored once as
// speakers/runs/<id>.json and never changed. Every word span in it points
// into the revision named by `transcriptID`.
struct DiarizationRun {
    std::int64_t schemaVersion = 1;
    std::string id;
    std::string sessionID;
    Date createdAt{};
    std::string transcriptID;
    std::optional<DiarizationEngineInfo> engine;
    AlignmentInfo alignment;
    std::vector<TrackDiarization> tracks;
    std::vector<SessionSpeaker> speakers;
    std::vector<SpeakerTurn> turns;
    std::vector<DroppedWords> droppedWords;
    // On a run carried onto a newer revision: the run that first made these labels.
    std::optional<std::string> labelling;
    // Absent and empty differ.
    std::optional<std::vector<RemovedSegmentTurns>> removedSegments;

    // The identity of the labelling this run carries: `labelling`, else `id`.
    const std::string& labellingID() const noexcept { return labelling ? *labelling : id; }

    // Whether the deleted words of `segmentID` can be restored: the first
    // removed-segment entry for it still names a turn of this run.
    bool canRestoreRemovedWords(std::string_view segmentID) const;

    // The removed-segment entries of a copy of this run after a word edit
    // removed the words [first, end) of `segmentID`: the existing entries but
    // one for that segment, then a new entry holding the turns whose spans in
    // the segment overlap the removed words, with their timing as it is now.
    std::vector<RemovedSegmentTurns> removedSegmentsAfterRemoving(std::string_view segmentID, std::int64_t first,
                                                                  std::int64_t end) const;

    bool operator==(const DiarizationRun&) const = default;
};

void to_json(nlohmann::json& j, const DiarizationRun& value);
void fromJSON(const JSONReader& reader, DiarizationRun& value);
// The same reading as fromJSON, straight from the parser's events.
void readJSONMembers(JSONMembers& members, DiarizationRun& value);

}  // namespace auren
