#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenCore/People/VoiceprintSample.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"
#include "AurenMeeting/Finishing/PeopleStore/LearnedSampleInputs.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/EarlierRunViews.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SampleChange.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SamplePlan.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// Voice sample planning for one meeting: which people need a sample learned
// (again) from its labels, which samples learned from it still hold after a
// new head run or echo mask, what to add, replace or remove once the turn
// embeddings are known, and how that lands in the people database. Pure
// decisions over values already read, but for the reading of earlier runs
// (earlierRunViews) and the two store queries at the end.
namespace VoiceProfileService {

// The speech below which a new sample is weak, when the people database has
// no calibrated thresholds for the run's embedding model.
inline constexpr double defaultMinSampleSeconds = 20;

// What the plan knows of the runs the meeting's samples were learned from
// before the head run: the current projection's echo mask; every earlier
// source run (a sample's generation up to its last colon; the head run
// itself left out) read once: one of the head's labelling goes to
// `sameLabelling` and, when its transcript reads, to `retargeted`; another,
// only with a mask, to `views`. A run or transcript that is missing or
// damaged (invalidInput, incomplete) is recorded as a view key without a
// projection when there is a mask, and otherwise left out; every other
// error is thrown. The runs and transcripts are read through `env`.
EarlierRunViews earlierRunViews(const SpeakerProfileDatabase& database, const SpeakerSessionSnapshot& snapshot,
                                const std::string& headRunID, const SystemEnv& env);

// Whether a sample learned from an earlier run of another labelling still
// stands: always without a mask; with one, only when that run seen through
// the mask gives the inputs recorded in the sample's digest.
bool earlierSampleHolds(const VoiceprintSample& sample, const EarlierRunViews& earlierRuns);

// The meeting samples are planned for: its snapshot, the labelling run and
// that run's projection (the snapshot's, unjoined).
struct SampleMeeting {
    const SpeakerSessionSnapshot& snapshot;
    const DiarizationRun& run;
    const SpeakerProjection& projection;
};

// One plan per person whose sample from this meeting is out of step with
// `meeting.projection` or who is in `enroll`, in the database's order.
std::vector<SamplePlan> plan(const SpeakerProfileDatabase& database, const SampleMeeting& meeting,
                             const std::set<std::string>& enroll, const EarlierRunViews& earlierRuns,
                             bool extractorAvailable);

// How the changes of one sync are stamped: the speaker generation of its
// snapshot, the time a new sample is added at, and the id a new sample gets.
struct SampleStamp {
    std::optional<std::string> generation;
    Date now{};
    std::function<std::string()> newSampleID;  // none: a random upper-case UUID
};

// The changes the plans come to once the embeddings of their turns are
// known (by turn id), in plan order. With `extractionFailed` no sample is
// computed and the existing ones stay; removals still happen.
std::vector<SampleChange> changes(const std::vector<SamplePlan>& plans,
                                  const std::map<std::string, TurnEmbedding>& embeddings,
                                  const SampleMeeting& meeting, double minSampleSeconds, bool extractionFailed,
                                  const SampleStamp& stamp);

// Carries the changes out on `database`, in order. A change that no longer
// fits (its person gone; for an upsert: voices not remembered, no model, a
// person of another model who has samples, the sample it replaces gone) is
// skipped without a word. A person left without samples loses the model.
void apply(const std::vector<SampleChange>& changes, SpeakerProfileDatabase& database, const std::string& sessionID,
           const std::optional<EmbeddingModelID>& model);

// Whether some sample learned from the meeting at `session` is out of step
// with its labels, read through `env`. False whenever something cannot be
// read; never throws.
bool samplesOutOfStep(const std::filesystem::path& session, const SpeakerProfileStore& store, const SystemEnv& env);


}  // namespace VoiceProfileService

}  // namespace auren
