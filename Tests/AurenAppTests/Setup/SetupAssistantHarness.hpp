#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "AurenApp/Setup/SetupAssistantWindow.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// Everything the window's closures were given, in order.
struct SetupAssistantSent {
    std::vector<SetupAssistantAction> actions;
    std::vector<std::string> languages;
    int closes = 0;

    bool empty() const { return actions.empty() && languages.empty() && closes == 0; }
    void clear() { *this = SetupAssistantSent{}; }
};

// A view state on `step`: English (Canada) chosen among two languages' locales,
// the microphone not asked yet, nothing else allowed, the speech model
// installable, the speaker models not installed, meetings wanted.
inline SetupAssistantViewState setupAssistantState(SetupAssistantStep step,
                                                   const std::function<void(SetupAssistantViewState&)>& change = {}) {
    SetupAssistantViewState state;
    state.flow.step = step;
    state.facts.microphone = "notDetermined";
    state.facts.languageKnown = true;
    state.facts.speechModel = "supported";
    state.facts.speakerModels = "notInstalled";
    state.locale = "en-CA";
    state.language = "English (Canada)";
    state.localeGroups = {{"en-CA", "en-US"}, {"fr-CA", "fr-FR"}};
    state.shortcutTitle = "Right Alt";
    if (change) change(state);
    return state;
}

// The setup assistant's window with its closures recorded in `sent`.
struct ShownSetupAssistant {
    bool applicationMade = (testApplication(), true);
    SetupAssistantSent sent;
    std::unique_ptr<SetupAssistantWindow> assistant;

    ShownSetupAssistant() {
        SetupAssistantSent* record = &sent;
        assistant = std::make_unique<SetupAssistantWindow>(SetupAssistantWindow::Callbacks{
            .perform = [record](SetupAssistantAction action) { record->actions.push_back(action); },
            .onClose = [record] { ++record->closes; },
            .onLanguageChange = [record](const std::string& locale) { record->languages.push_back(locale); },
        });
    }

    QDialog* window() const { return assistant->window(); }

    // The page's buttons that send `action` (by object name).
    std::vector<QPushButton*> buttons(SetupAssistantAction action) const {
        const QList<QPushButton*> found =
            window()->findChildren<QPushButton*>(QString::fromUtf8(SetupAssistantActions::name(action).data()));
        return {found.begin(), found.end()};
    }

    QPushButton* button(SetupAssistantAction action) const {
        const std::vector<QPushButton*> found = buttons(action);
        return found.size() == 1 ? found.front() : nullptr;
    }

    // The texts of the labels named `name`, in the page's order.
    std::vector<std::string> texts(const char* name) const {
        std::vector<std::string> shown;
        for (const QLabel* label : window()->findChildren<QLabel*>(QString::fromUtf8(name))) {
            shown.push_back(label->text().toStdString());
        }
        return shown;
    }
};

}  // namespace auren::apptests
