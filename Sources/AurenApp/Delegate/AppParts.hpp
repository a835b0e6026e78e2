#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenAppModel/Dictation/Control/DictationParts.hpp"
#include "AurenAppModel/Updates/UpdateSource.hpp"
#include "AurenApp/Setup/SetupAssistantParts.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenDictation/Controller/DictationController.hpp"
#include "AurenStorage/UserStores/DictationHistoryService.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class DictationAudioWriter;
class StatusItem;
struct SystemEnv;

// What the launch and the quit use of the dictation history service.
struct AppHistory {
    std::function<void(std::function<void()> onChange, std::function<void(const std::string&)> onFailure)>
        setHandlers;
    std::function<void()> start;
    std::function<void()> stop;
    // Waits at most `timeout` seconds for the writes queued so far.
    std::function<DictationHistoryService::FlushResult(double timeout)> flush;
    // A writer of the audio of dictation `id`; none while the history keeps
    // no audio (empty: never any).
    std::function<std::shared_ptr<DictationAudioWriter>(const UUID& id)> audioWriter{};
    // Adds a dictation's record with its audio (or none); whether the
    // history is off (empty: nothing is added, never off).
    std::function<void(const DictationRecord& record, std::shared_ptr<DictationAudioWriter> audio)> add{};
    std::function<bool()> off{};
    // The history's standing problem (empty: none).
    std::function<std::optional<std::string>()> problem{};
    // The service itself, for the History section and Settings' history
    // controls (none: a history of closures only).
    std::shared_ptr<DictationHistoryService> service{};

    // Over one service, which the record keeps.
    static AppHistory over(std::shared_ptr<DictationHistoryService> service);
};

// What the dictation controller is made with at launch step 3.
struct ControllerRequest {
    std::string locale;
    double startupTimeout = 0;
    std::function<void(const DictationStatus&)> onUpdate;
};

// The parts the delegate is made of and works through: the environment, the
// main executor, the user's defaults, the support folder, the dictation
// controller's maker, the history, the status item's maker, the folder
// watcher, the people's names, the end of the event loop. `live` gives the
// app's own; tests give theirs.
struct AppParts {
    std::reference_wrapper<const SystemEnv> env;
    std::shared_ptr<Executor> main;
    UserDefaults defaults;
    std::filesystem::path supportFolder;
    std::function<std::shared_ptr<DictationController>(ControllerRequest)> makeController;
    AppHistory history;
    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
    // Watches a folder; each change is posted to the main executor. Dropping
    // the token stops the watching.
    std::function<ObserverToken(const std::filesystem::path& folder, std::function<void()> onChange)> watchFolder;
    std::function<void()> refreshPeopleNames;
    std::function<std::vector<std::string>()> peopleNames;
    // Runs blocking work off the main thread (the app's worker pool).
    std::function<void(std::function<void()>)> offMain;
    // Ends the application's event loop with exit status 0.
    std::function<void()> exitLoop;
    // What the dictation switch and its language work through.
    DictationParts dictation{};
    // Makes the meeting side at launch (the controller over its launchers,
    // told of every change through `onChange`); empty: no meetings.
    std::function<MeetingAppState(std::function<void()> onChange)> makeMeetings{};
    // What the build says about updating itself (this build: nothing).
    UpdateSource updates = UpdateSource::none();
    // What the setup assistant works through (its reopen, the key's probe).
    SetupAssistantParts setupAssistant{};

    // The app's: the host's files and clocks as `env` gives them, the
    // defaults and folders `environment` names, the live dictation
    // controller, the history in the support folder's "History", the tray
    // icon, inotify, the people store in "Speakers", the live dictation
    // parts, the meeting controller over the tool's recorder children.
    static AppParts live(const SystemEnv& env, std::shared_ptr<Executor> main, const Environment& environment,
                         std::function<void()> exitLoop);
};

}  // namespace auren
