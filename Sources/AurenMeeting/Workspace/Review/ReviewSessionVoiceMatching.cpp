// ReviewSession's voice matching: the thresholds, matching only when its
// inputs changed, and keeping the voices in step with the shown labels and
// the snapshot.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceMatcher.hpp"

namespace auren {

// Matches the projection on show, not the snapshot's own, and only when the key built from its
// inputs differs from the key of the last match. Embeddings worked out for another run do not
// count as matchable.
void ReviewSession::refreshVoiceMatches() {
    requireMainThread();
    const bool matchable = state_.profiles && !voices_.embeddings().empty() && voices_.runID() &&
                           state_.projection && *voices_.runID() == state_.projection->runID &&
                           state_.snapshot.journal.isComplete();
    if (!matchable) {
        if (!(state_.voiceMatches == MeetingVoiceMatches::empty())) state_.voiceMatches = MeetingVoiceMatches::empty();
        // Without this, inputs that become matchable again unchanged would equal the old key, and
        // the emptied matches would stay empty.
        voices_.forgetMatchKey();
        return;
    }

    const SpeakerProjection& projection = *state_.projection;
    // The key holds just the number of embeddings, not their contents, so code that swaps them
    // must forget the key itself.
    VoiceMatchKey key{.runID = projection.runID,
                      .thresholds = suggestions().voiceThresholds(),
                      .embeddings = static_cast<std::int64_t>(voices_.embeddings().size())};
    for (const auto& [person, name] : state_.profileNames) key.people.insert(person);
    for (const ProjectedTurn& turn : projection.turns) {
        key.turns.push_back({turn.id, turn.speakerID, MeetingVoiceMatcher::usable(turn), turn.track});
    }
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        key.speakers.push_back({speaker.id, speaker.name, speaker.profileID, MeetingVoiceMatcher::isCandidate(speaker),
                                speaker.rejectedProfileIDs});
    }
    if (voices_.matchKey() == key) return;

    // Copied out first, because the key is moved into voices_ before the match runs.
    std::set<std::string> people = key.people;
    const MeetingVoiceThresholds thresholds = key.thresholds;
    voices_.matched(std::move(key));
    state_.voiceMatches = MeetingVoiceMatcher::match(projection, voices_.embeddings(), thresholds, std::move(people));
}

// Two projections are used here: the snapshot's decides whether the cache still covers the turns a
// pass would work on, and the shown one decides which embeddings are held.
void ReviewSession::refreshVoicesForProjection() {
    requireMainThread();
    if (!state_.voiceAnalysis.isReady() || !voices_.runID() || !state_.projection ||
        *voices_.runID() != state_.projection->runID || state_.closed || !state_.snapshot.run ||
        !state_.snapshot.projection) {
        return;
    }
    // One uncovered turn restarts the whole analysis, and the held embeddings are then not
    // refreshed from the cache here.
    for (const ProjectedTurn& turn : ReviewVoices::passTurns(*state_.snapshot.projection, *state_.snapshot.run)) {
        if (!state_.voiceCache->covers(*voices_.runID(), TurnRef(turn))) {
            startVoiceAnalysis();
            return;
        }
    }
    std::vector<TurnRef> shown;
    for (const ProjectedTurn& turn : state_.projection->turns) shown.emplace_back(turn);
    std::map<std::string, TurnEmbedding> embeddings = state_.voiceCache->embeddings(*voices_.runID(), shown);
    // Compares turn ids and length, not the embeddings themselves: held turns a and b against
    // shown a and b change nothing, while a, b and c replace the set.
    const bool sameTurns = std::equal(embeddings.begin(), embeddings.end(), voices_.embeddings().begin(),
                                      voices_.embeddings().end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; });
    if (sameTurns) return;
    voices_.setEmbeddings(std::move(embeddings));
    // Needed because a new set of equal size could otherwise give the same key and skip the match.
    voices_.forgetMatchKey();
}

// Deleted audio is handled before the closed check, so a closed review still drops its voices.
void ReviewSession::updateVoiceAnalysis() {
    requireMainThread();
    if (!state_.analyseVoices) return;
    if (state_.snapshot.audioDeleted) {
        if (voices_.runID() || !state_.voiceAnalysis.isOff()) engine_->dropVoices(*this);
        return;
    }
    if (state_.closed) return;
    std::optional<std::string> runID;
    if (state_.snapshot.run) runID = state_.snapshot.run->id;
    // Starts when the snapshot moved to another run, say from r1 to r2, or when nothing is under
    // way or held. Two absent runs compare equal, so then only the off state leads to a start.
    if (voices_.runID() != runID || state_.voiceAnalysis.isOff()) startVoiceAnalysis();
}

}  // namespace auren
