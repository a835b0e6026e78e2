/*
 * Hands the Tidy Up pane its actions and carries them out through the delegate's tools. A text to
 * tidy goes into a new file that the command runner gives to the tool, and the outcome returns
 * through a completion that first removes that file. The model's set-up goes through the
 * maintenance launcher into an output file, which a coroutine polls for progress until the exit
 * callback stops it. The install step wires this to the app through a shared cell holding the
 * delegate weakly; until bind fills that cell, tools and last dictation come back as none.
 */
#include "AurenApp/Tidy/AppTidy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenApp/MainWindow/Tidy/TidyPane.hpp"
#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "AurenMeeting/Live/Launch/CommandHandle.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Live/Launch/TemporaryArtifact.hpp"

namespace auren {

// The tidy-up in flight of one pane: its command and the file that holds
// its text. A later run replaces both; each run's completion clears them
// only while they are still its own.
struct AppTidy::TidyRun {
    std::shared_ptr<CommandHandle> handle;
    // Also tells runs apart: a completion compares its own artifact with this one before clearing
    // anything.
    std::optional<TemporaryArtifact> input;

    // Ends the tidy-up in flight: SIGTERM to the tool, its text's file
    // removed through the file steps of `env`.
    void stop(const SystemEnv& env) {
        if (handle) handle->terminate();
        if (input) input->remove(env);
        // With both fields reset, a second stop, or a stop after the completion cleared them, does
        // nothing.
        handle.reset();
        input.reset();
    }
};

// A new file holding `bytes`, created exclusively with mode 0600; throws
// AurenError::io, leaving no file, when it cannot be made.
static void appTidyWriteNew(const SystemEnv& env, const std::filesystem::path& url, std::string_view bytes) {
    // O_EXCL makes the open fail when the name already exists, a symbolic link included, so no
    // existing file is overwritten. A failed open removes nothing, because whatever stands at that
    // path was not made here.
    const int fd = env.files.open(AT_FDCWD, url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw AurenError::io(AppTidy::unwritableMessage);
    std::size_t written = 0;
    bool failed = false;
    // A write may take fewer bytes than asked: of 10 bytes, if the first call takes 6, the next
    // starts at byte 6 and asks for 4. Empty input skips the loop and leaves an empty file, which
    // the model's set-up relies on.
    while (written < bytes.size()) {
        const ssize_t count = env.files.write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        // A count of zero is a failure too, since retrying it could loop without end.
        if (count <= 0) {
            failed = true;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // Closing can report a write error that came late, so its result counts as well; an
    // interrupted close does not.
    if (::close(fd) != 0 && errno != EINTR) failed = true;
    if (failed) {
        ProcessSpawner::removeRegularFile(url, env);
        throw AurenError::io(AppTidy::unwritableMessage);
    }
}

std::shared_ptr<AppTidy> AppTidy::make(AppTidyParts parts) {
    // The side must be owned by a shared_ptr, because weak_from_this in actions and in the set-up
    // yields nothing usable otherwise.
    return std::make_shared<AppTidy>(Private{}, std::move(parts));
}

AppTidy::~AppTidy() {
    // The polls are launched tasks of their own; cancelling spares them the wait until they find
    // the side gone.
    for (const LaunchedTask<void>& poll : polls_) poll.cancel();
}

QWidget* AppTidy::makePane() { return new TidyPane(actions()); }

TidyPaneActions AppTidy::actions() {
    // Created once per call, so each pane has its own bookkeeping and one pane's tidy-up does not
    // replace another's.
    auto run = std::make_shared<TidyRun>();
    // The quit closure holds the run itself and not the side, so it can stop the tool and remove
    // the text's file even after the side is gone.
    if (parts_.onQuit) parts_.onQuit([run, env = parts_.env] { run->stop(env); });
    const std::weak_ptr<AppTidy> weak = weak_from_this();
    return TidyPaneActions{
        .tidy = [weak, run](const std::string& text, TidyPaneActions::TidyCompletion completion) {
            const std::shared_ptr<AppTidy> self = weak.lock();
            // A missing side is thrown here, while install and remove report it by returning
            // false.
            if (!self) throw AurenError::unavailable(quittingMessage);
            return self->startTidy(text, run, std::move(completion));
        },
        .install = [weak](const std::optional<std::filesystem::path>& file, TidyPaneActions::Progress progress,
                          TidyPaneActions::Done done) {
            const std::shared_ptr<AppTidy> self = weak.lock();
            if (!self) return false;
            // For a file /tmp/m.bin the arguments become --tidy-model --from /tmp/m.bin; without
            // one, just --tidy-model. The word setup is put in front later.
            std::vector<std::string> arguments{"--tidy-model"};
            if (file) {
                arguments.emplace_back("--from");
                arguments.push_back(file->string());
            }
            return self->runTidyModelSetup(arguments, std::move(progress), std::move(done));
        },
        .remove = [weak](TidyPaneActions::Done done) {
            const std::shared_ptr<AppTidy> self = weak.lock();
            if (!self) return false;
            // Removal shows no progress, so it passes a callback that ignores each line.
            return self->runTidyModelSetup({"--remove-tidy-model"}, [](const std::string&) {}, std::move(done));
        },
        .lastDictation = [weak]() -> std::optional<std::string> {
            const std::shared_ptr<AppTidy> self = weak.lock();
            if (!self || !self->parts_.lastDictation) return std::nullopt;
            std::optional<std::string> text = self->parts_.lastDictation();
            if (text && text->empty()) return std::nullopt;
            return text;
        },
        .copy = parts_.copy,
        .modelStatus = parts_.modelStatus,
        .modelName = parts_.modelName,
    };
}

std::shared_ptr<CommandHandle> AppTidy::startTidy(const std::string& text, const std::shared_ptr<TidyRun>& run,
                                                  TidyPaneActions::TidyCompletion completion) {
    // Asked for anew at each run, since the delegate, and its tools with it, can go away while the
    // pane still exists.
    const std::optional<AppTidyTools> tools = parts_.tools ? parts_.tools() : std::nullopt;
    if (!tools) throw AurenError::unavailable(quittingMessage);
    if (!tools->commands) throw AurenError::unavailable(noRunnerMessage);
    const TemporaryArtifact input("tidy-input", tools->commands->folder());
    // The text travels in a file, so the command line carries just its path. If writing throws,
    // the helper has already cleaned up and no run was recorded.
    appTidyWriteNew(parts_.env.get(), input.url, text);
    std::shared_ptr<CommandHandle> handle;
    try {
        handle = tools->commands->start<TidyCommand::Outcome>(
            {"tidy", "--json", input.url.string()}, "tidy-json", std::string("tidy-errors"), maxOutputBytes,
            [run, input, env = parts_.env,
             completion = std::move(completion)](CommandResult<TidyCommand::Outcome> result) {
                input.remove(env);
                // If a newer tidy-up has replaced this one, its artifact differs, and its handle
                // and file must stay so that a quit can still stop it. This run then removes only
                // its own file.
                if (run->input == input) {
                    run->handle.reset();
                    run->input.reset();
                }
                // Called last, when the bookkeeping is already cleared, so a completion that
                // starts another tidy-up does not have the new entries wiped.
                if (completion) completion(std::move(result));
            });
    } catch (...) {
        // When the start fails, the file is removed here and the error goes on to the caller.
        input.remove(parts_.env);
        throw;
    }
    // Recorded only after a successful start, so a failed one leaves the entries of an earlier run
    // untouched.
    run->handle = handle;
    run->input = input;
    return handle;
}

std::optional<std::string> AppTidy::progressLine(std::string_view line,
                                                 const std::optional<std::filesystem::path>& file) {
    constexpr std::string_view modelPrefix = "Tidy Up model:";
    bool told = false;
    for (const std::string_view prefix : {modelPrefix, std::string_view("Downloading"), std::string_view("Resuming"),
                                          std::string_view("Checking"), std::string_view("Copying"),
                                          std::string_view("Timing")}) {
        // The line must begin with one of the prefixes; the same word further in does not make it
        // progress.
        told = told || line.starts_with(prefix);
    }
    if (!told) return std::nullopt;
    const std::string installing = file ? "Installing " + file->filename().string() + ":" : "Installing Qwen:";
    std::string shown;
    for (std::size_t at = 0; at < line.size();) {
        // Each occurrence of the prefix is replaced, not just one at the start. "Tidy Up model:
        // 40%" becomes "Installing Qwen: 40%", or "Installing m.bin: 40%" with the file
        // /tmp/m.bin; a "Checking" line without the prefix passes unchanged.
        if (line.substr(at).starts_with(modelPrefix)) {
            shown += installing;
            at += modelPrefix.size();
        } else {
            shown += line[at++];
        }
    }
    return shown;
}

// Returns true once the set-up has started; its result comes later through `done`. False means it
// did not start.
bool AppTidy::runTidyModelSetup(const std::vector<std::string>& arguments, TidyPaneActions::Progress progress,
                                TidyPaneActions::Done done) {
    const std::optional<AppTidyTools> tools = parts_.tools ? parts_.tools() : std::nullopt;
    // The output goes only to the private folder the command runner writes to.
    if (!tools || !tools->maintenance || !tools->commands) return false;
    const TemporaryArtifact output("setup-tidy", tools->commands->folder());
    // Shared by the exit callback and the poll. The flag covers an exit that comes before the poll
    // is stored: there is nothing to cancel yet, and the poll ends at its first check.
    auto finished = std::make_shared<bool>(false);
    auto poll = std::make_shared<std::optional<LaunchedTask<void>>>();
    std::vector<std::string> command{"setup"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    try {
        // Creates the output file empty with mode 0600 before the launcher is given its path.
        appTidyWriteNew(parts_.env.get(), output.url, {});
        tools->maintenance->run(command, output.url, output.url,
                                [output, finished, poll, env = parts_.env,
                                 done = std::move(done)](std::int32_t code) {
                                    *finished = true;
                                    if (*poll) (*poll)->cancel();
                                    // The last line has to be read before the file is removed, as
                                    // it serves as the error message.
                                    const std::optional<std::string> last = ProcessSpawner::lastLine(output.url);
                                    output.remove(env);
                                    if (!done) return;
                                    if (code == 0) {
                                        done(std::nullopt);
                                    } else {
                                        // A failing exit reports the tool's last line, or, if
                                        // there is none, for example "it stopped (code 9)."
                                        done(last.value_or("it stopped (code " + std::to_string(code) + ")."));
                                    }
                                });
    } catch (const std::exception& error) {
        output.remove(parts_.env);
        Log("app").error("Cannot start the Tidy Up model's set-up (%{public}s).", {ProcessSpawner::logCategory(error)});
        return false;
    }
    // Drops polls that have ended, so the list does not grow with every set-up.
    std::erase_if(polls_, [](const LaunchedTask<void>& earlier) { return earlier.isFinished(); });
    // An install from a file names that file in its progress.
    std::optional<std::filesystem::path> from;
    // Stopping one short of the end keeps a trailing --from without a value from reading past the
    // vector.
    for (std::size_t at = 0; at + 1 < arguments.size(); ++at) {
        if (arguments[at] == "--from") from = arguments[at + 1];
    }
    *poll = launch(parts_.main, polling(weak_from_this(), output.url, finished, std::move(progress), std::move(from)));
    // This copy is the one the destructor cancels.
    polls_.push_back(**poll);
    return true;
}

// Static and given the side weakly, so a running poll does not keep it alive.
Task<void> AppTidy::polling(std::weak_ptr<AppTidy> weak, std::filesystem::path output, std::shared_ptr<bool> finished,
                            TidyPaneActions::Progress progress, std::optional<std::filesystem::path> file) {
    for (;;) {
        // Checked before each read, because the exit callback removes the output file.
        if (*finished) co_return;
        std::shared_ptr<TaskTimer> timer;
        {
            // The strong reference ends with this block, before the sleep; only the timer is
            // carried across it.
            const std::shared_ptr<AppTidy> self = weak.lock();
            if (!self) co_return;
            timer = self->parts_.timer;
        }
        if (const std::optional<std::string> line = ProcessSpawner::lastLine(output)) {
            if (const std::optional<std::string> shown = progressLine(*line, file); shown && progress) progress(*shown);
        }
        // An interrupted sleep counts as slept; the set-up's exit cancels
        // the poll.
        co_await sleepFor(timer, std::chrono::milliseconds(500));
        if ((co_await currentToken()).stop_requested()) co_return;
    }
}

bool AppTidy::copyToClipboard(const std::string& text) {
    if (text.empty()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    const QString shown = QString::fromStdString(text);
    clipboard->clear();
    clipboard->setText(shown);
    // Reads the clipboard back, so true means it really holds the text.
    return clipboard->text() == shown;
}

std::shared_ptr<AppTidy> AppTidy::install(AppHooks& hooks, const AppParts& parts) {
    // Empty at first, because the delegate is made after these parts; the closures below look into
    // it at each call.
    auto cell = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    // Prefers the timer from the settings, then that of the workers, then a live one.
    std::shared_ptr<TaskTimer> timer = hooks.settings.timer;
    if (!timer && parts.main->workers() != nullptr) timer = parts.main->workers()->timer();
    if (!timer) timer = TaskTimer::live();
    // Kept by reference in the closures, so the environment must outlive the side.
    const SystemEnv& env = parts.env.get();
    std::shared_ptr<AppTidy> side = make(AppTidyParts{
        .main = parts.main,
        .timer = std::move(timer),
        .env = parts.env,
        .tools = [cell]() -> std::optional<AppTidyTools> {
            const std::shared_ptr<AurenAppDelegate> self = cell->lock();
            if (!self) return std::nullopt;
            return AppTidyTools{.commands = self->meetings().commands, .maintenance = self->meetings().maintenance};
        },
        .lastDictation = [cell]() -> std::optional<std::string> {
            const std::shared_ptr<AurenAppDelegate> self = cell->lock();
            if (!self || self->lastTranscript.empty()) return std::nullopt;
            return self->lastTranscript;
        },
        .copy = [](const std::string& text) { return copyToClipboard(text); },
        .modelStatus = [&env] { return TidyModel::status(TidyModel::root(), env); },
        .modelName = []() -> std::optional<std::string> {
            const std::optional<TidyModelRecord> record = TidyModelRecord::read(TidyModel::root());
            if (!record || record->name.empty()) return std::nullopt;
            return record->name;
        },
        .onQuit = [](std::function<void()> stop) {
            QCoreApplication* const application = QCoreApplication::instance();
            if (application == nullptr) return;
            // With the application as context object, the connection ends when the application is
            // destroyed.
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, std::move(stop));
        },
    });
    // Replaces the side's own cell with the one the closures captured; otherwise bind would fill a
    // cell none of them reads.
    side->app_ = cell;
    // The hook holds the side strongly and so keeps it alive. The earlier maker is moved into the
    // new one and still serves the other sections.
    hooks.settings.makeSectionPane = [side, earlier = std::move(hooks.settings.makeSectionPane)](
                                         MainSection section) -> QWidget* {
        if (section == MainSection::tidy) return side->makePane();
        return earlier ? earlier(section) : nullptr;
    };
    return side;
}

}  // namespace auren
