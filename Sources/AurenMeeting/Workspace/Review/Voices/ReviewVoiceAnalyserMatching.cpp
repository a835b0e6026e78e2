// A review's voice matching: the thresholds, matching only when its
// inputs changed, and keeping the voices in step with the shown labels and
// the snapshot.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenSpeakers/Recognition/MeetingVoiceMatcher.hpp"

namespace auren {

// Everything the matching depends on is gathered into a key, and the matcher runs only when that
// key differs from the one of the last matching. An input added to the matching must therefore be
// added to the key too, or a change in it goes unnoticed.
void ReviewVoiceAnalyser::refreshVoiceMatches() {
    session_.requireMainThread();
    const bool matchable = session_.state().profiles && !voices_.embeddings().empty() && voices_.runID() &&
                           session_.state().projection && *voices_.runID() == session_.state().projection->runID &&
                           session_.state().snapshot.journal.isComplete();
    if (!matchable) {
        if (!(session_.state().voiceMatches == MeetingVoiceMatches::empty())) session_.state().voiceMatches = MeetingVoiceMatches::empty();
        // Without this, inputs that become matchable again unchanged would equal the old key, and
        // the early return below would leave the matches empty.
        voices_.forgetMatchKey();
        return;
    }

    const SpeakerProjection& projection = *session_.state().projection;
    // Embeddings enter the key only as a count, so replacing two of them with two others does not
    // change this field. Code that swaps embeddings under unchanged turns has to drop the key
    // itself, as refreshVoicesForProjection does.
    ReviewVoiceMatchKey key{.runID = projection.runID,
                      .thresholds = session_.suggestions().voiceThresholds(),
                      .embeddings = static_cast<std::int64_t>(voices_.embeddings().size())};
    // Only the person IDs are taken, so renaming a profile alone does not cause a new matching.
    for (const auto& [person, name] : session_.state().profileNames) key.people.insert(person);
    for (const ProjectedTurn& turn : projection.turns) {
        key.turns.push_back({turn.id, turn.speakerID, MeetingVoiceMatcher::usable(turn), turn.track});
    }
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        key.speakers.push_back({speaker.id, speaker.name, speaker.profileID, MeetingVoiceMatcher::isCandidate(speaker),
                                speaker.rejectedProfileIDs});
    }
    if (voices_.matchKey() == key) return;

    // People and thresholds are copied out first, because the key is moved into voices_ before the
    // matcher is called.
    std::set<std::string> people = key.people;
    const MeetingVoiceThresholds thresholds = key.thresholds;
    voices_.matched(std::move(key));
    session_.state().voiceMatches = MeetingVoiceMatcher::match(projection, voices_.embeddings(), thresholds, std::move(people));
}

// This only brings the embeddings up to date and drops the key; the matching itself happens at the
// next refreshVoiceMatches.
void ReviewVoiceAnalyser::refreshVoicesForProjection() {
    session_.requireMainThread();
    if (!session_.state().voiceAnalysis.isReady() || !voices_.runID() || !session_.state().projection ||
        *voices_.runID() != session_.state().projection->runID || session_.editQueue().closed() || !session_.state().snapshot.run ||
        !session_.state().snapshot.projection) {
        return;
    }
    // The turns come from the snapshot's projection, the same source startVoiceAnalysis uses, so
    // both agree on which turns a pass covers. A single uncovered turn restarts the whole pass,
    // not just its track.
    for (const ProjectedTurn& turn : ReviewVoices::passTurns(*session_.state().snapshot.projection, *session_.state().snapshot.run)) {
        if (!session_.state().voiceCache->covers(*voices_.runID(), TurnRef(turn))) {
            startVoiceAnalysis();
            return;
        }
    }
    std::vector<TurnRef> shown;
    for (const ProjectedTurn& turn : session_.state().projection->turns) shown.emplace_back(turn);
    std::map<std::string, TurnEmbedding> embeddings = session_.state().voiceCache->embeddings(*voices_.runID(), shown);
    // Only the map keys are compared, not the voices. Maps iterate in key order, so {t1, t2}
    // against {t1, t3} differs at the second entry, and maps of different sizes are unequal.
    const bool sameTurns = std::equal(embeddings.begin(), embeddings.end(), voices_.embeddings().begin(),
                                      voices_.embeddings().end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; });
    if (sameTurns) return;
    voices_.setEmbeddings(std::move(embeddings));
    voices_.forgetMatchKey();
}

void ReviewVoiceAnalyser::updateVoiceAnalysis() {
    session_.requireMainThread();
    if (!session_.state().analyseVoices) return;
    if (session_.state().snapshot.audioDeleted) {
        // Once the run is forgotten and the analysis is off, further updates with deleted audio do
        // nothing.
        if (voices_.runID() || !session_.state().voiceAnalysis.isOff()) session_.engine()->dropVoices(session_);
        return;
    }
    if (session_.editQueue().closed()) return;
    std::optional<std::string> runID;
    if (session_.state().snapshot.run) runID = session_.state().snapshot.run->id;
    // A failed pass keeps its run ID and does not count as off, so it is not started again here. A
    // pass that was stopped while running shows off, so the next update does start one.
    if (voices_.runID() != runID || session_.state().voiceAnalysis.isOff()) startVoiceAnalysis();
}

}  // namespace auren
