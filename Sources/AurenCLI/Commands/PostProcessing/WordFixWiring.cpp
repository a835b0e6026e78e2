#include <chrono>
#include <string>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/LocalModelAnswerer.hpp"
#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

WordFixSources WordFixSources::live() {
    const auto root = TidyModel::root();
    auto answerer = std::make_shared<LocalModelAnswerer>(TidyModel::file(root));
    return WordFixSources{
        CorrectionsFile::defaultURL(),
        WordListStore::defaultURL(),
        UserDefaults::standard(),
        [root, answerer](const std::string&) {
            if (TidyModel::status(root) != DeepModelStatus::installed) {
                return WordFixDependencies::Model::unavailable(std::string(TidyModel::missingModelMessage));
            }
            return WordFixDependencies::Model::available(LocalModelAnswerer::function(answerer));
        },
    };
}

WordFixDependencies makeWordFixDependencies() { return makeWordFixDependencies(WordFixSources::live()); }

WordFixDependencies makeWordFixDependencies(WordFixSources sources) {
    WordFixDependencies dependencies;
    dependencies.corrections = [file = sources.corrections] { return CorrectionsFile::load(file); };
    dependencies.wordList = [file = sources.wordList] { return WordListStore(file).load(); };
    dependencies.model = [defaults = std::move(sources.defaults),
                          localModel = std::move(sources.localModel)](const std::string& language) {
        if (!defaults.boolean(aiFixSettingKey).value_or(false)) {
            return WordFixDependencies::Model::unavailable(aiFixOffReason);
        }
        return localModel(language);
    };
    dependencies.timeout = std::chrono::seconds(10);
    return dependencies;
}

}  // namespace auren
