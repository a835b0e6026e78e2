/*
 * Turns a diarization run into the state that edits are later replayed on. Listed speakers are
 * copied first, because the pass over the turns looks each turn's speaker up among them and makes
 * an entry for one it does not find. Speakers and turns refer to each other by id, and the turn
 * index maps a turn id to its position in the turn list.
 */
#include "AurenSpeakers/Projection/ProjectionState.hpp"

#include <algorithm>
#include <limits>

#include "AurenCore/Text/Unicode.hpp"

namespace auren {

ProjectionState ProjectionState::make(const DiarizationRun& run, std::size_t room) {
    ProjectionState state;
    for (const SessionSpeaker& speaker : run.speakers) {
        if (state.speakers.contains(speaker.id)) continue;
        ProjectionSpeakerState entry;
        entry.id = speaker.id;
        entry.ordinal = speaker.ordinal;
        entry.clusterIDs = speaker.clusterIDs;
        entry.isChannel = std::holds_alternative<LabelProvenance::ChannelAssumption>(speaker.provenance.value);
        // Only a channel speaker keeps a name from the run, and a name of nothing but whitespace
        // counts as no name.
        if (entry.isChannel && speaker.displayName) {
            std::string trimmed = Unicode::trimmedWhitespace(*speaker.displayName);
            if (!trimmed.empty()) entry.channelName = std::move(trimmed);
        }
        state.maxOrdinal = std::max(state.maxOrdinal, speaker.ordinal);
        state.speakers.emplace(speaker.id, std::move(entry));
    }
    std::set<std::string> madeFromTurns;
    state.turns.reserve(run.turns.size() + room);
    state.turnIndex.reserve(run.turns.size() + room);
    for (const SpeakerTurn& turn : run.turns) {
        if (turn.speakerID && !state.speakers.contains(*turn.speakerID)) {
            // Numbers go on after the largest listed ordinal: with speakers 1 and 3 listed, the
            // first made speaker gets 4.
            if (state.maxOrdinal < std::numeric_limits<std::int64_t>::max()) ++state.maxOrdinal;
            ProjectionSpeakerState made;
            made.id = *turn.speakerID;
            made.ordinal = state.maxOrdinal;
            state.speakers.emplace(made.id, made);
            madeFromTurns.insert(made.id);
        }
        // Only made speakers collect clusters from their turns; a listed speaker keeps exactly the
        // run's list.
        if (turn.speakerID && turn.clusterID && madeFromTurns.contains(*turn.speakerID)) {
            auto& clusters = state.speakers[*turn.speakerID].clusterIDs;
            if (std::find(clusters.begin(), clusters.end(), *turn.clusterID) == clusters.end())
                clusters.push_back(*turn.clusterID);
        }
        // The size before the push is the position this turn is about to take.
        state.turnIndex.emplace(turn.id, state.turns.size());
        ProjectionTurnState entry;
        entry.id = turn.id;
        entry.track = turn.track;
        entry.start = turn.start;
        entry.end = turn.end;
        entry.speakerID = turn.speakerID;
        entry.machineSpeakerID = turn.speakerID;
        entry.clusterID = turn.clusterID;
        entry.spans = turn.spans;
        entry.overlap = turn.overlap;
        entry.otherClusters = turn.otherClusters;
        entry.assignmentScore = turn.assignmentScore;
        entry.timing = turn.timing;
        state.turns.push_back(std::move(entry));
    }
    return state;
}

}  // namespace auren
