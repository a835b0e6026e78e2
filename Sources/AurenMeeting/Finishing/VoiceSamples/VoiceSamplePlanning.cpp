/*
 * Brings the voice samples learned from one meeting into step with its current speaker labels.
 * plan compares input digests and decides for each person whether to extract, remove or leave
 * alone; changes joins those plans with the embeddings computed in between; apply edits the
 * database it is given. The first two only read their inputs. apply looks up people and samples
 * afresh and drops a new sample that no longer fits, so the database may have moved on since the
 * plan was made.
 */
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSamplePlanning.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenSpeakers/Voices/VoiceEnrollment.hpp"

namespace auren::VoiceProfileService {

namespace {

// The pointer leads into the person's own sample list and holds only until that list changes; null
// means nothing was learned from this meeting.
const VoiceprintSample* samplePlanningFirstFrom(const SpeakerProfile& person, const std::string& sessionID) {
    const auto found = std::find_if(person.samples.begin(), person.samples.end(),
                                    [&](const VoiceprintSample& sample) { return sample.sessionID == sessionID; });
    return found != person.samples.end() ? &*found : nullptr;
}

// The result points into the database, so the caller edits the stored person directly.
SpeakerProfile* samplePlanningPerson(SpeakerProfileDatabase& database, const std::string& profileID) {
    const auto found = std::find_if(database.profiles.begin(), database.profiles.end(),
                                    [&](const SpeakerProfile& person) { return person.id == profileID; });
    return found != database.profiles.end() ? &*found : nullptr;
}

// Whether a sample learned from a run of the head's labelling already
// stands for exactly the audio the person's speakers have now: some
// projection of that run still gives the sample's digest, and the speakers
// and their turns' tracks and times there are those of `speakerIDs` now.
bool samplePlanningRetargetedInStep(const VoiceprintSample& existing, const std::vector<SpeakerProjection>& projections,
                                    const std::vector<std::string>& speakerIDs, const SpeakerProjection& projection) {
    for (const SpeakerProjection& earlier : projections) {
        // The caller has to make sure that the sample has a digest. The first projection that
        // reproduces it decides the answer, and later ones are not tried.
        if (VoiceEnrollment::inputDigest(existing.speakerIDs, earlier) != *existing.inputDigest) continue;
        return VoiceEnrollment::AudioInputs::of(speakerIDs, projection)
            .same(VoiceEnrollment::AudioInputs::of(existing.speakerIDs, earlier));
    }
    return false;
}

// The sample an extract plan comes to, or nothing when no embedding of its
// turns makes one.
std::optional<VoiceprintSample> samplePlanningLearned(const SamplePlan& plan,
                                                      const std::map<std::string, TurnEmbedding>& embeddings,
                                                      const SampleMeeting& meeting, double minSampleSeconds,
                                                      const SampleStamp& stamp) {
    const SpeakerSessionSnapshot& snapshot = meeting.snapshot;
    const DiarizationRun& run = meeting.run;
    const SpeakerProjection& projection = meeting.projection;
    // Collected in the plan's turn order. Turns without an embedding are passed over, and
    // embeddings of turns outside the plan are ignored.
    std::vector<TurnEmbedding> found;
    for (const ProjectedTurn& turn : plan.turns) {
        const auto embedding = embeddings.find(turn.id);
        if (embedding != embeddings.end()) found.push_back(embedding->second);
    }
    auto result = VoiceEnrollment::sample(plan.speakerIDs, projection, run, found, minSampleSeconds);
    if (!result) return std::nullopt;
    VoiceprintSample sample;
    // A sample learned again keeps its ID, and further down its date of adding, so it remains the
    // same entry with new contents.
    if (plan.existing) {
        sample.id = plan.existing->id;
    } else {
        sample.id = stamp.newSampleID ? stamp.newSampleID() : newUUIDString();
    }
    sample.sessionID = snapshot.manifest.id;
    sample.sessionName = snapshot.sessionName();
    sample.speakerIDs = plan.speakerIDs;
    sample.speechSeconds = result->speechSeconds;
    sample.embedding = std::move(result->vector);
    sample.condition = result->condition;
    sample.weak = result->weak;
    sample.droppedOutlierTurns = result->droppedOutlierTurns;
    sample.addedAt = plan.existing ? plan.existing->addedAt : stamp.now;
    sample.generation = stamp.generation;
    // Storing the plan's digest is what lets the next plan skip this person for as long as the
    // speakers' input stays the same.
    sample.inputDigest = plan.digest;
    return sample;
}

void samplePlanningUpsert(const SampleChange::Upsert& change, SpeakerProfileDatabase& database,
                          const std::string& sessionID, const std::optional<EmbeddingModelID>& model) {
    // Checked again at this point, because remembering voices may have been switched off since the
    // plan was made.
    if (!database.rememberVoices || !model) return;
    SpeakerProfile* person = samplePlanningPerson(database, change.profileID);
    if (person == nullptr) return;
    // A person's samples all belong to one embedding model. Another model is taken on only while
    // the list is empty.
    if (person->embeddingModel && *person->embeddingModel != *model && !person->samples.empty()) return;
    const auto current =
        std::find_if(person->samples.begin(), person->samples.end(),
                     [&](const VoiceprintSample& sample) { return sample.sessionID == sessionID; });
    if (current != person->samples.end()) {
        // The change was worked out against one particular sample; if a different one now stands
        // for the meeting, that one is left as it is.
        if (change.replacing && *change.replacing != current->id) return;
        VoiceprintSample replacement = change.sample;
        // The stored entry's ID and date win over those in the change, which matters when a sample
        // turned up where none was expected.
        replacement.id = current->id;
        replacement.addedAt = current->addedAt;
        *current = std::move(replacement);
    } else {
        // The sample to be replaced has gone in the meantime, and adding the new one would undo
        // that removal.
        if (change.replacing) return;
        person->samples.push_back(change.sample);
    }
    person->embeddingModel = model;
}

void samplePlanningRemove(const SampleChange::Remove& change, SpeakerProfileDatabase& database) {
    SpeakerProfile* person = samplePlanningPerson(database, change.profileID);
    if (person == nullptr) return;
    std::erase_if(person->samples, [&](const VoiceprintSample& sample) { return sample.id == change.sampleID; });
    // Without samples nothing ties the person to a model, so the next sample may come from any.
    if (person->samples.empty()) person->embeddingModel.reset();
}

}  // namespace

bool earlierSampleHolds(const VoiceprintSample& sample, const EarlierRunViews& earlierRuns) {
    // With no echo mask there is nothing to see the earlier run through, so the sample is taken to
    // hold.
    if (!earlierRuns.mask) return true;
    const auto source = EarlierRunViews::sourceRun(sample);
    if (!source) return false;
    const auto view = earlierRuns.views.find(*source);
    if (view == earlierRuns.views.end() || !view->second) return false;
    if (!sample.inputDigest) return false;
    // Uses the speakers stored with the sample, not those linked to the person now: the question
    // is whether the mask changed what the sample was learned from.
    return VoiceEnrollment::inputDigest(sample.speakerIDs, *view->second) == *sample.inputDigest;
}

std::vector<SamplePlan> plan(const SpeakerProfileDatabase& database, const SampleMeeting& meeting,
                             const std::set<std::string>& enroll, const EarlierRunViews& earlierRuns,
                             bool extractorAvailable) {
    const SpeakerSessionSnapshot& snapshot = meeting.snapshot;
    const DiarizationRun& run = meeting.run;
    const SpeakerProjection& projection = meeting.projection;
    const std::string& sessionID = snapshot.manifest.id;
    // A run without engine details leaves this empty, which rules out learning; samples can then
    // only be kept or removed.
    std::optional<EmbeddingModelID> model;
    if (run.engine) model = run.engine->embeddingModel;
    const bool learningPossible = database.rememberVoices && extractorAvailable && !snapshot.audioDeleted && model;

    std::vector<SamplePlan> plans;
    for (const SpeakerProfile& person : database.profiles) {
        const VoiceprintSample* first = samplePlanningFirstFrom(person, sessionID);
        // People with no sample from this meeting are considered only when the caller asks to
        // enroll them.
        if (first == nullptr && !enroll.contains(person.id)) continue;
        SamplePlan made;
        made.profileID = person.id;
        if (first != nullptr) made.existing = *first;
        const auto& existing = made.existing;
        made.speakerIDs = linkedSpeakers(person.id, existing, projection, database);
        made.digest = VoiceEnrollment::inputDigest(made.speakerIDs, projection);
        // The sample already matches the current input. One without a digest never compares equal
        // and goes on to the checks below.
        if (existing && existing->inputDigest == made.digest) continue;

        // With a current run "r2", a sample of generation "r1:4" comes from "r1" and counts as
        // earlier; one of "r2:4" does not, and neither does one whose source is unknown.
        const auto source = existing ? EarlierRunViews::sourceRun(*existing) : std::nullopt;
        const bool earlier = source && *source != run.id;
        const bool sameLabelling = earlier && earlierRuns.sameLabelling.contains(*source);
        bool keep = earlier && !sameLabelling && earlierSampleHolds(*existing, earlierRuns);
        made.turns = VoiceEnrollment::candidateTurns(made.speakerIDs, projection);
        if (sameLabelling) {
            const auto retargeted = earlierRuns.retargeted.find(*source);
            if (retargeted != earlierRuns.retargeted.end() && existing->inputDigest) {
                // The audio behind the sample is unchanged although its digest differs, so it
                // stays without being learned again.
                if (samplePlanningRetargetedInStep(*existing, retargeted->second, made.speakerIDs, projection)) continue;
            } else {
                // There is no projection or no digest to compare with, so the old sample is kept
                // as long as its speakers still have turns to stand for.
                keep = !made.speakerIDs.empty() && !made.turns.empty();
            }
        }

        // The run's model is read only once learningPossible has shown that there is one.
        const bool learnable = learningPossible && (!person.embeddingModel || *person.embeddingModel == *model);
        if (!made.speakerIDs.empty() && !made.turns.empty() && learnable) {
            made.action = SamplePlan::Action::extract;
            // Extraction is tried even for a sample worth keeping; the flag decides what happens
            // if it yields nothing.
            made.keepWhenUnlearnable = keep;
        } else if (!existing || keep) {
            // Either there is no sample to remove, or the old one still stands and cannot be
            // replaced now.
            continue;
        } else {
            // The sample is out of date and cannot be learned again, for instance when its
            // speakers are no longer linked or the audio was deleted.
            made.action = SamplePlan::Action::remove;
            made.keepWhenUnlearnable = false;
        }
        plans.push_back(std::move(made));
    }
    return plans;
}

std::vector<SampleChange> changes(const std::vector<SamplePlan>& plans,
                                  const std::map<std::string, TurnEmbedding>& embeddings,
                                  const SampleMeeting& meeting, double minSampleSeconds, bool extractionFailed,
                                  const SampleStamp& stamp) {
    std::vector<SampleChange> made;
    for (const SamplePlan& plan : plans) {
        if (plan.action == SamplePlan::Action::remove) {
            if (plan.existing) made.push_back(SampleChange::remove(plan.profileID, plan.existing->id));
            continue;
        }
        // A failed extraction says nothing about the voices, so existing samples stay; planned
        // removals still go ahead.
        if (extractionFailed) continue;
        auto sample = samplePlanningLearned(plan, embeddings, meeting, minSampleSeconds, stamp);
        if (sample) {
            std::optional<std::string> replacing;
            // Naming the replaced sample lets apply notice when it has been exchanged or removed
            // since.
            if (plan.existing) replacing = plan.existing->id;
            made.push_back(SampleChange::upsert(plan.profileID, std::move(*sample), std::move(replacing)));
        } else if (plan.existing && !plan.keepWhenUnlearnable) {
            // The turns were tried and make no sample, and the old one no longer matches the
            // labels.
            made.push_back(SampleChange::remove(plan.profileID, plan.existing->id));
        }
    }
    return made;
}

void apply(const std::vector<SampleChange>& changes, SpeakerProfileDatabase& database, const std::string& sessionID,
           const std::optional<EmbeddingModelID>& model) {
    // Changes take effect in list order, each seeing the database as the one before left it.
    for (const SampleChange& change : changes) {
        std::visit(
            [&](const auto& value) {
                // The choice has to be made at compile time, because each helper accepts just one
                // of the two kinds of change.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, SampleChange::Upsert>) {
                    samplePlanningUpsert(value, database, sessionID, model);
                } else {
                    samplePlanningRemove(value, database);
                }
            },
            change.value);
    }
}

}  // namespace auren::VoiceProfileService
