#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Setup/SetupAssistantAction.hpp"
#include "AurenAppModel/Setup/SetupAssistantPage.hpp"
#include "AurenAppModel/Setup/SetupAssistantViewState.hpp"

class QComboBox;
class QDialog;
class QGridLayout;
class QVBoxLayout;
class QWidget;

namespace auren {

// The setup assistant's window: draws the page that each view state gives
// (SetupAssistantPages::page), keeps the dictation-language pop-up in step
// with the view state, and tells its owner everything the user does through
// the three closures it is made with. It decides nothing itself. The window
// is kept when closed, so the same object serves every later showing. GUI
// thread only.
class SetupAssistantWindow {
public:
    using Mark = SetupAssistantPage::Mark;

    // All three are required.
    struct Callbacks {
        // Every button, the meetings check box and every link.
        std::function<void(SetupAssistantAction)> perform;
        // The window is closing, by the user or by the app.
        std::function<void()> onClose;
        // The user chose a locale in the pop-up.
        std::function<void(const std::string&)> onLanguageChange;
    };

    // Object names of the window's fixed parts, for tests and assistive
    // technology; a button's object name is its action's name.
    static constexpr const char* languagePopupName = "languagePopup";
    static constexpr const char* meetingsName = "toggleMeetings";
    static constexpr int contentWidth = 504;

    // Throws std::invalid_argument when a closure is missing.
    explicit SetupAssistantWindow(Callbacks callbacks);
    ~SetupAssistantWindow();

    SetupAssistantWindow(const SetupAssistantWindow&) = delete;
    SetupAssistantWindow& operator=(const SetupAssistantWindow&) = delete;

    // Brings the window to the front; the first time it is also sized and
    // centred on its screen.
    void show();
    // Refreshes the pop-up and, when the page differs from the one shown,
    // draws the new page.
    void update(const SetupAssistantViewState& state);
    // Closes the window; `onClose` follows.
    void close();

    // What the window's own controls call: a control's tag (the action's raw
    // value; any other number sends nothing) and the pop-up's chosen item.
    void buttonPressed(int tag);
    void languageChosen(int index);

    QDialog* window() const noexcept { return window_.get(); }
    QComboBox* languagePopup() const noexcept { return languagePopup_; }
    // The page drawn; none before the first update.
    const std::optional<SetupAssistantPage>& shown() const noexcept { return shown_; }

private:
    void refreshLanguages(const SetupAssistantViewState& state);
    void render(const SetupAssistantPage& page);
    void addRows(QVBoxLayout* column, const std::vector<SetupAssistantPage::Row>& rows);
    void addRowControls(QGridLayout* grid, int line, const SetupAssistantPage::Row& row);
    void addButtonBar(QVBoxLayout* column, const SetupAssistantPage& page);

    Callbacks callbacks_;
    std::unique_ptr<QDialog> window_;
    QVBoxLayout* layout_ = nullptr;
    // The current page's widgets, replaced as a whole by every new page.
    QWidget* page_ = nullptr;
    QComboBox* languagePopup_ = nullptr;
    std::optional<std::vector<std::vector<std::string>>> shownLocaleGroups_;
    std::optional<SetupAssistantPage> shown_;
    bool positioned_ = false;
};

}  // namespace auren
