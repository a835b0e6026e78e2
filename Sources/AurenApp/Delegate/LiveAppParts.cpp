#include <memory>

#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/StatusItem/TrayStatusItem.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/People/PeopleNames.hpp"
#include "AurenStorage/Files/FolderWatcher.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

AppHistory AppHistory::over(std::shared_ptr<DictationHistoryService> service) {
    AppHistory history;
    history.setHandlers = [service](std::function<void()> onChange, std::function<void(const std::string&)> onFailure) {
        service->onChange = std::move(onChange);
        service->onFailure = std::move(onFailure);
    };
    history.start = [service] { service->start(); };
    history.stop = [service] { service->stop(); };
    history.flush = [service](double timeout) { return service->flush(timeout); };
    return history;
}

AppParts AppParts::live(const SystemEnv& env, std::shared_ptr<Executor> main, const Environment& environment,
                        std::function<void()> exitLoop) {
    DictationHistoryStore store(AurenPaths::dictationHistory(environment));
    store.env = env;
    UserDefaults defaults(AurenPaths::configFolder(environment), env);
    auto history = DictationHistoryService::make(std::move(store), defaults, main);
    auto speakers = std::make_shared<SpeakerProfileStore>(AurenPaths::speakerProfiles(environment), env);
    auto names = std::make_shared<PeopleNames>(*speakers);
    return AppParts{
        .env = env,
        .main = main,
        .defaults = std::move(defaults),
        .supportFolder = AurenPaths::supportRoot(environment),
        .makeController =
            [main](ControllerRequest request) {
                return DictationController::make(DictationControllerSetup{
                    .executor = main,
                    .locale = std::move(request.locale),
                    .startupTimeout = request.startupTimeout,
                    .onUpdate = std::move(request.onUpdate),
                    .dependencies = DictationDependencies::live(),
                });
            },
        .history = AppHistory::over(std::move(history)),
        .makeStatusItem = []() -> std::unique_ptr<StatusItem> { return std::make_unique<TrayStatusItem>(); },
        .watchFolder =
            [main, &env](const std::filesystem::path& folder, std::function<void()> onChange) -> ObserverToken {
                return ObserverToken(FolderWatcher::make(folder, *main, std::move(onChange), env));
            },
        .refreshPeopleNames = [names, speakers] { names->refresh(); },
        .peopleNames = [names, speakers] { return names->current(); },
        .offMain =
            [main](std::function<void()> work) {
                WorkerPool* const pool = main->workers();
                if (pool != nullptr) pool->submit([work = std::move(work)](std::stop_token) { work(); });
            },
        .exitLoop = std::move(exitLoop),
        .dictation = DictationParts::live(env, main, environment),
    };
}

}  // namespace auren
