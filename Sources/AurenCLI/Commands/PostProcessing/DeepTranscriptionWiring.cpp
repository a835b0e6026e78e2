/*
 * Connects deep transcription to the Whisper models, the voice activity model, the word list and
 * the people's names. DeepTranscriptionSources::live gathers the places and choices from the
 * running system, and makeDeepTranscriptionDependencies turns such sources into names and
 * callbacks. The engine's names are settled at once, while status, transcriber, word list and
 * names are looked up when their callback is called. A missing voice activity model therefore
 * surfaces only when a transcriber is asked for.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "AurenWhisper/VoiceActivityModelLocation.hpp"

namespace auren {

namespace {

// Why the voice activity model cannot be used: in none of the places looked
// in, none built in, or its file is not there (installing the Whisper model
// again would not bring it back).
std::optional<std::string> deepVoiceActivityProblem(const DeepTranscriptionSources& sources) {
    // An empty path with searched places means the search ran and found nothing, so the message
    // can list where it looked. An empty path without them falls to the next case.
    if (sources.voiceActivityModel.empty() && !sources.voiceActivitySearched.empty()) {
        std::string problem = "Deep transcription cannot start: the voice activity model " +
                              std::string(VoiceActivityModelLocation::fileName) + " is in none of " +
                              VoiceActivityModelLocation::describe(sources.voiceActivitySearched);
        if (!sources.voiceActivityRebuild.empty()) problem += "; build it again with: " + sources.voiceActivityRebuild;
        return problem + ".";
    }
    if (sources.voiceActivityModel.empty()) {
        return "Deep transcription cannot start: this murmel was built without its voice activity model. Build it "
               "again with make.";
    }
    // With an error code, a check that fails returns false instead of throwing, so a file that
    // cannot be examined is reported as missing too.
    std::error_code error;
    if (std::filesystem::is_regular_file(sources.voiceActivityModel, error)) return std::nullopt;
    std::string problem =
        "Deep transcription cannot start: the voice activity model " + sources.voiceActivityModel.string() +
        " is missing.";
    if (!sources.voiceActivityRebuild.empty()) problem += " Build it again with: " + sources.voiceActivityRebuild;
    return problem;
}

}  // namespace

DeepTranscriptionSources DeepTranscriptionSources::live() {
    const WhisperModelChoice choice = WhisperModelChoice::of(SystemEnv::host());
    // The values are matched to the fields by position, so their order has to follow the struct's.
    // The empty ones are left for the code below to fill.
    DeepTranscriptionSources sources{DeepTranscriptionModel::root(), choice.model, {}, WordListStore::defaultURL(),
                                     AurenPaths::speakerProfiles(), choice.pin, {}, {}};
    // Stays empty when the build defines no model path; the search is then made without a build
    // tree candidate.
    std::filesystem::path buildTreeModel;
#ifdef AUREN_SILERO_VAD_MODEL
    buildTreeModel = AUREN_SILERO_VAD_MODEL;
#endif
    const VoiceActivityModelLocation::Search search = VoiceActivityModelLocation::live(buildTreeModel);
    // Either the found model or the list of searched places is set, not both.
    // deepVoiceActivityProblem relies on this to choose its message.
    if (const auto found = VoiceActivityModelLocation::find(search)) {
        sources.voiceActivityModel = *found;
    } else {
        sources.voiceActivitySearched = VoiceActivityModelLocation::places(search);
    }
#ifdef AUREN_SILERO_VAD_REBUILD
    sources.voiceActivityRebuild = AUREN_SILERO_VAD_REBUILD;
#endif
    return sources;
}

// The form for normal use, over the live sources; the overload below accepts other ones.
DeepTranscriptionDependencies makeDeepTranscriptionDependencies() {
    return makeDeepTranscriptionDependencies(DeepTranscriptionSources::live());
}

DeepTranscriptionDependencies makeDeepTranscriptionDependencies(DeepTranscriptionSources sources) {
    DeepTranscriptionDependencies dependencies;
    // The engine and name of the file the transcriber loads (the pinned one: the built-in model; else the
    // model the file's name holds).
    const std::string loaded = DeepTranscriptionModel::loadedModel(sources.model, sources.modelFile.relativePath);
    dependencies.engine = DeepTranscriptionModel::engineName(loaded);
    dependencies.displayName = DeepTranscriptionModel::displayNameOf(loaded);
    // The callbacks capture copies, because they outlive the sources parameter of this function.
    dependencies.modelStatus = [root = sources.modelsRoot, model = sources.model, pin = sources.modelFile] {
        return WhisperModels::status(root, model, pin, SystemEnv::host());
    };
    dependencies.modelProblem = [root = sources.modelsRoot, model = sources.model, pin = sources.modelFile] {
        return WhisperModels::notAccepted(root / model, model, pin, SystemEnv::host());
    };
    dependencies.makeTranscriber = [sources](std::stop_token stop) -> std::unique_ptr<DeepTranscriber> {
        // Checked before the Whisper model is loaded, so a missing voice activity model ends in an
        // unavailable error without that work.
        if (const auto problem = deepVoiceActivityProblem(sources)) throw AurenError::unavailable(*problem);
        WhisperCppSettings settings;
        settings.voiceActivityModel = sources.voiceActivityModel;
        return WhisperTranscriber::load(sources.modelsRoot, sources.model, settings, sources.modelFile,
                                        SystemEnv::host(), std::move(stop));
    };
    // The list is loaded at each call, so words added after the dependencies were made are
    // included.
    dependencies.wordList = [file = sources.wordList] { return WordListStore(file, SystemEnv::host()).load().terms(); };
    dependencies.names = [people = sources.people] {
        // profileNames gives none (and logs) when the store cannot be read.
        std::vector<std::string> names;
        const SpeakerProfileStore store(people, SystemEnv::host());
        for (const auto& [id, name] : VoiceProfileService::profileNames(store)) {
            names.push_back(name);
        }
        // Sorting makes the result independent of the order profileNames gives. Two people with
        // the same name stay as two entries.
        std::sort(names.begin(), names.end());
        return names;
    };
    return dependencies;
}

}  // namespace auren
