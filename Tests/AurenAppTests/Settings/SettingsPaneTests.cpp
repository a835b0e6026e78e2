/*
 * Checks the settings pane from both sides: what it shows for a snapshot, and what it sends when
 * its controls are used. The table test alters a base snapshot, shows it in a fresh pane and
 * compares rows and controls, while the input tests send key and mouse events and read the
 * recorded values. A choice made in the pane is a request, and the next snapshot settles what the
 * controls show. Helpers that count paint events and change signals show that an equal snapshot
 * disturbs nothing, and the last test places the pane in the main window.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/Settings/SettingsPane.hpp"
#include "AurenApp/Settings/SettingsRow.hpp"
#include "Settings/SettingsHarness.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SettingsPaneTests {

using apptests::settingsToDo;
using apptests::ShownSettings;

// What one row shows: its detail line (absent: not checked) and whether the
// row is on screen.
struct RowShown {
    // Also the key by which the pane is asked for the row, so it must match the row's title
    // exactly.
    QString title;
    std::optional<QString> detail;
    bool visible = true;
};

// What one control shows, found by its object name.
struct ControlShown {
    const char* name;
    bool visible;
    bool enabled;
    // Compared when set, and the control must then be a button, since pop-ups and the slider have
    // no caption of this kind.
    std::optional<QString> text;
};

// `change` edits a fresh copy of the base snapshot, so a case names the fields it depends on and
// no case sees another's edits.
struct SnapshotCase {
    const char* name;
    std::function<void(SetupState&)> change;
    std::vector<RowShown> rows;
    std::vector<ControlShown> controls;
};

TEST(SettingsPane, EachRowShowsTheSnapshotsTextAndEnabledState) {
    // Visible and enabled are independent here: once the microphone is allowed its button is
    // hidden yet still enabled, while the `assets` button of an installed model is hidden and
    // disabled. Both flags are therefore stated for each control.
    const std::vector<SnapshotCase> cases{
        {"dictation off, microphone not asked yet",
         [](SetupState& state) {
             state.dictationEnabled = false;
             // Same value as in the base snapshot, repeated so that the case can be read by
             // itself.
             state.microphone = "notDetermined";
         },
         {{"Dictation", "Off."}, {"Microphone", "Murmel has not asked for the microphone yet."}},
         {{"dictation", true, true, "Turn On"},
          {"microphone", true, true, "Allow Microphone"},
          {"shortcut", true, true, std::nullopt},
          {"language", true, true, std::nullopt}}},
        {"dictation on and busy: the key and the language cannot change",
         [](SetupState& state) {
             state.microphone = "authorized";
             state.dictationEnabled = true;
             // The key and language pop-ups are locked in this state, but Turn Off stays enabled,
             // so dictation can still be stopped.
             state.busy = true;
             state.shortcutChangeable = false;
             state.localeChangeable = false;
             state.assets = "installed";
         },
         {{"Dictation", "On: hold Right Alt in any app, speak, and release."},
          {"Microphone", "Allowed."},
          {"Speech model", "The speech model for English (United States) is installed."}},
         {{"dictation", true, true, "Turn Off"},
          {"microphone", false, true, std::nullopt},
          {"assets", false, false, std::nullopt},
          {"shortcut", true, false, std::nullopt},
          {"language", true, false, std::nullopt}}},
        {"the speech model downloading",
         [](SetupState& state) {
             state.assets = "downloading";
             // During the download the install button is hidden, Turn On is disabled, and the
             // detail line tells the user why.
             state.installingAssets = true;
             state.localeChangeable = false;
         },
         {{"Speech model", "Downloading the speech model for English (United States)\u2026"}},
         {{"assets", false, false, std::nullopt},
          {"dictation", true, false, "Turn On"},
          {"language", true, false, std::nullopt}}},
        {"the speech model not installed while dictation is on",
         [](SetupState& state) {
             // Compare the downloading case: here the install button stays in view but disabled,
             // and the text says that dictation must be turned off first.
             state.dictationEnabled = true;
             state.assets = "supported";
         },
         {{"Speech model",
           "The speech model for English (United States) is not installed. Turn dictation off to install it."}},
         {{"assets", true, false, "Install"}}},
        {"no filler list for the language",
         [](SetupState& state) { state.fillerExamples = std::nullopt; },
         {{"Remove filler words", std::nullopt, false}},
         {}},
        {"the English filler list",
         [](SetupState& state) { state.fillerExamples = "um, uh, ah, erm, hmm"; },
         {{"Remove filler words", "Removes um, uh, ah, erm, hmm."}},
         {{"toggleFillers", true, true, "Remove filler words"}}},
        {"an unreadable history",
         [](SetupState& state) {
             state.historyUnreadable = true;
             // The count is zero, as for an empty history, yet Clear History stays enabled because
             // the history could not be read. In the next case a zero count alone disables the
             // same button.
             state.historyCount = 0;
         },
         {{"History", "The dictation history cannot be read."}},
         {{"clearHistory", true, true, "Clear History\u2026"}}},
        {"an empty history has nothing to clear",
         [](SetupState& state) { state.historyCount = 0; },
         {{"History", "No dictations are kept."}},
         {{"clearHistory", true, false, std::nullopt}}},
        {"the local model cannot fix words",
         [](SetupState& state) { state.aiFixUnavailable = "Install the local model with murmel setup --tidy-model."; },
         {{"Fix misheard words with the local model", "Install the local model with murmel setup --tidy-model."}},
         {{"toggleAIFix", true, false, std::nullopt}}},
        {"permissions the display offers",
         [](SetupState& state) {
             // Once these are granted, both the button that asks and the one that opens the
             // settings disappear; the row remains and says what the permission is for.
             state.accessibility = true;
             state.inputMonitoring = true;
             state.systemAudio = true;
         },
         {{"Accessibility", "Allowed: Murmel can type your words into other apps."},
          {"Input Monitoring", "Allowed: Murmel notices the hold-to-talk key."},
          {"System audio", "Available: meetings can record the computer's audio too."}},
         {{"accessibility", false, true, std::nullopt},
          {"accessibilitySettings", false, true, std::nullopt},
          {"inputMonitoring", false, true, std::nullopt},
          {"inputMonitoringSettings", false, true, std::nullopt},
          {"systemAudio", false, true, std::nullopt},
          {"systemAudioSettings", false, true, std::nullopt}}},
        {"the microphone refused",
         [](SetupState& state) { state.microphone = "denied"; },
         {{"Microphone",
           "Murmel cannot use the microphone. Check that a microphone is connected and not muted in the sound "
           "settings."}},
         {{"microphone", true, true, "Check Again"}}},
        {"the preview off: its opacity cannot change",
         [](SetupState& state) { state.showPreview = false; },
         {{"Preview opacity", std::nullopt}},
         {{"opacity", true, false, std::nullopt}, {"togglePreview", true, true, std::nullopt}}},
        {"the speaker models downloading",
         [](SetupState& state) {
             state.speakerModels = "installing";
             // The row repeats this text as the snapshot gives it, and the button is hidden while
             // the models are busy.
             state.speakerModelsDetail = "Downloading the speaker models: 40 %";
             state.speakerModelsBusy = true;
         },
         {{"Speaker labels", "Downloading the speaker models: 40 %"}},
         {{"speakerModels", false, false, std::nullopt}}},
        {"no updates on offer",
         [](SetupState& state) { state.updatesAvailable = false; },
         {{"Check for updates automatically", std::nullopt, false}},
         {}},
        {"a natural-voice pack being installed elsewhere and none for French",
         [](SetupState& state) {
             // Replaces the base list of two packs with one. The French row must then be hidden,
             // and the final false, where the base has true, shows as a disabled download button.
             state.naturalVoices = {{NaturalVoicePack::english,
                                     {false, false, "Being installed by another process\u2026",
                                      "Download (530 MB)\u2026", false}}};
         },
         {{"Natural voices: English", "Being installed by another process\u2026"},
          {"Natural voices: French", std::nullopt, false},
          {"Pronunciations", "How the voices say names and words."}},
         {{"naturalVoicesEnglish", true, false, "Download (530 MB)\u2026"}, {"pronunciations", true, true, "Edit\u2026"}}},
        {"reading the selection aloud on",
         [](SetupState& state) { state.readSelection = SetupState::ReadSelectionRow{true, std::nullopt}; },
         {{"Read selection aloud", "On: Ctrl+Alt+Super+R reads the text selected in any app aloud."}},
         {{"readSelection", true, true, "Turn Off"}}},
        {"reading the selection aloud on without its shortcut",
         [](SetupState& state) {
             // The setting is on but has a problem text. That text takes the place of the usual
             // description, while the button still says Turn Off because it follows the setting.
             state.readSelection = SetupState::ReadSelectionRow{
                 true, "Ctrl+Alt+Super+R is already used by another app, so it cannot read the selection aloud."};
         },
         {{"Read selection aloud",
           "Ctrl+Alt+Super+R is already used by another app, so it cannot read the selection aloud."}},
         {{"readSelection", true, true, "Turn Off"}}},
        {"reading the selection aloud off",
         [](SetupState& state) { state.readSelection = SetupState::ReadSelectionRow{false, std::nullopt}; },
         {{"Read selection aloud",
           "Off. Turn it on to read the text selected in any app aloud with Ctrl+Alt+Super+R."}},
         {{"readSelection", true, true, "Turn On"}}},
    };
    for (const SnapshotCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        SetupState state = settingsToDo();
        entry.change(state);
        // Each case gets its own window and pane, so nothing shown for the case before can remain.
        ShownSettings shown(state);
        for (const RowShown& expected : entry.rows) {
            // A row that is not on offer must still exist: the French voices row, for example, is
            // found here and then expected to be hidden. A null therefore means a wrong title or a
            // missing row, and it ends the test.
            SettingsRow* row = shown.pane->row(expected.title);
            ASSERT_NE(row, nullptr) << expected.title.toStdString();
            EXPECT_EQ(row->isVisible(), expected.visible) << expected.title.toStdString();
            if (expected.detail) {
                EXPECT_EQ(row->detailLabel()->text(), *expected.detail);
                // A hidden label could hold the right text too, so its visibility is checked as
                // well.
                EXPECT_TRUE(row->detailLabel()->isVisible());
            }
        }
        for (const ControlShown& expected : entry.controls) {
            // Looked up as a plain QWidget because the table also names pop-ups and the slider.
            // The cast to a button is made further down, when a caption is expected.
            QWidget* control = shown.find<QWidget>(expected.name);
            ASSERT_NE(control, nullptr) << expected.name;
            EXPECT_EQ(control->isVisible(), expected.visible) << expected.name;
            EXPECT_EQ(control->isEnabled(), expected.enabled) << expected.name;
            if (expected.text) {
                auto* button = qobject_cast<QAbstractButton*>(control);
                ASSERT_NE(button, nullptr) << expected.name;
                EXPECT_EQ(button->text(), *expected.text) << expected.name;
            }
        }
    }
}

TEST(SettingsPane, TheStatusMessageShowsAboveTheRowsWhenThereIsOne) {
    SetupState state = settingsToDo();
    ShownSettings shown(state);
    // Looked up once, before there is a message. The label exists but is hidden, and the update
    // must show this same widget rather than make another.
    auto* message = shown.find<QLabel>("message");
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isVisible());
    state.message = "Disabled \u2014 shortcut: Control\u2013Alt\u2013Space";
    shown.pane->update(state);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QString::fromStdString(state.message));
}

// A click at the left end of a control: on a check box, its box.
void clickControl(QAbstractButton* control) {
    // A check box can be wider than its box and caption together, so a click in its middle may hit
    // nothing. At a height of 24 the point is (8, 12), inside the box; other buttons are clicked
    // in their centre.
    const QPoint where = qobject_cast<QCheckBox*>(control) != nullptr ? QPoint(8, control->height() / 2)
                                                                       : control->rect().center();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, where);
}

TEST(SettingsPane, EveryActionsControlSendsItOncePerClick) {
    ShownSettings shown(settingsToDo());
    // Goes through the full list of actions, so a new action without a control fails here. The
    // base snapshot must keep each of these controls visible and enabled, or the checks before the
    // click stop the test.
    for (const SetupAction action : SetupActions::all) {
        SCOPED_TRACE(std::string(SetupActions::name(action)));
        QAbstractButton* control = shown.find(action);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isVisible());
        ASSERT_TRUE(control->isEnabled());
        // Emptied before each click, so the total of 1 below shows that this click sent its action
        // and nothing else, not even a value through another callback.
        shown.sent.clear();
        clickControl(control);
        EXPECT_EQ(shown.sent.actions, std::vector<SetupAction>{action});
        EXPECT_EQ(shown.sent.total(), 1u);
    }
}

TEST(SettingsPane, TheSliderAndThePopUpsSendTheChosenValues) {
    ShownSettings shown(settingsToDo());

    auto* slider = shown.find<QSlider>(SettingsPane::opacitySliderName);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 85);
    // The slider counts in percent and the pane sends fractions. From 85, Right adds 1 and sends
    // 0.86, then Page Down takes off 5 and sends 0.81.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_PageDown);
    ASSERT_EQ(shown.sent.opacities.size(), 2u);
    EXPECT_DOUBLE_EQ(shown.sent.opacities[0], 0.86);
    EXPECT_DOUBLE_EQ(shown.sent.opacities[1], 0.81);

    // The locales in their groups, a separator between English and French;
    // the keys step over it.
    auto* language = shown.find<QComboBox>(SettingsPane::languagePopUpName);
    ASSERT_NE(language, nullptr);
    // Two English and two French locales with one separator make five items: en-CA at 0, en-US at
    // 1, the separator at 2, fr-CA at 3 and fr-FR at 4.
    ASSERT_EQ(language->count(), 5);
    EXPECT_EQ(language->currentText(), QStringLiteral("English (United States)"));
    EXPECT_EQ(language->itemData(3).toString(), QStringLiteral("fr-CA"));
    // From en-US, Down passes over the separator to fr-CA, End goes to fr-FR and Home to en-CA,
    // which gives the three values expected below.
    QTest::keyClick(language, Qt::Key_Down);
    QTest::keyClick(language, Qt::Key_End);
    QTest::keyClick(language, Qt::Key_Home);
    EXPECT_EQ(shown.sent.languages, (std::vector<std::string>{"fr-CA", "fr-FR", "en-CA"}));

    auto* shortcut = shown.find<QComboBox>(SettingsPane::shortcutPopUpName);
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->currentText(), QStringLiteral("Right Alt"));
    QTest::keyClick(shortcut, Qt::Key_Down);
    EXPECT_EQ(shortcut->currentText(), QStringLiteral("Control\u2013Alt\u2013Space"));
    // The way back is sent too, although it ends at the value the snapshot already holds; the pane
    // does not hold back a choice for being equal to it.
    QTest::keyClick(shortcut, Qt::Key_Up);
    EXPECT_EQ(shown.sent.shortcuts,
              (std::vector<HotkeyChoice>{HotkeyChoice::controlOptionSpace, HotkeyChoice::rightOption}));

    // From 30 days: every choice in turn.
    auto* retention = shown.find<QComboBox>(SettingsPane::retentionPopUpName);
    ASSERT_NE(retention, nullptr);
    EXPECT_EQ(retention->currentText(), QStringLiteral("30 days"));
    // Home goes from 30 days to the first choice, off, and three steps down then reach 7 days, 30
    // days and forever. Each key changes the choice once, so four values are sent.
    QTest::keyClick(retention, Qt::Key_Home);
    QTest::keyClick(retention, Qt::Key_Down);
    QTest::keyClick(retention, Qt::Key_Down);
    QTest::keyClick(retention, Qt::Key_Down);
    EXPECT_EQ(shown.sent.retentions, (std::vector<HistoryRetention>{HistoryRetention::off, HistoryRetention::days7,
                                                                     HistoryRetention::days30,
                                                                     HistoryRetention::forever}));

    auto* appearance = shown.find<QComboBox>(SettingsPane::appearancePopUpName);
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->currentText(), QStringLiteral("System"));
    QTest::keyClick(appearance, Qt::Key_Down);
    QTest::keyClick(appearance, Qt::Key_Down);
    // Jumps from Dark straight to System, so Light is not sent a second time.
    QTest::keyClick(appearance, Qt::Key_Home);
    EXPECT_EQ(shown.sent.appearances, (std::vector<AppearanceChoice>{AppearanceChoice::light, AppearanceChoice::dark,
                                                                      AppearanceChoice::system}));
    // The slider and the pop-ups have callbacks of their own, and using them must not perform an
    // action as well.
    EXPECT_TRUE(shown.sent.actions.empty());
}

// Counts the paint events of a widget and everything in it.
struct PaintCount : QObject {
    // Reset by `after`, so it holds the paints since the start of the last measured step.
    int paints = 0;

    // Filters are put on the widgets that exist now; one created later would not be counted
    // itself, so this is built once the window is complete.
    explicit PaintCount(QWidget& root) {
        root.installEventFilter(this);
        for (QWidget* child : root.findChildren<QWidget*>()) child->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on to the widget, so counting does not keep anything from being
        // drawn.
        return false;
    }
    int after(const std::function<void()>& step) {
        // Works off what earlier steps left in the queue, so that their paints are not counted for
        // this one.
        QCoreApplication::processEvents();
        paints = 0;
        step();
        // Qt usually queues repaints and joins them together, so they arrive here and not inside
        // `step`. Without this call the count could be 0 although a redraw was due.
        QCoreApplication::processEvents();
        return paints;
    }
};

// Every change signal of the pane's controls.
struct ControlSignals {
    // A QSignalSpy can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;

    // These signals also fire for changes made from code, unlike `activated` or `clicked`. A
    // control that an update sets to another value is thus noticed, unless its signals are
    // blocked.
    explicit ControlSignals(const SettingsPane& pane) {
        for (QComboBox* popUp : pane.findChildren<QComboBox*>()) {
            spies.push_back(std::make_unique<QSignalSpy>(popUp, &QComboBox::currentIndexChanged));
        }
        for (QAbstractButton* button : pane.findChildren<QAbstractButton*>()) {
            spies.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::toggled));
        }
        for (QSlider* slider : pane.findChildren<QSlider*>()) {
            spies.push_back(std::make_unique<QSignalSpy>(slider, &QSlider::valueChanged));
        }
    }
    // Counts from construction on and is not reset, so a later check for 0 covers the earlier
    // steps as well.
    int count() const {
        int total = 0;
        for (const auto& spy : spies) total += static_cast<int>(spy->count());
        return total;
    }
};

TEST(SettingsPane, AnEqualSnapshotRedrawsNothingAndLeavesTheFocus) {
    const SetupState state = settingsToDo();
    ShownSettings shown(state);
    auto* slider = shown.find<QSlider>(SettingsPane::opacitySliderName);
    // The slider is also the control that the last snapshot changes, so the focus is tested on a
    // widget that is itself updated.
    slider->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(shown.window.focusWidget(), slider);
    // Both watchers are made after the window has been shown and filled, so the first drawing and
    // the first values do not count.
    PaintCount count(shown.window);
    const ControlSignals changes(*shown.pane);

    // A copy at another address, so the pane has to find the snapshots equal by their contents.
    const SetupState same = state;
    EXPECT_EQ(count.after([&] { shown.pane->update(same); }), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(shown.sent.total(), 0u);
    EXPECT_EQ(shown.window.focusWidget(), slider);

    // A new message changes no control.
    SetupState message = state;
    message.message = "Ready";
    shown.pane->update(message);
    // Paints are not checked here, because the message label that appears has to be drawn.
    EXPECT_EQ(changes.count(), 0);

    // A changed one redraws what changed, and the focus stays where it was.
    SetupState changed = message;
    // The pane turns 0.5 into 50 on the slider. That change must not be sent back as if the user
    // had made it, which the total of 0 below confirms.
    changed.previewOpacity = 0.5;
    EXPECT_GT(count.after([&] { shown.pane->update(changed); }), 0);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(shown.sent.total(), 0u);
    EXPECT_EQ(shown.window.focusWidget(), slider);
}

TEST(SettingsPane, AChoiceTheAppRefusedIsShownAsItWasByTheNextSnapshot) {
    const SetupState state = settingsToDo();
    ShownSettings shown(state);
    auto* shortcut = shown.find<QComboBox>(SettingsPane::shortcutPopUpName);
    auto* fillers = qobject_cast<QCheckBox*>(shown.find(SetupAction::toggleFillers));
    ASSERT_NE(fillers, nullptr);
    // No snapshot follows this key or the click after it, so the controls change at once, ahead of
    // any answer from the app.
    QTest::keyClick(shortcut, Qt::Key_Down);
    clickControl(fillers);
    EXPECT_EQ(shortcut->currentText(), QStringLiteral("Control\u2013Alt\u2013Space"));
    EXPECT_FALSE(fillers->isChecked());
    // The app changed nothing (a dictation runs): the same snapshot again.
    shown.pane->update(state);
    // This snapshot equals the one given before, so comparing old and new snapshots would find
    // nothing to do and leave the refused choice on show. The pane has to look at what its
    // controls hold as well.
    EXPECT_EQ(shortcut->currentText(), QStringLiteral("Right Alt"));
    EXPECT_TRUE(fillers->isChecked());
    // One value for the key and one action for the click; setting the controls back sends nothing
    // more.
    EXPECT_EQ(shown.sent.total(), 2u);
}

TEST(SettingsPane, ALocaleTheListsDoNotHoldIsStillShownAsChosen) {
    SetupState state = settingsToDo();
    // With no groups the chosen locale is in none of them, so the pop-up has to add it as its
    // single item.
    state.localeGroups = {};
    state.locale = "de-DE";
    ShownSettings shown(state);
    auto* language = shown.find<QComboBox>(SettingsPane::languagePopUpName);
    EXPECT_EQ(language->count(), 1);
    EXPECT_EQ(language->currentText(), QStringLiteral("German (Germany)"));
    // The lists arrive: the choice stays, above them.
    state.localeGroups = {{"en-US"}, {"fr-FR"}};
    shown.pane->update(state);
    EXPECT_EQ(language->currentIndex(), 0);
    EXPECT_EQ(language->itemData(0).toString(), QStringLiteral("de-DE"));
    // Three locales and two separators: de-DE, which is in neither group, stands first, followed
    // by the English group and the French one.
    EXPECT_EQ(language->count(), 5);
}

TEST(SettingsPane, IsTheSettingsSectionOfTheMainWindow) {
    apptests::testApplication();
    // Puts the defaults under a home folder made for this test, so the controller does not read or
    // write those of the user running it.
    const std::string config =
        apptests::AppDisplay::shared().freshHome("settings-section").at("HOME") + std::string("/config");
    MainWindowController controller(MainWindowController::Request{
        .autosave = MainWindowAutosave{},
        .makeSection = [](MainSection section) -> QWidget* {
            // No control is used in this test, so the callbacks are left empty. Other sections get
            // null, so showing the history below has to work without content.
            if (section == MainSection::settings) return new SettingsPane(SettingsPane::Callbacks{});
            return nullptr;
        },
        .defaults = UserDefaults(config, testsupport::testEnv()),
    });
    // `current` answers for the section on display: it is null before one is shown, and null again
    // once the history takes the place of the settings.
    EXPECT_EQ(SettingsPane::current(controller), nullptr);
    controller.show(MainSection::settings, true);
    SettingsPane* pane = SettingsPane::current(controller);
    ASSERT_NE(pane, nullptr);
    // The cast brings the pane to the type the controller keeps for its sections, so the check is
    // that both lead to one and the same object.
    EXPECT_EQ(dynamic_cast<MainSectionContent*>(pane), controller.sectionContent(MainSection::settings));
    pane->update(settingsToDo());
    controller.show(MainSection::history, false);
    EXPECT_EQ(SettingsPane::current(controller), nullptr);
    controller.window()->close();
}

}  // namespace SettingsPaneTests
}  // namespace auren
