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
    DeepTranscriptionSources sources{DeepTranscriptionModel::root(), std::string(DeepTranscriptionModel::name), {},
                                     WordListStore::defaultURL(), AurenPaths::speakerProfiles(),
                                     WhisperModels::pinnedModel()};
#ifdef AUREN_SILERO_VAD_MODEL
    sources.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
#endif
    return sources;
}

DeepTranscriptionDependencies makeDeepTranscriptionDependencies() {
    return makeDeepTranscriptionDependencies(DeepTranscriptionSources::live());
}

DeepTranscriptionDependencies makeDeepTranscriptionDependencies(DeepTranscriptionSources sources) {
    DeepTranscriptionDependencies dependencies;
    dependencies.engine = std::string(DeepTranscriptionModel::engine);
    dependencies.modelStatus = [root = sources.modelsRoot, model = sources.model, pin = sources.modelFile] {
        return WhisperModels::status(root, model, pin);
    };
    dependencies.makeTranscriber = [sources](std::stop_token stop) -> std::unique_ptr<DeepTranscriber> {
        WhisperCppSettings settings;
        settings.voiceActivityModel = sources.voiceActivityModel;
        return WhisperTranscriber::load(sources.modelsRoot, sources.model, settings, sources.modelFile,
                                        std::move(stop));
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
