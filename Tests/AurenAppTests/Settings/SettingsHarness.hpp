/*
 * Gives the settings tests a filled-in snapshot, a window that shows the pane, and a record of
 * what the pane sends back. A test builds a state, hands it to the window helper, works controls
 * found by object name or by action, and then reads the recorded values. Each kind of value has
 * its own list, so the order is known within a kind but not between kinds.
 */
#pragma once

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "AurenApp/Settings/SettingsPane.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// Everything the pane's callbacks were given, in order.
struct SettingsSent {
    std::vector<SetupAction> actions;
    std::vector<double> opacities;
    std::vector<std::string> languages;
    std::vector<HotkeyChoice> shortcuts;
    std::vector<HistoryRetention> retentions;
    std::vector<AppearanceChoice> appearances;

    // Lets a test show that nothing besides the expected value was sent. A list added to the
    // struct must be added here too, or its values go unnoticed.
    std::size_t total() const {
        return actions.size() + opacities.size() + languages.size() + shortcuts.size() + retentions.size() +
               appearances.size();
    }
    // Empties the lists in place, so the pointer held by the pane's callbacks stays valid.
    void clear() { *this = SettingsSent{}; }
};

// A snapshot in which every row offers its control: nothing allowed or
// installed yet, dictation off, a history to clear, updates on offer.
inline SetupState settingsToDo() {
    // Fields not set here keep the defaults of SetupState, and tests count on some of them, such
    // as the opacity that shows as 85.
    SetupState state;
    state.microphone = "notDetermined";
    state.assets = "supported";
    state.shortcutTitle = "Right Alt";
    state.speakerModels = "notInstalled";
    state.deepTranscriptionModel = "notInstalled";
    state.locale = "en-US";
    state.localeGroups = {{"en-CA", "en-US"}, {"fr-CA", "fr-FR"}};
    state.fillerExamples = "um, uh, ah, erm, hmm";
    state.historyCount = 3;
    state.historyAudioBytes = 1'234'000;
    state.updatesAvailable = true;
    state.naturalVoices = {
        {NaturalVoicePack::english, {false, false, "Not installed.", "Download (530 MB)\u2026", true}},
        {NaturalVoicePack::french, {false, false, "Not installed.", "Download (1.9 GB)\u2026", true}},
    };
    return state;
}

// A Settings pane shown in a window of its own on the fixture's display,
// its callbacks recorded in `sent`.
struct ShownSettings {
    // Must stay above `window`: members are built in order, and a QWidget needs the application to
    // exist first. The comma expression yields true whatever the call returns.
    bool applicationMade = (testApplication(), true);
    // Declared before `window`, so it is destroyed after the pane whose callbacks write to it.
    SettingsSent sent;
    QWidget window;
    // Owned by `window` through Qt's parent link, so it is not deleted here.
    SettingsPane* pane = nullptr;

    explicit ShownSettings(const SetupState& state, QSize size = QSize(720, 900)) {
        SettingsSent* record = &sent;
        pane = new SettingsPane(
            SettingsPane::Callbacks{
                .perform = [record](SetupAction action) { record->actions.push_back(action); },
                .opacity = [record](double value) { record->opacities.push_back(value); },
                .language = [record](const std::string& locale) { record->languages.push_back(locale); },
                .shortcut = [record](HotkeyChoice choice) { record->shortcuts.push_back(choice); },
                .retention = [record](HistoryRetention retention) { record->retentions.push_back(retention); },
                .appearance = [record](AppearanceChoice choice) { record->appearances.push_back(choice); },
            },
            &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        window.resize(size);
        pane->update(state);
        window.show();
        // Paint and focus checks need a window that is really on the display. A timeout is
        // recorded as a failure, but the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    template <typename Widget = QAbstractButton>
    Widget* find(const char* name) const {
        // Null unless a child has both this object name and this type.
        return pane->findChild<Widget*>(QString::fromUtf8(name));
    }
    QAbstractButton* find(SetupAction action) const {
        // A control that performs an action bears the action's name as its object name.
        return pane->findChild<QAbstractButton*>(QString::fromUtf8(SetupActions::name(action).data()));
    }
};

}  // namespace auren::apptests
