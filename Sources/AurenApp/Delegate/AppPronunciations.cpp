/*
 * Backs the pronunciation editor: the setup action leads to show, which opens a dialog over a
 * store of three asynchronous operations. Each operation does its file work on a worker and turns
 * its exceptions into text there, so the dialog receives a result rather than a throw. The
 * closures work on their own copies of the path and the environment, so neither the dialog nor a
 * running task depends on this object. The delegate is looked up weakly at each show.
 */
#include "AurenApp/Delegate/AppPronunciations.hpp"

#include <QDialog>
#include <QMainWindow>

#include <exception>
#include <utility>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AppReading.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/Pronunciation/PronunciationsSheet.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/ChildProcessLauncher.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenStorage/UserStores/PronunciationCommand.hpp"
#include "AurenStorage/UserStores/PronunciationStore.hpp"

namespace auren {

namespace {

// Has to match the start of the count line that the pronunciation command prints last; if that
// wording changes, outcome stops dropping the line.
constexpr const char* pronunciationsCountPrefix = "The pronunciation list has ";

Task<PronunciationsSheet::Loaded> pronunciationsLoad(std::filesystem::path url, SystemEnv env) {
    // The closure runs on another thread, possibly after the caller has returned, so it captures
    // copies and no references.
    Task<PronunciationsSheet::Loaded> reading = offload([url, env](std::stop_token) {
        try {
            return PronunciationsSheet::Loaded{PronunciationStore(url, env).load(), std::nullopt};
        } catch (...) {
            // A failed read still gives a usable value, an empty list, with the reason beside it.
            // The sheet can then open and show the problem.
            return PronunciationsSheet::Loaded{
                PronunciationList{},
                "Could not read " + std::string(PronunciationStore::fileName) + ": " +
                    errorDescription(std::current_exception()) +
                    " The voices read without it until it is fixed or removed."};
        }
    });
    co_return co_await std::move(reading);
}

Task<std::string> pronunciationsSet(std::filesystem::path url, SystemEnv env, std::string written, std::string sayAs) {
    Task<std::string> setting = offload([url, env, written, sayAs](std::stop_token) {
        try {
            // The time is taken on the worker when the change is made, not when the user asked for
            // it.
            const WordListCommand::Report report =
                PronunciationCommand::set(written, sayAs, PronunciationStore(url, env), env.wallNow());
            return AppPronunciations::outcome(report.output, report.errors);
        } catch (...) {
            // A throw becomes one text behind the same prefix that removal uses, while problems
            // the command reports itself go through outcome without it.
            return std::string(AppPronunciations::changeFailed) + errorDescription(std::current_exception());
        }
    });
    co_return co_await std::move(setting);
}

Task<std::string> pronunciationsRemove(std::filesystem::path url, SystemEnv env, std::vector<std::string> written) {
    Task<std::string> removing = offload([url, env, written](std::stop_token) {
        try {
            const WordListCommand::Report report = PronunciationCommand::remove(written, PronunciationStore(url, env));
            return AppPronunciations::outcome(report.output, report.errors);
        } catch (...) {
            return std::string(AppPronunciations::changeFailed) + errorDescription(std::current_exception());
        }
    });
    co_return co_await std::move(removing);
}

}  // namespace

AppPronunciations::AppPronunciations(Private, const AppParts& parts, std::shared_ptr<AppReading> reading)
    : main_(parts.main),
      env_(parts.env.get()),
      file_(parts.supportFolder / PronunciationStore::fileName),
      reading_(std::move(reading)) {}

std::shared_ptr<AppPronunciations> AppPronunciations::install(AppHooks& hooks, const AppParts& parts,
                                                              std::shared_ptr<AppReading> reading) {
    auto side = std::make_shared<AppPronunciations>(Private{}, parts, std::move(reading));
    // The hook holds the side weakly, so the pointer returned by install has to be kept by
    // someone. Once the side is gone, even the pronunciations action goes to the earlier handler.
    hooks.settings.performReadingSetup = [weak = std::weak_ptr<AppPronunciations>(side),
                                          earlier = std::move(hooks.settings.performReadingSetup)](SetupAction action) {
        const std::shared_ptr<AppPronunciations> self = weak.lock();
        if (action == SetupAction::pronunciations && self) {
            (void)self->show();
            return;
        }
        if (earlier) earlier(action);
    };
    return side;
}

std::string AppPronunciations::outcome(const std::vector<std::string>& lines, const std::vector<std::string>& problems) {
    std::vector<std::string> parts = lines;
    // Only the last line is checked, so a line with this prefix further up stays. For example, the
    // lines "Saved Auren." and "The pronunciation list has 3 words." with the problem "One was
    // skipped." give "Saved Auren. One was skipped."
    if (!parts.empty() && parts.back().starts_with(pronunciationsCountPrefix)) parts.pop_back();
    parts.insert(parts.end(), problems.begin(), problems.end());
    std::string joined;
    for (const std::string& part : parts) {
        // The blank goes in front of a part only once there is text, so the result has none at its
        // start, and no lines and no problems give an empty string.
        if (!joined.empty()) joined += ' ';
        joined += part;
    }
    return joined;
}

PronunciationSheetStore AppPronunciations::store(std::filesystem::path url, const SystemEnv& env) {
    return PronunciationSheetStore{
        .load = [url, env] { return pronunciationsLoad(url, env); },
        .set = [url, env](std::string written,
                          std::string sayAs) { return pronunciationsSet(url, env, std::move(written), std::move(sayAs)); },
        .remove = [url, env](std::vector<std::string> written) { return pronunciationsRemove(url, env, std::move(written)); },
    };
}

bool AppPronunciations::show() const {
    const std::shared_ptr<AurenAppDelegate> app = app_->lock();
    if (!app || !app->mainWindow()) return false;
    QMainWindow* const window = app->mainWindow()->window();
    // The search covers nested children too. Hidden dialogs and visible non-modal ones do not
    // count, so only a dialog that really blocks input stops the editor from opening.
    for (const QDialog* dialog : window->findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->windowModality() != Qt::NonModal) return false;
    }
    WorkerPool* const pool = main_->workers();
    // An executor without a worker pool has no timer to share, so a live one is made for this
    // dialog.
    const std::shared_ptr<TaskTimer> timer = pool != nullptr ? pool->timer() : TaskTimer::live();
    std::shared_ptr<VoicePreview> preview = VoicePreview::make({.main = main_, .env = env_});
    preview->renderNatural = VoicePreview::renderedByHelper(
        MaintenanceLauncher::make(ChildProcessLauncher::bundledExecutable(), main_, timer), env_);
    // A copy of the pointer, so that the closure below captures the reading side and not this
    // object, and keeps it alive while the sheet can still ask for the voice.
    const std::shared_ptr<AppReading> reading = reading_;
    auto* sheet = new PronunciationsSheet(
        PronunciationsSheet::Request{
            .store = store(file_, env_),
            .preview = std::move(preview),
            .main = main_,
            .readingVoice =
                [reading] {
                    // Read at each call, so a voice or speed changed while the sheet is open is
                    // picked up.
                    const ReadingPreferences& preferences = reading->readings()->preferences();
                    return std::make_pair(preferences.voice(), preferences.speed());
                },
        },
        window);
    // The main window is the dialog's parent and would otherwise keep every closed sheet until it
    // is destroyed itself.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once with the sheet window-modal, so the result says that it was opened, not that
    // it was finished. A second call then finds it in the loop above and gives false.
    sheet->open();
    return true;
}

}  // namespace auren
