#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAppModel/MainWindow/Tidy/TidyPaneActions.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"

class QWidget;

namespace auren {

class AurenAppDelegate;
class CommandHandle;
class CommandRunner;
class MaintenanceLauncher;
struct AppHooks;
struct AppParts;

// The delegate's tool parts the Tidy Up side runs through.
struct AppTidyTools {
    // Runs `tidy --json`; its files go to its (private) folder.
    std::shared_ptr<CommandRunner> commands;
    // Runs the model's set-up.
    std::shared_ptr<MaintenanceLauncher> maintenance;
};

// What the Tidy Up side works through.
struct AppTidyParts {
    std::shared_ptr<Executor> main;
    // The clock of the set-up's progress polls.
    std::shared_ptr<TaskTimer> timer;
    // The file steps of the text handed to the tool.
    std::reference_wrapper<const SystemEnv> env;
    // The delegate's tools; none once the delegate is gone.
    std::function<std::optional<AppTidyTools>()> tools;
    // The latest dictation's text since the app started; none when there
    // is none or the delegate is gone.
    std::function<std::optional<std::string>()> lastDictation;
    // Puts a text on the clipboard; whether it took it.
    std::function<bool(const std::string& text)> copy;
    std::function<DeepModelStatus()> modelStatus;
    // The installed model's name as its install recorded it.
    std::function<std::optional<std::string>()> modelName;
    // Registers what runs when the app is about to quit.
    std::function<void(std::function<void()>)> onQuit;
};

// The delegate's side of the Tidy Up section: its pane, whose actions run
// the tool (`tidy --json <file>` through the command runner; `setup
// --tidy-model [--from <file>]` and `setup --remove-tidy-model` through the
// maintenance launcher, the last line of their output read every 0.5 s as
// progress), the latest dictation and the clipboard. The text to tidy is
// handed over in a new file of the runner's private folder, removed by the
// run that made it; a tidy-up still running when the app quits gets
// SIGTERM. Main thread only; its closures hold it weakly.
class AppTidy : public std::enable_shared_from_this<AppTidy> {
public:
    static constexpr std::int64_t maxOutputBytes = 16'777'216;
    static constexpr const char* quittingMessage = "Murmel is quitting.";
    static constexpr const char* noRunnerMessage = "the murmel tool could not be set up";
    static constexpr const char* unwritableMessage = "the text could not be written to a temporary file";

    static std::shared_ptr<AppTidy> make(AppTidyParts parts);
    // Makes the live side over the parts the delegate is about to be made
    // with, and points the Tidy Up section's maker at it; `bind` names the
    // delegate made with them.
    static std::shared_ptr<AppTidy> install(AppHooks& hooks, const AppParts& parts);
    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *app_ = app; }

    // A new pane (the caller owns it) with its own tidy-up bookkeeping,
    // stopped when the app quits.
    QWidget* makePane();
    // The actions of one pane over the bookkeeping of its tidy-ups.
    TidyPaneActions actions();

    // The progress a line of the set-up's output tells, as the pane shows
    // it (every step: the download or the copy, the check, the timing); none
    // for a line that tells none. The tool's "Tidy Up model:" before a
    // percentage names Qwen for a download, the file for an install from
    // `file`.
    static std::optional<std::string> progressLine(std::string_view line,
                                                   const std::optional<std::filesystem::path>& file = std::nullopt);
    // The app's clipboard: false for an empty text, which leaves it as it
    // was.
    static bool copyToClipboard(const std::string& text);

private:
    struct Private {};
    struct TidyRun;

public:
    AppTidy(Private, AppTidyParts parts) : parts_(std::move(parts)) {}
    // Stops following the set-ups' progress.
    ~AppTidy();
    AppTidy(const AppTidy&) = delete;
    AppTidy& operator=(const AppTidy&) = delete;

private:
    std::shared_ptr<CommandHandle> startTidy(const std::string& text, const std::shared_ptr<TidyRun>& run,
                                             TidyPaneActions::TidyCompletion completion);
    bool runTidyModelSetup(const std::vector<std::string>& arguments, TidyPaneActions::Progress progress,
                           TidyPaneActions::Done done);
    static Task<void> polling(std::weak_ptr<AppTidy> weak, std::filesystem::path output,
                              std::shared_ptr<bool> finished, TidyPaneActions::Progress progress,
                              std::optional<std::filesystem::path> file);

    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app_ = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    AppTidyParts parts_;
    // The progress polls of the set-ups started; each ends when its set-up
    // exits.
    std::vector<LaunchedTask<void>> polls_;
};

}  // namespace auren
