/*
 * Connects the dictation history service to the settings, the History pane and the main window.
 * `install` puts callbacks into the hooks, chaining those it finds there. A change made in the
 * settings goes to the service, and `historyChanged` then pushes a fresh snapshot into the open
 * pane and updates the settings. Questions about deleting go through `ask`, where answer 0 means
 * delete. A rerun is a cancellable task that starts on the main executor and does its heavy work
 * off it. The callbacks hold the side weakly and do nothing, or give an empty or cancelled result,
 * once it is gone.
 */
#include "AurenApp/History/AppDictationHistory.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include <QColor>
#include <QMainWindow>
#include <QWidget>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextQuestion.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Dictation/RecognizerLocales.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"
#include "AurenDictation/Rerun/DictationRerun.hpp"

namespace auren {

namespace {

// The delegate while it exists; CancellationError otherwise.
std::shared_ptr<AurenAppDelegate> historyDelegate(const std::shared_ptr<std::weak_ptr<AurenAppDelegate>>& app) {
    // Both a missing cell and an expired delegate count as cancellation, so a rerun ends the same
    // way in either case.
    std::shared_ptr<AurenAppDelegate> delegate = app ? app->lock() : nullptr;
    if (!delegate) throw CancellationError();
    return delegate;
}

Task<void> historyRerunReported(Task<DictationRerunReport> running,
                                std::function<void(HistoryPane::RerunOutcome)> done) {
    // Starts as an empty text and is replaced on both paths: by the report on success, by the
    // error's description on failure. The exception stops here, so the caller learns of it through
    // `done`.
    HistoryPane::RerunOutcome outcome = std::string();
    try {
        outcome = co_await std::move(running);
    } catch (...) {
        outcome = errorDescription(std::current_exception());
    }
    if (done) done(std::move(outcome));
}

}  // namespace

AppDictationHistory::AppDictationHistory(Private, AppDictationHistoryParts parts, Ask ask)
    : parts_(std::move(parts)), ask_(std::move(ask)) {}

AppDictationHistory::~AppDictationHistory() {
    // A rerun holds the side weakly and so cannot keep it alive; cancelling tells it that nobody
    // waits for the result.
    if (rerunTask_) rerunTask_->cancel();
}

std::shared_ptr<AppDictationHistory> AppDictationHistory::install(AppHooks& hooks, const AppParts& parts, Ask ask) {
    // Without a service no hook is touched, and the caller has to expect a null side.
    if (!parts.history.service) return nullptr;
    return install(hooks,
                   AppDictationHistoryParts{.service = parts.history.service,
                                            .main = parts.main,
                                            .env = parts.env,
                                            .defaults = parts.defaults,
                                            .peopleNames = parts.peopleNames,
                                            .speech = parts.dictation.speech,
                                            .model = nullptr,
                                            .environment = parts.dictation.environment},
                   std::move(ask));
}

std::shared_ptr<AppDictationHistory> AppDictationHistory::install(AppHooks& hooks, AppDictationHistoryParts parts,
                                                                  Ask ask) {
    // The side must be owned by a shared pointer from the start, because its callbacks are built
    // from `weak_from_this`.
    auto side = std::make_shared<AppDictationHistory>(Private{}, std::move(parts), std::move(ask));
    const std::weak_ptr<AppDictationHistory> weak = side;
    // Wraps a step into a hook that locks the side first and does nothing once it is gone. The
    // hooks can therefore outlive the side.
    const auto run = [weak](auto step) {
        return [weak, step](auto&&... arguments) {
            if (const auto self = weak.lock()) step(*self, std::forward<decltype(arguments)>(arguments)...);
        };
    };
    // The hook already installed is moved into the new one and runs first, so features installed
    // before this one still hear of the change.
    hooks.historyChanged = [weak, earlier = std::move(hooks.historyChanged)] {
        if (earlier) earlier();
        if (const auto self = weak.lock()) self->historyChanged();
    };
    SettingsHooks& settings = hooks.settings;
    settings.history = [weak] {
        const auto self = weak.lock();
        if (!self) return SettingsHooks::History{};
        const DictationHistoryService& service = *self->parts_.service;
        // The service counts in 64 bits and the settings in an int, so the count is capped:
        // 3,000,000,000 records would show as 2,147,483,647 and not wrap to a negative number.
        return SettingsHooks::History{
            .retention = service.retention(),
            .keptCount = static_cast<int>(std::min<std::int64_t>(service.keptCount(), INT32_MAX)),
            .unreadable = service.unreadable(),
            .keepsAudio = service.keepsAudio(),
            .audioBytes = service.audioBytes(),
        };
    };
    settings.reloadHistory = run([](AppDictationHistory& self) { self.parts_.service->reload(); });
    settings.confirmClearHistory = run([](AppDictationHistory& self) { self.confirmClearHistory(); });
    settings.changeKeepsHistoryAudio = run([](AppDictationHistory& self, bool keep) { self.changeKeepsHistoryAudio(keep); });
    settings.changeHistoryRetention =
        run([](AppDictationHistory& self, HistoryRetention retention) { self.changeHistoryRetention(retention); });
    // Other sections, and History itself once the side is gone, fall through to the earlier hook;
    // null means nobody makes a pane for the section.
    settings.makeSectionPane = [weak, earlier = std::move(settings.makeSectionPane)](MainSection section) -> QWidget* {
        if (section == MainSection::history) {
            if (const auto self = weak.lock()) return self->makeHistoryPane();
        }
        return earlier ? earlier(section) : nullptr;
    };
    return side;
}

AppDictationHistory::Ask AppDictationHistory::liveQuestion() {
    return [](const HistoryAlert& alert, QWidget* window) -> std::size_t {
        // Escape picks the last button: with two buttons that is index 1. The check for an empty
        // list keeps 0 - 1 from wrapping to a huge index.
        const std::size_t last = alert.buttons.empty() ? 0 : alert.buttons.size() - 1;
        return PlainTextQuestion{.name = "historyAlert",
                                 .warning = alert.warning,
                                 .message = alert.message,
                                 .informative = alert.informative,
                                 .buttons = alert.buttons,
                                 .defaultButton = 0,
                                 .escapeButton = last,
                                 .window = window}
            .ask();
    };
}

HistoryPane::History AppDictationHistory::paneHistory(const DictationHistoryService& service) {
    HistoryPane::History made;
    made.records = service.records();
    made.retention = service.retention();
    made.hidden = service.newerLines();
    made.unreadable = service.unreadable();
    // A problem takes the place of the retention text in the footer, in orange, so the two are
    // never shown together.
    if (const std::optional<std::string> problem = service.problem()) {
        made.footer = *problem;
        made.footerColor = QColor(255, 149, 0);
    } else {
        made.footer = made.retention.footerText() + footerNote;
    }
    // Hidden records count towards what can be cleared: 2 hidden and 5 listed give 7. The button
    // therefore does not depend on the listed records alone.
    made.clearEnabled = HistoryPane::clearTarget(made.hidden + static_cast<std::int64_t>(made.records.size()),
                                                 made.unreadable)
                            .has_value();
    return made;
}

std::string AppDictationHistory::shortcutTitle(HotkeyChoice shortcut) {
    return shortcut == HotkeyChoice::rightOption ? "Right Alt" : "Ctrl\u2013Alt\u2013Space";
}

void AppDictationHistory::push(HistoryPane& pane) const { pane.setHistory(paneHistory(*parts_.service)); }

HistoryPane::Actions AppDictationHistory::actions() {
    // The pane may outlive the side and the delegate, so its actions lock both at the moment of
    // the click. They share the cell `app_` and not its present content, so a delegate put into it
    // later is found as well.
    const std::weak_ptr<AppDictationHistory> weak = weak_from_this();
    const std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app = app_;
    HistoryPane::Actions made;
    // An empty text leaves the clipboard as it was and reports false.
    made.copy = [](const std::string& text) { return !text.empty() && HistoryPane::writeClipboard(text); };
    made.correct = [weak, app](const DictationRecord& record) {
        const auto self = weak.lock();
        const auto delegate = app->lock();
        if (!self || !delegate) return;
        // With a handler set, the record is handed over and the handler decides what is shown.
        // Otherwise the Corrections section is opened without the record.
        if (self->onCorrect) {
            self->onCorrect(record);
            return;
        }
        delegate->mainWindowController().show(MainSection::corrections, true);
        delegate->updateSettings();
    };
    made.tidy = [weak, app](const DictationRecord& record) {
        const auto self = weak.lock();
        const auto delegate = app->lock();
        if (!self || !delegate) return;
        delegate->mainWindowController().show(MainSection::tidy, true);
        delegate->updateSettings();
        // The section is shown first and looked up afterwards. Without a window, a handler or an
        // existing pane, the section is opened but the text is not loaded.
        if (!delegate->mainWindow() || !self->loadTidyText) return;
        if (QWidget* const tidy = delegate->mainWindow()->existingController(MainSection::tidy)) {
            self->loadTidyText(tidy, record.text);
        }
    };
    made.remove = [weak](const DictationRecord& record) {
        if (const auto self = weak.lock()) self->parts_.service->remove(record.id);
    };
    made.clear = [weak] {
        if (const auto self = weak.lock()) self->parts_.service->clear();
    };
    made.audioURL = [weak](const DictationRecord& record) -> std::optional<std::filesystem::path> {
        const auto self = weak.lock();
        return self ? self->historyAudioURL(record) : std::nullopt;
    };
    made.rerun = [weak](const DictationRecord& record, std::function<void(HistoryPane::RerunOutcome)> done) {
        const auto self = weak.lock();
        if (!self) {
            // The pane still gets an answer when the side is gone; otherwise it would wait for a
            // result that never comes.
            if (done) done(errorDescription(std::make_exception_ptr(CancellationError())));
            return;
        }
        self->rerun(record, std::move(done));
    };
    made.update = [weak](const DictationRecord& record, const DictationRerunReport& report) {
        if (const auto self = weak.lock()) self->parts_.service->update(DictationRerun::updated(record, report));
    };
    made.turnOnDictation = [app] {
        if (const auto delegate = app->lock()) delegate->enable();
    };
    made.shortcutTitle = [app] {
        const auto delegate = app->lock();
        return delegate ? shortcutTitle(delegate->shortcut) : std::string();
    };
    return made;
}

// Fills the new pane before returning it, so it does not first appear empty. No pointer to it is
// kept here: later updates find the pane through the main window, which avoids a dangling one.
QWidget* AppDictationHistory::makeHistoryPane() {
    auto* pane = new HistoryPane(
        HistoryPane::Request{.actions = actions(), .defaults = parts_.defaults, .schedule = {}}, parts_.env.get());
    push(*pane);
    return pane;
}

void AppDictationHistory::historyChanged() {
    const std::shared_ptr<AurenAppDelegate> delegate = app();
    if (!delegate) return;
    // A window or pane that has not been made yet is skipped and not created, since a new pane
    // gets its records in `makeHistoryPane`.
    if (MainWindowController* const window = delegate->mainWindow()) {
        if (auto* const pane = dynamic_cast<HistoryPane*>(window->existingController(MainSection::history))) {
            push(*pane);
        }
    }
    delegate->updateSettings();
}

void AppDictationHistory::changeHistoryRetention(HistoryRetention retention) {
    DictationHistoryService& service = *parts_.service;
    // Choosing the value already set does nothing, so picking Off twice does not ask twice.
    if (retention == service.retention()) return;
    service.setRetention(retention);
    if (retention == HistoryRetention::off) {
        const std::weak_ptr<AppDictationHistory> weak = weak_from_this();
        // The question waits until the records are loaded, as the count it shows would otherwise
        // be incomplete. Posting it to the main executor also keeps the dialog out of the
        // service's callback.
        service.whenLoaded([weak, main = parts_.main] {
            main->post([weak] {
                if (const auto self = weak.lock()) self->offerToClearHistoryAfterOff();
            });
        });
    }
    // Runs after the new retention is set, so that the sweep goes by the new choice and not the
    // old one.
    service.sweep(parts_.env.get().wallNow(), std::nullopt);
    historyChanged();
}

void AppDictationHistory::offerToClearHistoryAfterOff() {
    DictationHistoryService& service = *parts_.service;
    // Time has passed since the question was queued. If the user has picked another retention
    // meanwhile, the offer no longer applies.
    if (service.retention() != HistoryRetention::off) return;
    const std::optional<HistoryPane::ClearTarget> target =
        HistoryPane::clearTarget(service.keptCount(), service.unreadable());
    if (!target) return;
    // The first button clears; every other answer keeps the records.
    if (ask(HistoryAlert::clearAfterOff(*target)) == 0) service.clear();
}

void AppDictationHistory::confirmClearHistory() {
    DictationHistoryService& service = *parts_.service;
    const std::optional<HistoryPane::ClearTarget> target =
        HistoryPane::clearTarget(service.keptCount(), service.unreadable());
    // Nothing to clear means no question.
    if (!target) return;
    if (ask(HistoryAlert::confirmClear(*target)) == 0) service.clear();
}

void AppDictationHistory::changeKeepsHistoryAudio(bool keep) {
    DictationHistoryService& service = *parts_.service;
    if (keep == service.keepsAudio()) return;
    service.setKeepsAudio(keep);
    // The settings are brought up to date before the question below is queued, so they already
    // show the new choice behind it.
    if (const auto delegate = app()) delegate->updateSettings();
    if (keep) return;
    const auto count = static_cast<std::int64_t>(std::count_if(
        service.records().begin(), service.records().end(), [](const DictationRecord& record) { return record.audio; }));
    // An unknown size counts as 0. Three records with audio and no known size still lead to the
    // question, and so do 4096 bytes of audio with no record marked; it is skipped when both are
    // 0.
    const std::int64_t bytes = service.audioBytes().value_or(0);
    if (count <= 0 && bytes <= 0) return;
    // Asked once the change has been applied and shown; audio already kept
    // is never deleted without an answer.
    parts_.main->post([weak = weak_from_this(), count, bytes] {
        if (const auto self = weak.lock()) self->offerToDeleteAudio(count, bytes);
    });
}

void AppDictationHistory::offerToDeleteAudio(std::int64_t count, std::int64_t bytes) {
    DictationHistoryService& service = *parts_.service;
    // The user may have turned keeping audio on again before the posted question ran; the audio is
    // then left alone.
    if (service.keepsAudio()) return;
    if (ask(HistoryAlert::deleteAudio(count, bytes)) == 0) service.removeAllAudio();
}

std::size_t AppDictationHistory::ask(const HistoryAlert& alert) const {
    // With nobody to ask, the answer is the last button, the same as Escape in the live question.
    // For an alert with two buttons that is 1, so the callers, which act on 0, delete nothing.
    if (!ask_) return alert.buttons.empty() ? 0 : alert.buttons.size() - 1;
    QWidget* window = nullptr;
    if (const auto delegate = app(); delegate && delegate->mainWindow()) {
        QWidget* const shown = delegate->mainWindow()->window();
        // A hidden window is not used as the parent; the question is then asked without one.
        if (shown != nullptr && shown->isVisible()) window = shown;
    }
    return ask_(alert, window);
}

std::optional<std::filesystem::path> AppDictationHistory::historyAudioURL(const DictationRecord& record) const {
    if (!record.audio) return std::nullopt;
    const std::filesystem::path url = parts_.service->store().audioURL(record.id);
    std::error_code error;
    // The record's mark alone is not enough, since the file may have been removed or made
    // unreadable. The error code turns a failed look at the file into an absent path and not an
    // exception.
    if (!std::filesystem::is_regular_file(url, error) || ::access(url.c_str(), R_OK) != 0) return std::nullopt;
    return url;
}

void AppDictationHistory::rerun(const DictationRecord& record, std::function<void(HistoryPane::RerunOutcome)> done) {
    // One rerun at a time: a new one cancels the one before it, whose task is then replaced.
    if (rerunTask_) rerunTask_->cancel();
    rerunTask_ = launch(parts_.main, historyRerunReported(runAgain(record), std::move(done)));
}

Task<DictationRerunReport> AppDictationHistory::runAgainFor(std::weak_ptr<AppDictationHistory> weak,
                                                            DictationRecord record) {
    // These outlive the block below, which holds the side and the delegate strongly. Closing the
    // block before the wait means a suspended rerun keeps neither alive. The weak pointer and the
    // record are taken by value because the coroutine may run on after its caller has returned.
    std::filesystem::path url;
    std::optional<Task<void>> loading;
    {
        const std::shared_ptr<AppDictationHistory> self = weak.lock();
        if (!self) throw CancellationError();
        const std::shared_ptr<AurenAppDelegate> delegate = historyDelegate(self->app_);
        // 1. The audio, still there.
        const std::optional<std::filesystem::path> found = self->historyAudioURL(record);
        if (!found) throw AurenError::unavailable(missingAudioMessage);
        url = *found;
        // 2. The recognizers' locale lists.
        loading.emplace(delegate->dictationLanguage().loadLanguages());
    }
    co_await std::move(*loading);
    // A cancel may have come while the languages were loading. Checking here avoids starting a
    // recognition whose result is no longer wanted.
    if ((co_await currentToken()).stop_requested()) throw CancellationError();
    DictationRerun::PipelineRequest request;
    DictationRerun::Recognition recognition;
    const SystemEnv* env = nullptr;  // the application's, which outlives the rerun
    {
        // Locked again, as the side or the delegate may have gone during the wait.
        const std::shared_ptr<AppDictationHistory> self = weak.lock();
        if (!self) throw CancellationError();
        const std::shared_ptr<AurenAppDelegate> delegate = historyDelegate(self->app_);
        // 3. Today's language and its recognizer.
        const std::string locale = delegate->dictationLanguage().locale();
        const std::optional<RecognizerLocales>& lists = delegate->dictationLanguage().languageState().locales;
        // Falls back twice: to the unknown lists when none are loaded, and to the speech backend
        // when no backend is known for the locale.
        recognition.backend =
            (lists ? *lists : RecognizerLocales::unknown()).knownBackend(locale).value_or(SpeechBackend::speech);
        recognition.machine.speech = [speech = self->parts_.speech] { return speech; };
        // 4. The word list as it is now.
        delegate->refreshWordList();
        // 5. Today's settings.
        const UserDefaults& defaults = self->parts_.defaults;
        request.language = locale;
        // These fallbacks apply while the user has not chosen: fillers are removed, spoken code
        // and backticks are on, and the AI fix is off.
        request.removeFillers = defaults.boolean("removeFillers").value_or(true);
        request.corrections = delegate->corrections;
        request.wordList = delegate->wordList.terms();
        request.heardAs = delegate->wordList.heardAsPairs();
        request.names = self->parts_.peopleNames ? self->parts_.peopleNames() : std::vector<std::string>();
        request.aiFix = defaults.boolean("aiFixMisheard").value_or(false);
        request.spokenCode = defaults.boolean("spokenCode").value_or(true);
        request.backticks = defaults.boolean("spokenCodeBackticks").value_or(true);
        // Replaces the request's own model only when the parts carry one; the install from the
        // app's parts passes none.
        if (self->parts_.model) request.model = self->parts_.model;
        request.environment = self->parts_.environment;
        env = &self->parts_.env.get();
    }
    // 6. The recognition and the text steps, off the main thread.
    Task<DictationRerunReport> running =
        offload([request = std::move(request), record = std::move(record), url = std::move(url),
                 recognition = std::move(recognition), env](std::stop_token token) {
            // Apart from the environment, the work uses values held by the closure itself, so
            // settings changed on the main thread meanwhile do not affect a rerun under way.
            const DictationRerun::Pipeline today = DictationRerun::pipeline(request, *env);
            return DictationRerun::run(record, url, today, recognition, token);
        });
    co_return co_await std::move(running);
}

}  // namespace auren
