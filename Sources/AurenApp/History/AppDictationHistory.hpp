#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/History/HistoryAlert.hpp"
#include "AurenApp/MainWindow/History/HistoryPane.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Dictation/HistoryRetention.hpp"
#include "AurenCore/DictationText/DictationRerunReport.hpp"
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"
#include "AurenStorage/UserStores/DictationHistoryService.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QWidget;

namespace auren {

class AurenAppDelegate;
class OnDeviceModel;
struct AppHooks;
struct AppParts;
struct SystemEnv;

// What the delegate's history side works through.
struct AppDictationHistoryParts {
    std::shared_ptr<DictationHistoryService> service;
    std::shared_ptr<Executor> main;
    std::reference_wrapper<const SystemEnv> env;
    // Run Again's settings: "removeFillers", "aiFixMisheard", "spokenCode",
    // "spokenCodeBackticks".
    UserDefaults defaults;
    std::function<std::vector<std::string>()> peopleNames;
    // The recognizer Run Again hears the kept audio with.
    SpeechService speech;
    // The local model of Run Again's fix (none: the shared one).
    std::shared_ptr<OnDeviceModel> model;
    // The user's languages for the model's reasons.
    Environment environment;
};

// The delegate's side of the dictation history: the History section made
// and filled with the delegate's operations, kept current at every change of
// the history, and Settings' history controls (retention, kept audio,
// clearing) with the questions that follow them. Made with the hooks that
// own it before the delegate, bound to it after. Main executor only; every
// closure it hands out holds it (and the delegate) weakly.
class AppDictationHistory : public std::enable_shared_from_this<AppDictationHistory> {
public:
    static constexpr const char* footerNote = " Nothing is copied unless you choose Copy.";
    static constexpr const char* missingAudioMessage = "The audio of this dictation is no longer on this computer.";

    // Asks `alert` modally over `window` (none: over no window); the index
    // of the button chosen, the last one's when closed without a choice.
    using Ask = std::function<std::size_t(const HistoryAlert& alert, QWidget* window)>;

    // Points the launch's history change, Settings' history facts, reload,
    // retention, audio and clear controls, and the History section's maker at
    // a side over `parts`.
    static std::shared_ptr<AppDictationHistory> install(AppHooks& hooks, AppDictationHistoryParts parts, Ask ask);
    // The same over the delegate's parts (their history's service); none
    // when they have no service.
    static std::shared_ptr<AppDictationHistory> install(AppHooks& hooks, const AppParts& parts, Ask ask);
    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *app_ = app; }

    // The app's: the main window raised and activated, then a modal message
    // box (X11 may refuse the focus; the box still runs).
    static Ask liveQuestion();

    // What the History section shows of `service` now: its records,
    // retention, hidden and unreadable counts, the footer (the retention's
    // text and `footerNote`, or the problem in orange) and whether Clear
    // History has anything to clear.
    static HistoryPane::History paneHistory(const DictationHistoryService& service);
    // "Right Alt" or "Ctrl–Alt–Space".
    static std::string shortcutTitle(HotkeyChoice shortcut);

    // The History section's pane (the caller owns it), filled.
    QWidget* makeHistoryPane();
    // The History section (when made), then Settings and the status card.
    void historyChanged();
    void changeHistoryRetention(HistoryRetention retention);
    void changeKeepsHistoryAudio(bool keep);
    void confirmClearHistory();
    // The record's audio file when it lists audio and the file can be read.
    std::optional<std::filesystem::path> historyAudioURL(const DictationRecord& record) const;
    // The record recognized again from its audio with today's language,
    // recognizer, word list, corrections, names and settings. Throws
    // AurenError::unavailable(missingAudioMessage) without readable audio,
    // CancellationError once the delegate is gone or the task cancelled.
    Task<DictationRerunReport> runAgain(DictationRecord record) { return runAgainFor(weak_from_this(), std::move(record)); }

    // History's Correct… (empty: the Corrections section is shown).
    std::function<void(const DictationRecord&)> onCorrect;
    // Loads a dictation's text into the Tidy Up section's widget (empty:
    // the section is only shown).
    std::function<void(QWidget* tidySection, const std::string& text)> loadTidyText;

    const std::shared_ptr<DictationHistoryService>& service() const noexcept { return parts_.service; }

private:
    struct Private {};

public:
    AppDictationHistory(Private, AppDictationHistoryParts parts, Ask ask);
    ~AppDictationHistory();
    AppDictationHistory(const AppDictationHistory&) = delete;
    AppDictationHistory& operator=(const AppDictationHistory&) = delete;

private:
    HistoryPane::Actions actions();
    void push(HistoryPane& pane) const;
    void offerToClearHistoryAfterOff();
    void offerToDeleteAudio(std::int64_t count, std::int64_t bytes);
    std::size_t ask(const HistoryAlert& alert) const;
    void rerun(const DictationRecord& record, std::function<void(HistoryPane::RerunOutcome)> done);
    std::shared_ptr<AurenAppDelegate> app() const { return app_->lock(); }
    static Task<DictationRerunReport> runAgainFor(std::weak_ptr<AppDictationHistory> weak, DictationRecord record);

    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app_ = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    AppDictationHistoryParts parts_;
    Ask ask_;
    std::optional<LaunchedTask<void>> rerunTask_;
};

}  // namespace auren
