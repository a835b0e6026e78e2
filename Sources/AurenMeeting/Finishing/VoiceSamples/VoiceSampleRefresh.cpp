/*
 * Runs the voice sample sync for a meeting whose labels changed, without enrolling anyone. The
 * conditional entry first looks in the people store for a sample carrying the manifest's id and
 * stops there if none is found, so the extractor is built only when a sync follows. Both entries
 * end in syncSampleAttempts, which does the work and throws its errors.
 */
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleRefresh.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::VoiceProfileService {

void refreshSamples(const std::filesystem::path& session, VoiceSampleExtractor* extractor,
                    const SpeakerProfileStore& store, const SystemEnv& env, std::stop_token stop) {
    syncSampleAttempts(
        {.session = session, .extractor = extractor, .store = store, .stop = std::move(stop), .env = env},
        std::nullopt);
}

void refreshSamplesIfLearned(const std::filesystem::path& session, const VoiceSampleExtractorFactory& makeExtractor,
                             const SpeakerProfileStore& store, const SystemEnv& env, std::stop_token stop) {
    const SessionManifest manifest = SessionArchive::readManifest(session, env);
    const SpeakerProfileDatabase database = store.load();
    const bool learnedHere = std::any_of(database.profiles.begin(), database.profiles.end(), [&](const auto& person) {
        return std::any_of(person.samples.begin(), person.samples.end(),
                           [&](const VoiceprintSample& sample) { return sample.sessionID == manifest.id; });
    });
    if (!learnedHere) return;
    // The shared pointer stays in this scope because refreshSamples gets only the raw pointer. An
    // empty factory leaves it null, and the sync then runs without computing embeddings.
    const std::shared_ptr<VoiceSampleExtractor> extractor = makeExtractor ? makeExtractor(session) : nullptr;
    refreshSamples(session, extractor.get(), store, env, std::move(stop));
}

}  // namespace auren::VoiceProfileService
