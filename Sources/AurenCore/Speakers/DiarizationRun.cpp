/*
 * Answers whether words removed from a transcript segment can come back, and builds the records
 * that this answer rests on. removedSegmentsAfterRemoving stores the ids and timing of the
 * affected turns by segment; canRestoreRemovedWords later looks those ids up among the run's
 * turns. Neither changes the run. One field list drives its JSON coding.
 */
#include "AurenCore/Speakers/DiarizationRun.hpp"

#include <algorithm>
#include <iterator>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"

namespace auren {

bool DiarizationRun::canRestoreRemovedWords(std::string_view segmentID) const {
    if (!removedSegments) return false;
    const auto entry = std::find_if(removedSegments->begin(), removedSegments->end(),
                                    [&](const RemovedSegmentTurns& e) { return e.segmentID == segmentID; });
    if (entry == removedSegments->end()) return false;
    // One surviving turn is enough, so an entry without turn ids gives false.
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
    // `before` starts as an empty list, not absent, so the dereference in the loop is valid.
    RemovedSegmentTurns entry{std::string(segmentID), {}, std::vector<SpeakerTurnTimes>{}};
    for (const auto& turn : turns) {
        // Ranges are half-open: span [2, 5) overlaps removal [4, 7), but not [5, 7), since 5 < 5
        // fails.
        const bool touched = std::any_of(turn.spans.begin(), turn.spans.end(), [&](const WordSpan& span) {
            return span.segmentID == segmentID && span.first < end && first < span.end;
        });
        if (!touched) continue;
        entry.turnIDs.push_back(turn.id);
        entry.before->push_back(SpeakerTurnTimes{turn.id, turn.spans, turn.start, turn.end, turn.timing});
    }
    // Added even when no turn was touched.
    entries.push_back(std::move(entry));
    return entries;
}

constexpr auto diarizationRunFields =
    AUREN_JSON_FIELDS(DiarizationRun, schemaVersion, id, sessionID, createdAt, transcriptID, engine, alignment, tracks,
        speakers, turns, droppedWords, labelling, removedSegments);

AUREN_JSON_FIELD_FUNCTIONS(DiarizationRun, diarizationRunFields)

}  // namespace auren
