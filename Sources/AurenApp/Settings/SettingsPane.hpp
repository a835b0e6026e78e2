#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenAppModel/Settings/SetupAction.hpp"
#include "AurenAppModel/Settings/SettingsTexts.hpp"
#include "AurenAppModel/Settings/SetupState.hpp"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace auren {

class MainWindowController;
class SettingsRow;

// The Settings section: one scrolling document of grouped cards that shows
// a `SetupState` in every row and reports what the user does through its
// callbacks, each control once per use. Every row is drawn from the last
// snapshot alone; an equal snapshot changes nothing, unless the user moved a
// control since (a choice the app refused is then shown as it was again).
// Made and used on the GUI thread.
class SettingsPane : public QWidget, public MainSectionContent {
public:
    struct Callbacks {
        std::function<void(SetupAction)> perform;
        // The preview opacity slider's value, 0.3 to 1.
        std::function<void(double)> opacity;
        // The dictation locale chosen.
        std::function<void(const std::string&)> language;
        std::function<void(HotkeyChoice)> shortcut;
        std::function<void(HistoryRetention)> retention;
        std::function<void(AppearanceChoice)> appearance;
    };

    // The object names tests and the accessibility tree find controls by:
    // an action's control is named after the action (`SetupActions::name`).
    static constexpr const char* shortcutPopUpName = "shortcut";
    static constexpr const char* languagePopUpName = "language";
    static constexpr const char* retentionPopUpName = "retention";
    static constexpr const char* appearancePopUpName = "appearance";
    static constexpr const char* opacitySliderName = "opacity";

    explicit SettingsPane(Callbacks callbacks, QWidget* parent = nullptr);
    ~SettingsPane() override;
    SettingsPane(const SettingsPane&) = delete;
    SettingsPane& operator=(const SettingsPane&) = delete;

    // Draws `state` in every row; nothing at all when it equals the snapshot
    // drawn last and no control was used since.
    void update(const SetupState& state);
    using QWidget::update;
    // The snapshot drawn last; none before the first.
    const std::optional<SetupState>& shown() const noexcept { return drawn_; }

    // The Settings pane of `window` when Settings is its current section and
    // its widget is one; null otherwise.
    static SettingsPane* current(const MainWindowController& window);

    // The control that sends `action`; null when there is none.
    QAbstractButton* control(SetupAction action) const;
    QComboBox* shortcutPopUp() const noexcept { return shortcutPopUp_; }
    QComboBox* languagePopUp() const noexcept { return languagePopUp_; }
    QComboBox* retentionPopUp() const noexcept { return retentionPopUp_; }
    QComboBox* appearancePopUp() const noexcept { return appearancePopUp_; }
    QSlider* opacitySlider() const noexcept { return opacitySlider_; }
    QScrollArea* scrollArea() const noexcept { return scroll_; }
    // The row titled `title`; null when there is none.
    SettingsRow* row(const QString& title) const;

private:
    QVBoxLayout* addChapter(const QString& title, const QString& help);
    SettingsRow* addRow(QVBoxLayout* card, const QString& title);
    SettingsRow* addCheckRow(QVBoxLayout* card, SetupAction action, const QString& title);
    QPushButton* addButton(SettingsRow* row, SetupAction action, const QString& title);
    // Shows or hides a row with the separator above it.
    void setRowVisible(SettingsRow* row, bool visible);
    // A line's mark and detail in `row`, its button on `button`.
    void showLine(SettingsRow* row, QAbstractButton* button, const SettingsLine& line);
    void buildDictation();
    void buildPermissions();
    void buildText();
    void buildHistory();
    void buildMeetings();
    void addVoiceRows();
    void buildGeneral();
    void showDictation(const SetupState& state);
    void showPermissions(const SetupState& state);
    void showText(const SetupState& state);
    void showHistory(const SetupState& state);
    void showMeetings(const SetupState& state);
    void showVoices(const SetupState& state);
    void showReadSelection(const SetupState& state);
    void showGeneral(const SetupState& state);
    void showLanguages(const SetupState& state);
    // Forgets the snapshot drawn, so that the next one is drawn even when
    // equal, and sends the action.
    void send(SetupAction action);
    void used();

    Callbacks callbacks_;
    std::optional<SetupState> drawn_;
    bool drawing_ = false;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* document_ = nullptr;
    std::map<SetupAction, QAbstractButton*> controls_;
    std::map<QString, SettingsRow*> rows_;
    std::map<SettingsRow*, QWidget*> separators_;
    QLabel* message_ = nullptr;
    QComboBox* shortcutPopUp_ = nullptr;
    QComboBox* languagePopUp_ = nullptr;
    std::vector<std::vector<std::string>> languageGroupsShown_;
    std::string languageShown_;
    QComboBox* retentionPopUp_ = nullptr;
    QComboBox* appearancePopUp_ = nullptr;
    QSlider* opacitySlider_ = nullptr;
    QLabel* opacityValue_ = nullptr;
};

}  // namespace auren
