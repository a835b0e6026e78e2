// The parts of voice sample planning that read: the earlier runs of a
// meeting, and the two store queries.

#include <algorithm>
#include <exception>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSamplePlanning.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::VoiceProfileService {

namespace {

// A missing or damaged run or transcript, as opposed to a failure to read.
bool samplePlanningGone(const AurenError& error) {
    // These two kinds are read as "there is nothing usable there". Errors of another kind may pass
    // on a retry, so callers must not record them as a lost run.
    return error.kind() == AurenError::Kind::invalidInput || error.kind() == AurenError::Kind::incomplete;
}

// The transcript `id` of the session; nothing when it is missing or damaged.
std::optional<Transcript> samplePlanningTranscript(const std::string& id, const std::filesystem::path& session,
                                                   const SystemEnv& env) {
    // Only a missing or damaged transcript turns into an empty result. Another error leaves this
    // function, and with it earlierRunViews, so a passing read failure is not mistaken for a lost
    // transcript.
    try {
        return SessionFiles::transcript(id, session, env);
    } catch (const AurenError& error) {
        if (samplePlanningGone(error)) return std::nullopt;
        throw;
    }
}

// Lays the meeting's present journal edits over `run`, whichever run that is, so an earlier run is
// seen with today's corrections. A null `mask` gives the projection without echo masking.
SpeakerProjection samplePlanningProject(const DiarizationRun& run, const Transcript& transcript,
                                        const SpeakerSessionSnapshot& snapshot,
                                        const std::optional<AcousticEchoMask>& mask) {
    return SpeakerProjection::make(run, transcript, snapshot.journal.edits, std::nullopt, {}, mask, false);
}

// The earlier run `id`; nothing when it cannot be had and that is to be
// noted (in `views`, with a mask) or ignored (without one).
std::optional<DiarizationRun> samplePlanningEarlierRun(const std::string& id, const SpeakerSessionSnapshot& snapshot,
                                                       EarlierRunViews& views, const SystemEnv& env) {
    try {
        return SessionSpeakerStore::readRun(id, snapshot.session, env);
    } catch (const AurenError& error) {
        // The mask is tested before the kind of error: without one, even a failure that is not
        // "gone" gives nothing here, while with one such a failure is thrown.
        if (!views.mask) return std::nullopt;
        if (!samplePlanningGone(error)) throw;
    } catch (...) {
        if (!views.mask) return std::nullopt;
        throw;
    }
    // Reached only with a mask and a run that is gone. The key without a projection tells "looked
    // for and not to be had" apart from a run that was never looked up.
    views.views[id] = std::nullopt;
    return std::nullopt;
}

void samplePlanningReadEarlier(const std::string& id, const std::string& headLabelling,
                               const SpeakerSessionSnapshot& snapshot, EarlierRunViews& views, const SystemEnv& env) {
    // Files one earlier run under the head's labelling or under another. `views.mask` must already
    // be set, since it decides what is read and what is recorded.
    const auto earlier = samplePlanningEarlierRun(id, snapshot, views, env);
    if (!earlier) return;
    if (earlier->labellingID() == headLabelling) {
        // Recorded before the transcript is read, so a run whose transcript is gone still counts
        // as one of the head's labelling, only without an entry in `retargeted`.
        views.sameLabelling.insert(id);
        const auto transcript = samplePlanningTranscript(earlier->transcriptID, snapshot.session, env);
        if (!transcript) return;
        std::vector<SpeakerProjection> projections;
        // With a mask the list holds two projections, the masked one first and the unmasked one
        // second; without a mask it holds the unmasked one alone.
        if (views.mask) projections.push_back(samplePlanningProject(*earlier, *transcript, snapshot, views.mask));
        projections.push_back(samplePlanningProject(*earlier, *transcript, snapshot, std::nullopt));
        views.retargeted[id] = std::move(projections);
    } else if (views.mask) {
        const auto transcript = samplePlanningTranscript(earlier->transcriptID, snapshot.session, env);
        if (transcript)
            views.views[id] = samplePlanningProject(*earlier, *transcript, snapshot, views.mask);
        else
            views.views[id] = std::nullopt;
    }
}

bool samplePlanningHasSampleFrom(const SpeakerProfileDatabase& database, const std::string& sessionID) {
    for (const SpeakerProfile& person : database.profiles) {
        for (const VoiceprintSample& sample : person.samples) {
            if (sample.sessionID == sessionID) return true;
        }
    }
    return false;
}

}  // namespace

EarlierRunViews earlierRunViews(const SpeakerProfileDatabase& database, const SpeakerSessionSnapshot& snapshot,
                                const std::string& headRunID, const SystemEnv& env) {
    // The mask has to be in place before the loop, because the helpers below read it from `views`.
    EarlierRunViews views;
    if (snapshot.projection) views.mask = snapshot.projection->acousticEcho();
    const std::string headLabelling = snapshot.run ? snapshot.run->labellingID() : headRunID;
    std::set<std::string> met;
    for (const SpeakerProfile& person : database.profiles) {
        for (const VoiceprintSample& sample : person.samples) {
            if (sample.sessionID != snapshot.manifest.id) continue;
            const auto source = EarlierRunViews::sourceRun(sample);
            // Samples of several people can come from one run. With generations "r1:4" and "r1:9"
            // both sources are "r1"; the second insert fails, so the run is read once.
            if (!source || *source == headRunID || !met.insert(*source).second) continue;
            samplePlanningReadEarlier(*source, headLabelling, snapshot, views, env);
        }
    }
    return views;
}

bool samplesOutOfStep(const std::filesystem::path& session, const SpeakerProfileStore& store, const SystemEnv& env) {
    // The steps go from cheap to costly: a meeting no sample was learned from is answered from the
    // store and the manifest, before a snapshot or an earlier run is loaded.
    try {
        const SpeakerProfileDatabase database = store.load();
        const SessionManifest manifest = SessionArchive::readManifest(session, env);
        if (!samplePlanningHasSampleFrom(database, manifest.id)) return false;
        const SpeakerSessionSnapshot snapshot = SpeakerSessionSnapshot::load(session, {}, true, env);
        // With part of the edits unread the labels may differ from what the user set, so no
        // verdict is given on them.
        if (snapshot.journal.tornTail || snapshot.journal.unreadableLines != 0) return false;
        if (!snapshot.run || !snapshot.projection) return false;
        const EarlierRunViews views = earlierRunViews(database, snapshot, snapshot.run->id, env);
        const SpeakerProjection projection = ProjectionBuilder::unjoined(*snapshot.projection);
        // Nobody is enrolled, so a plan can only come from a sample that is out of step. The
        // extractor counts as available because this only asks and computes nothing.
        return !plan(database, {.snapshot = snapshot, .run = *snapshot.run, .projection = projection}, {}, views, true)
                    .empty();
    } catch (...) {
        return false;
    }
}


}  // namespace auren::VoiceProfileService
