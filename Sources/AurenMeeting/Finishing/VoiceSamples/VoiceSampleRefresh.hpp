#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleExtractor.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// Bringing the voice samples learned from a meeting back in step with its
// labels after they changed, learning no new voice.
namespace auren::VoiceProfileService {

// Makes the extractor for a session folder; null when voices cannot be
// computed (for instance the speaker models are not installed).
using VoiceSampleExtractorFactory =
    std::function<std::shared_ptr<VoiceSampleExtractor>(const std::filesystem::path& session)>;

// The sync with no enrolment and no forget baseline, in `env`; its errors
// are thrown.
void refreshSamples(const std::filesystem::path& session, VoiceSampleExtractor* extractor,
                    const SpeakerProfileStore& store, const SystemEnv& env, std::stop_token stop = {});

// The same, but only when some person of the store has a sample learned from
// this meeting (by the manifest's id). `makeExtractor` is called at most
// once, and only when the sync runs. Reading the manifest or the store
// throws its error.
void refreshSamplesIfLearned(const std::filesystem::path& session, const VoiceSampleExtractorFactory& makeExtractor,
                             const SpeakerProfileStore& store, const SystemEnv& env, std::stop_token stop = {});

}  // namespace auren::VoiceProfileService
