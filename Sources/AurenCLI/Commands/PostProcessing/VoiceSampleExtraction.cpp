/*
 * Leads from a session folder to an extractor that hears speakers as the labelling run did. The
 * source secures a temporary folder, then the session's run is read, its engine settings are
 * picked out, and those settings both make the diarizer and tell the extractor what to expect. A
 * failure on the way is reported and gives null, while a cancellation passes through.
 */
#include <exception>
#include <string_view>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenDiarization/LocalDiarizerConfiguration.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DiarizerVoiceSampleExtractor.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

std::map<std::string, std::string> expectedDiarizerSettings(const std::optional<DiarizationRun>& run) {
    std::map<std::string, std::string> settings;
    // Both cases give an empty map, which makeDiarizer takes as the default settings.
    if (!run || !run->engine) return settings;
    const auto& recorded = run->engine->configuration;
    // Walks the keys that can be overridden, not the recorded map, so other values the engine
    // recorded are never passed on as overrides. With keys a and b and a recorded {a: 1, x: 9},
    // the result is {a: 1}.
    for (const std::string_view key : LocalDiarizerConfiguration::overrideKeys) {
        const auto value = recorded.find(std::string(key));
        if (value != recorded.end()) settings[std::string(key)] = value->second;
    }
    return settings;
}

std::shared_ptr<VoiceSampleExtractor> makeVoiceSampleExtractor(const std::filesystem::path& session,
                                                               const std::filesystem::path& temporaryDirectory,
                                                               const SystemEnv& env) {
    return makeVoiceSampleExtractor(session, temporaryDirectory, SpeakerModelPlace::live(), env);
}

std::shared_ptr<VoiceSampleExtractor> makeVoiceSampleExtractor(const std::filesystem::path& session,
                                                               const std::filesystem::path& temporaryDirectory,
                                                               const SpeakerModelPlace& models, const SystemEnv& env) {
    // Stays empty when the session has no speaker head. That is no error: the extractor is then
    // made with the default settings.
    std::optional<DiarizationRun> run;
    try {
        if (const auto head = SessionSpeakerStore::readHead(session, env)) {
            run = SessionSpeakerStore::readRun(head->runID, session, env);
        }
    } catch (const CancellationError&) {
        // Must come before the catch-all, or stopping the work would be printed as an unreadable
        // labelling.
        throw;
    } catch (...) {
        Console::err("Cannot read how this meeting's speakers were labelled, so no voice can be learned from it: " +
                     errorDescription(std::current_exception()));
        return nullptr;
    }
    // One map serves both uses, so the diarizer and the extractor's check cannot differ. It is
    // moved into the extractor only after makeDiarizer has read it.
    std::map<std::string, std::string> expected = expectedDiarizerSettings(run);
    std::shared_ptr<SpeakerDiarizer> diarizer = makeDiarizer(expected, models, env);
    // Null means no usable models. Refused settings with models installed give a diarizer that is
    // not null, so the refusal surfaces later, when the extractor calls it.
    if (!diarizer) return nullptr;
    return std::make_shared<DiarizerVoiceSampleExtractor>(std::move(diarizer), temporaryDirectory,
                                                          std::make_shared<VolumeFreeSpace>(), std::move(expected),
                                                          env);
}

VoiceSampleSource cliVoiceSamples(const SystemEnv& env) {
    return VoiceSampleSource::make([&env](const std::filesystem::path& session) -> std::shared_ptr<VoiceSampleExtractor> {
        std::filesystem::path temporary;
        try {
            // Ensured at each request for a session and not once for the source, so a folder that
            // was unusable before gets another try.
            temporary = PrivateTemporaryFolder::ensure(processEnvironment(), env);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            MeetingPostProcessor::log().error("No voice samples: the temporary folder is unusable: %{public}s",
                                              {errorDescription(std::current_exception())});
            return nullptr;
        }
        return makeVoiceSampleExtractor(session, temporary, env);
    });
}

}  // namespace auren
