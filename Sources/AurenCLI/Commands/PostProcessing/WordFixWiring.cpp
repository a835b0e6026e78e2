/*
 * Connects the word fixes to the user's files, settings and local model through closures. The
 * closures capture paths and settings, not file contents, so a saved correction or word counts
 * from the next call without wiring anything again. The model's closure checks the user's setting
 * first and asks for a local model only when it is on.
 */
#include <chrono>
#include <string>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"
#include "AurenDictation/Rerun/DictationPreferences.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

WordFixSources WordFixSources::live() {
    // Resolved once and captured, so the status check and the speed record look at the same
    // folder.
    const auto root = TidyModel::root();
    return WordFixSources{
        CorrectionsFile::defaultURL(),
        WordListStore::defaultURL(),
        UserDefaults::standard(SystemEnv::host()),
        [root](const std::string&) {
            // Checked at every request, so a model installed or removed while the process runs is
            // noticed. The language is ignored: the same model answers for each one.
            if (TidyModel::status(root, SystemEnv::host()) != DeepModelStatus::installed) {
                return WordFixDependencies::Model::unavailable(std::string(TidyModel::missingModelMessage));
            }
            // The process's one local model, loaded at the first question;
            // its questions get the time its recorded speed says they need.
            const auto record = TidyModelRecord::read(root);
            // Without a record, or with one that has no speed, there is nothing to work a time
            // limit out from, so none is passed.
            if (!record || !record->speed) return WordFixDependencies::Model::available(OnDeviceFix::answerer());
            return WordFixDependencies::Model::available(OnDeviceFix::answerer(),
                                                         OnDeviceFix::answerTimeLimit(*record->speed));
        },
    };
}

WordFixDependencies makeWordFixDependencies() { return makeWordFixDependencies(WordFixSources::live()); }

WordFixDependencies makeWordFixDependencies(WordFixSources sources) {
    WordFixDependencies dependencies;
    dependencies.corrections = [file = sources.corrections] { return CorrectionsFile::load(file, SystemEnv::host()); };
    dependencies.wordList = [file = sources.wordList] { return WordListStore(file, SystemEnv::host()).load(); };
    dependencies.model = [defaults = std::move(sources.defaults),
                          localModel = std::move(sources.localModel)](const std::string& language) {
        // While the setting is off this returns before `localModel` is called, so neither the
        // model's status nor its record is read.
        if (!DictationPreferences::saved(defaults).aiFix) {
            return WordFixDependencies::Model::unavailable(aiFixOffReason);
        }
        return localModel(language);
    };
    dependencies.timeout = std::chrono::seconds(10);
    return dependencies;
}

}  // namespace auren
