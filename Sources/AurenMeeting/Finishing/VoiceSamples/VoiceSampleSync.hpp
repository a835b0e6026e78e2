#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Speakers/TurnEmbedding.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SamplePlan.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SampleSyncSnapshot.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// The voice sample sync: the one writer of voice samples learned from a
// meeting. It learns a sample for each person asked for (an enrolment) and
// keeps every sample learned from the meeting in step with its labels.
// Planning and extraction run with no lock held; the save takes the meeting's
// speaker lock and, inside it, the people store's lock, checks that the
// speaker generation, the echo stamp and the forget epoch have not moved and
// that planning again comes to the same plans, and only then writes. A
// refused save starts the whole sync again, at most three attempts in all.
// Log lines go to the category "profiles".
namespace auren::VoiceProfileService {

inline constexpr int sampleSyncAttempts = 3;
inline constexpr int sampleSnapshotTries = 3;

// The sentence of the unavailable error a sync throws when voices were
// forgotten after a person's voice was asked for.
inline constexpr const char* sampleSyncForgottenSentence =
    "Voices were forgotten while this one was being learned, so nothing was saved. Learn it again if you still want "
    "to.";

// What one sync works on: the meeting's folder, the extractor of voice
// samples (null: none, samples are only kept in step or removed), the people
// store, the people whose voices to learn, the forget epoch noted for each
// when it was asked for (read by syncSamples only), how it is cancelled, and
// the environment whose file steps, lock steps and wall clock the sync takes
// in the meeting's folder (the people store keeps its own).
struct SampleSyncRequest {
    std::filesystem::path session;
    VoiceSampleExtractor* extractor = nullptr;
    std::reference_wrapper<const SpeakerProfileStore> store;
    std::set<std::string> enroll{};
    std::map<std::string, std::int64_t> enrollEpochs{};
    std::stop_token stop{};
    std::reference_wrapper<const SystemEnv> env;
};

// The sync with enrolments noted earlier: `enrollEpochs` maps a person to
// the forget epoch noted when the enrolment was asked for. With epochs, a
// person whose epoch no longer is the store's is not learned; the others are
// synced first, then the forgotten-voices error is thrown.
void syncSamples(const SampleSyncRequest& request);

// The sync itself (the request's `enrollEpochs` are not read).
// `forgetBaseline`: the forget epoch when the enrolment was asked for; with
// it (and an enrolment) a store whose epoch moved is the forgotten-voices
// error. A normal return means the meeting's samples are in step as far as
// this sync could bring them. Cancellation is noticed at the start, between
// attempts and before each track's extraction; nothing of the attempt is
// saved then. An extractor failure saves the attempt's removals and is
// thrown after.
void syncSampleAttempts(const SampleSyncRequest& request, std::optional<std::int64_t> forgetBaseline);

// The meeting's labels between two equal readings of its speaker generation
// and echo stamp (each under the speaker lock, 2 s); up to three tries, then
// unavailable "Speaker labels are being changed; try again.". `afterLoad`,
// when set, is called after each load of the labels and before the stamps are
// read again; the sync sets none. The lock and the reads take `env`'s steps.
SampleSyncSnapshot consistentSnapshot(const std::filesystem::path& session, const std::function<void()>& afterLoad,
                                      const SystemEnv& env);

// The embeddings of the plans' turns by turn id: each turn id asked for once,
// one extractor call per track in ascending order of the track's name.
// Embeddings of turns not asked for, and a turn's later ones, are dropped.
std::map<std::string, TurnEmbedding> extract(const std::vector<SamplePlan>& plans,
                                             const std::filesystem::path& session, VoiceSampleExtractor& extractor,
                                             std::stop_token stop = {});

}  // namespace auren::VoiceProfileService
