#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/MeetingStart/MeetingStartEnvironment.hpp"
#include "AurenAppModel/MeetingStart/MeetingStartRows.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

namespace auren {

class MeetingScreenChoiceView;

// The New Meeting Recording window: the name, what will be recorded and
// whether the computer is ready for it (microphone, free disk space, speaker
// models, the meeting language and its speech model, screen capture), and
// Start Recording. It owns no model of the computer: every refresh asks its
// owner for an Environment, and everything it cannot do itself goes back
// through the closures it is made with. The window is kept when closed, so
// one panel serves every later opening; while it shows it refreshes every
// 2 s. GUI thread only.
class MeetingStartPanel {
public:
    using Environment = MeetingStartEnvironment;

    // All six are required.
    struct Callbacks {
        std::function<Environment()> environment;
        // Starts the meeting with the settings built, and whether the
        // recording reminder is to be hidden from now on; a message means
        // the start was refused and is shown, none closes the panel.
        std::function<std::optional<std::string>(const MeetingStartSettings&, bool hideConsentReminder)> onStart;
        std::function<void()> onInstallSpeakerModels;
        std::function<void(const std::string& locale)> onCheckSpeechModel;
        std::function<void(const std::string& locale)> onInstallSpeechModel;
        // The window is closing.
        std::function<void()> onClose;
    };

    static constexpr const char* title = "New Meeting Recording";
    static constexpr int refreshMilliseconds = 2000;

    // Throws std::invalid_argument when a closure is missing.
    explicit MeetingStartPanel(Callbacks callbacks);
    ~MeetingStartPanel();
    MeetingStartPanel(const MeetingStartPanel&) = delete;
    MeetingStartPanel& operator=(const MeetingStartPanel&) = delete;

    // Opens the window, or brings it to the front. A fresh opening offers
    // `name`, takes `locales` as the chosen languages (cleaned; each is
    // checked), unticks the reminder (hidden when `consentDismissed`), clears
    // the message and takes the screen choice from the environment; an open
    // window keeps what the user typed and chose. `saved` (the last start's
    // settings) gives the panel nothing.
    void show(const std::string& name, const std::optional<MeetingStartSettings>& saved,
              const std::vector<std::string>& locales, bool consentDismissed);
    // Reads the environment again and updates every row and Start.
    void refresh();
    // The meeting languages, once known: taken while the window shows and the
    // user has not changed the languages in this opening.
    void languagesChanged(const std::vector<std::string>& locales);

    // The controls' actions.
    void start();
    void cancel();
    void install();
    void installSpeechModel();
    void languageChanged(int index);
    void alsoDetectChanged(const std::string& value);

    // The meeting language, then the languages to also detect.
    const std::vector<std::string>& chosenLocales() const noexcept { return chosenLocales_; }
    // The window; its controls carry object names (nameField, sourcesLabel,
    // microphoneLabel, diskLabel, speakersLabel, installButton,
    // languagePopup, alsoDetectPopup, speechLabel, speechInstallButton,
    // consentRow, consentCheckbox, errorLabel, startButton, cancelButton).
    QDialog* window() const noexcept { return window_.get(); }
    MeetingScreenChoiceView& screenChoice() const noexcept { return *screenChoice_; }
    QToolButton* alsoDetectPopup() const noexcept { return alsoDetectPopup_; }
    QTimer* refreshTimer() const noexcept { return refreshTimer_; }

private:
    void build();
    QWidget* buildGrid();
    bool refreshLanguages(const Environment& environment);
    void refreshAlsoDetect(const std::vector<std::vector<std::string>>& groups);
    MeetingStartSettings settings(const Environment& environment) const;
    void windowWillClose();
    std::string nameOf(const std::string& locale) const;

    Callbacks callbacks_;
    // The screen row is made before the window that holds its widget, and
    // outlives it.
    std::unique_ptr<MeetingScreenChoiceView> screenChoice_;
    std::unique_ptr<QDialog> window_;
    QLineEdit* nameField_ = nullptr;
    QLabel* sourcesLabel_ = nullptr;
    QLabel* microphoneLabel_ = nullptr;
    QLabel* diskLabel_ = nullptr;
    QLabel* speakersLabel_ = nullptr;
    QPushButton* installButton_ = nullptr;
    QComboBox* languagePopup_ = nullptr;
    QToolButton* alsoDetectPopup_ = nullptr;
    QLabel* speechLabel_ = nullptr;
    QPushButton* speechInstallButton_ = nullptr;
    QWidget* consentRow_ = nullptr;
    QCheckBox* consentCheckbox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer* refreshTimer_ = nullptr;

    bool nameEdited_ = false;
    std::vector<std::vector<std::string>> shownLanguages_;
    std::optional<std::vector<std::vector<std::string>>> shownAlsoDetect_;
    std::vector<std::string> chosenLocales_;
    std::optional<std::string> installTarget_;
    bool languagePicked_ = false;
    bool positioned_ = false;
};

}  // namespace auren
