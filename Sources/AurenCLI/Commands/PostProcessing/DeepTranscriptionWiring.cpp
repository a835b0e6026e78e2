#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenMeeting/People/VoiceProfileService.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"

namespace auren {

DeepTranscriptionSources DeepTranscriptionSources::live() {
#ifdef AUREN_SILERO_VAD_MODEL
    const std::filesystem::path voiceActivity = AUREN_SILERO_VAD_MODEL;
#else
    const std::filesystem::path voiceActivity;
#endif
    return DeepTranscriptionSources{DeepTranscriptionModel::root(), std::string(DeepTranscriptionModel::name),
                                    voiceActivity, WordListStore::defaultURL(), AurenPaths::speakerProfiles()};
}

DeepTranscriptionDependencies makeDeepTranscriptionDependencies() {
    return makeDeepTranscriptionDependencies(DeepTranscriptionSources::live());
}

DeepTranscriptionDependencies makeDeepTranscriptionDependencies(DeepTranscriptionSources sources) {
    DeepTranscriptionDependencies dependencies;
    dependencies.engine = std::string(DeepTranscriptionModel::engine);
    dependencies.modelStatus = [root = sources.modelsRoot, model = sources.model] {
        return WhisperModels::status(root, model);
    };
    dependencies.makeTranscriber = [root = sources.modelsRoot, model = sources.model,
                                    voiceActivity = sources.voiceActivityModel](
                                       std::stop_token stop) -> std::unique_ptr<DeepTranscriber> {
        WhisperCppSettings settings;
        settings.voiceActivityModel = voiceActivity;
        return WhisperTranscriber::load(root, model, settings, WhisperModels::pinnedModel(), std::move(stop));
    };
    dependencies.wordList = [file = sources.wordList] { return WordListStore(file).load().terms(); };
    dependencies.names = [people = sources.people] {
        // profileNames gives none (and logs) when the store cannot be read.
        std::vector<std::string> names;
        for (const auto& [id, name] : VoiceProfileService::profileNames(SpeakerProfileStore(people))) {
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    return dependencies;
}

}  // namespace auren
