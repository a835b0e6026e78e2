#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

class AurenAppDelegate;
class MeetingRecovery;
struct AppHooks;
struct AppParts;
struct SessionSummary;

// What the delegate's speaker-model side works through.
struct AppSpeakerModelParts {
    // The delegate, once `bind` names it.
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app;
    std::shared_ptr<Executor> main;
    // The clock of the install's progress polls.
    std::shared_ptr<TaskTimer> timer;
    // The standard defaults (the resumable install's keys).
    UserDefaults defaults;
    // The recovery of interrupted meetings.
    std::shared_ptr<MeetingRecovery> recovery;
    // The file steps that remove the install's output file.
    std::reference_wrapper<const SystemEnv> env;
};

// The tool runs the app starts for meetings outside any one meeting's
// command: the speaker-label models' state read through `doctor --json`
// (one run at a time), their install through `setup --speakers` followed by
// the last line of its output file (resumable across a quit through three
// defaults keys), and the recovery of interrupted meetings. Its state lives
// in the delegate's MeetingAppState; Settings, the start panel, the setup
// assistant and the launch reach it through the hooks `install` sets, which
// own it (and so the delegate does). Main executor only; its tasks and
// completions hold it weakly.
class AppSpeakerModels : public std::enable_shared_from_this<AppSpeakerModels> {
public:
    static constexpr const char* pendingKey = "setupAssistantSpeakerModelsPending";
    static constexpr const char* pidKey = "setupAssistantSpeakerInstallPID";
    static constexpr const char* startKey = "setupAssistantSpeakerInstallStart";
    static constexpr const char* startingMessage = "Starting the download\u2026";
    static constexpr std::int64_t maxDoctorBytes = 1'048'576;

    static std::shared_ptr<AppSpeakerModels> make(AppSpeakerModelParts parts);

    // Launch: the speaker models checked, then the interrupted meetings
    // asked about.
    void launched();
    // Starts a doctor run unless one runs; nothing without the command
    // runner.
    void refreshSpeakerModels();
    // Starts `setup --speakers` unless an install runs; nothing without the
    // tool. A resumable install records its child in the defaults.
    void installSpeakerModels(bool resumable);
    void runRecovery(const SessionSummary& session);
    void promptAboutInterruptedRecordings();

    // Makes the side over the parts the delegate is about to be made with
    // and points the speaker-model hooks of Settings, the start panel and
    // the setup assistant, and the launch's meeting step, at it. Nothing
    // runs until `bind` names the delegate made with them.
    static std::shared_ptr<AppSpeakerModels> install(AppHooks& hooks, AppParts& parts);
    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *parts_.app = app; }

private:
    struct Private {};

public:
    AppSpeakerModels(Private, AppSpeakerModelParts parts) : parts_(std::move(parts)) {}
    // Stops following the install's progress.
    ~AppSpeakerModels();
    AppSpeakerModels(const AppSpeakerModels&) = delete;
    AppSpeakerModels& operator=(const AppSpeakerModels&) = delete;

private:
    static Task<void> following(std::weak_ptr<AppSpeakerModels> weak, std::filesystem::path output);
    // The check's end: the report's two model states, none without a report.
    void checked(const std::optional<std::string>& speakers, const std::optional<std::string>& deepModel);
    void installEnded(std::int32_t code, const std::filesystem::path& output);
    void forget(const char* key) const;
    // Settings and the open start panel show the state again.
    void changed() const;

    AppSpeakerModelParts parts_;
    std::optional<LaunchedTask<void>> progress_;
    Log log_{"meeting"};
};

}  // namespace auren
