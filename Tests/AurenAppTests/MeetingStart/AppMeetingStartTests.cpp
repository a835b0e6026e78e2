/*
 * Drives the start of a meeting recording through the app delegate, from the opened panel down to
 * a launcher that only keeps the settings it gets. StartHarness builds the delegate, replaces its
 * devices, free space and time zone with fixed ones and gives it a real meeting controller. A test
 * stores its defaults first, then calls launch or make, and only then reaches start(), state() and
 * panel(), which all go through that delegate. Results are read from the launcher's list, the
 * stored defaults, the counted hook calls and the panel's widgets. Model checks end later, so the
 * tests run the event loop until they are in before reading the rows that depend on them.
 */
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "AurenApp/Delegate/AppMeetingStart.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MeetingStart/MeetingScreenChoiceView.hpp"
#include "AurenApp/MeetingStart/MeetingStartPanel.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"

namespace auren {
namespace AppMeetingStartTests {

using nlohmann::json;

// A launcher that keeps what it was asked to record and starts nothing.
class KeptLauncher final : public RecorderLauncher {
public:
    // The empty answer still counts as a started recording: the tests below expect no message from
    // startMeeting after it.
    std::optional<std::int32_t> launch(const MeetingStartSettings& settings, const std::string&,
                                       const std::filesystem::path&,
                                       const std::optional<std::filesystem::path>&) override {
        launched.push_back(settings);
        return std::nullopt;
    }
    bool terminate(const std::string&) override { return true; }

    // One copy per launch, in order. It stays empty when a start is refused before the launcher is
    // reached, so tests assert its size before they call front().
    std::vector<MeetingStartSettings> launched;
};

// Used both for the panel's parts and for the controller's setup, so the two see the same
// microphone.
InputDevices deskMicrophone() {
    InputDevices devices;
    devices.systemDefault = InputDevice{7, "alsa_input.usb-desk", "Desk Microphone"};
    return devices;
}

// A delegate whose meetings run over a real meeting controller with a kept
// launcher, its start's devices, free space and zone fixed; the computer's
// audio is allowed.
struct StartHarness {
    // Declared first, so destroyed last: the delegate's surroundings outlive the harness's own
    // reference to the launcher.
    apptests::DelegateSettingsHarness app;
    // Shared with the controller's setup. The harness keeps its own reference, so a test can read
    // the launches without going through the controller.
    std::shared_ptr<KeptLauncher> launcher = std::make_shared<KeptLauncher>();

    // The hooks are set here because launch() and make() create the delegate later. With the
    // computer's audio allowed, the screen choice is enabled and a start records both sources.
    explicit StartHarness(const std::string& name) : app(name) {
        app.hooks.settings.systemAudioAllowed = [] { return true; };
        app.recordDelegateHooks();
    }
    // A test that stops early at an ASSERT can leave the panel on screen, so it is hidden while
    // the delegate still exists. Both checks are needed: a test may have made no delegate, or
    // opened no panel.
    ~StartHarness() {
        if (app.delegate) {
            if (const auto panel = app.delegate->meetings().startPanel) panel->window()->hide();
        }
    }

    // Launched (the languages loaded), with or without a meeting controller.
    AurenAppDelegate& launch(bool meetings = true) {
        AurenAppDelegate& delegate = app.launch();
        fix(delegate, meetings);
        return delegate;
    }
    // Made but not launched: the languages are not known yet.
    AurenAppDelegate& make() {
        AurenAppDelegate& delegate = app.make();
        fix(delegate, true);
        return delegate;
    }

    // Must run before a panel opens. The parts are replaced in both cases; with `meetings` false
    // only the controller stays unset, which is the state the refusal tests need.
    void fix(AurenAppDelegate& delegate, bool meetings) {
        // Fixed values keep the outcome the same on every computer: one microphone, 500 GB free so
        // that the disk never blocks a start, and UTC for the zone.
        delegate.meetingStart().parts = MeetingStartParts{
            .devices = [] { return deskMicrophone(); },
            .freeBytes = [](const std::filesystem::path&) { return std::optional<std::int64_t>(500'000'000'000); },
            .timeZone = [] { return std::string("UTC"); },
        };
        if (!meetings) return;
        std::filesystem::create_directories(app.home / "handover");
        MeetingControllerSetup setup{.env = testsupport::testEnv()};
        setup.main = app.main;
        setup.root = app.home / "Sessions";
        setup.launcher = launcher;
        setup.freeSpace = std::make_shared<FixedFreeSpace>(500'000'000'000);
        setup.findInputDevices = [] { return deskMicrophone(); };
        setup.timeZone = [] { return std::string("UTC"); };
        setup.vocabularyDirectory = app.home / "handover";
        // Every session of one harness gets this same ID, so a harness is meant for one accepted
        // start. The test that starts twice expects its second start to be refused.
        setup.newSessionID = [] { return std::string("3F2A8C1E-5B7D-4E9F-A0B1-C2D3E4F5A6B7"); };
        const std::shared_ptr<MeetingController> controller = MeetingController::make(std::move(setup));
        // The same object fills both slots, so the side that starts meetings and the side that
        // reports a recording cannot disagree.
        delegate.meetings().controller = controller;
        delegate.meetings().recording = controller;
    }

    AppMeetingStart& start() { return app.delegate->meetingStart(); }
    MeetingAppState& state() { return app.delegate->meetings(); }
    // Valid only once startMeetingRecording has made a panel. The panel object stays after its
    // window hides, so widgets can still be read after a start.
    MeetingStartPanel& panel() { return *state().startPanel; }

    template <class Widget>
    Widget* find(const char* name) {
        // findChild searches all descendants by object name. A wrong name is reported here with
        // that name, before a caller uses the null pointer.
        Widget* found = panel().window()->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string text(const char* label) { return find<QLabel>(label)->text().toStdString(); }

    // Opens the panel and waits for it to show and for its checks to end.
    void open() {
        // The ASSERTs below end only this method, not the calling test, because a fatal failure in
        // gtest returns from the function it stands in.
        start().startMeetingRecording();
        ASSERT_TRUE(state().startPanel);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel().window()));
        app.runUntil([&] { return checksDone(); });
    }
    // True when each chosen language has a status, whatever that status says. With fr-CA and en-US
    // chosen and only fr-CA checked, it is false. With no language chosen it is true at once, so a
    // test that waits for languages must do that first.
    bool checksDone() {
        for (const std::string& locale : panel().chosenLocales()) {
            if (!state().speechModels.contains(locale)) return false;
        }
        return true;
    }

    // Name and flags are the same for every caller, so cases differ only in their languages.
    MeetingStartSettings settings(std::vector<std::string> locales) const {
        MeetingStartSettings made = MeetingStartSettings::app({"Design review", true, true, std::nullopt, locales});
        return made;
    }
};

TEST(AppMeetingStart, StartStoresTheLastSettingsTheLanguagesAndTheReminderChoice) {
    StartHarness harness("start-stores");
    harness.app.storeDefaults({{"meetingLocales", {"fr-CA", "en-US"}}});
    // The defaults are stored before this because launching loads the languages; a list stored
    // later would not be the one the panel opens with.
    harness.launch();
    harness.open();
    EXPECT_EQ(harness.panel().chosenLocales(), (std::vector<std::string>{"fr-CA", "en-US"}));
    EXPECT_TRUE(harness.start().dockReasons().contains("start"));
    EXPECT_EQ(harness.app.count("setDockPresence:true:start"), 1);
    // rfind with position 0 matches only at the start, so this is a prefix test. The rest of the
    // default name depends on the clock.
    EXPECT_EQ(harness.find<QLineEdit>("nameField")->text().toStdString().rfind("Meeting 20", 0), 0u);

    QLineEdit* name = harness.find<QLineEdit>("nameField");
    // Selecting everything makes the typed text replace the default name instead of being added to
    // it.
    name->selectAll();
    QTest::keyClicks(name, "Design review");
    // The tick travels with the start and ends up as the stored consent choice checked below.
    harness.find<QCheckBox>("consentCheckbox")->setChecked(true);
    harness.panel().screenChoice().toggle()->click();
    harness.find<QAbstractButton>("startButton")->click();

    ASSERT_EQ(harness.launcher->launched.size(), 1u);
    const MeetingStartSettings& launched = harness.launcher->launched.front();
    EXPECT_EQ(launched.name, "Design review");
    EXPECT_EQ(launched.screen, ScreenCaptureTarget::display);
    EXPECT_EQ(launched.locales, (std::vector<std::string>{"fr-CA", "en-US"}));
    EXPECT_FALSE(harness.panel().window()->isVisible());
    EXPECT_FALSE(harness.start().dockReasons().contains("start"));
    EXPECT_EQ(harness.app.count("setDockPresence:false:start"), 1);

    // The last settings: a data value of compact JSON, without the name,
    // the languages or the screen.
    const std::optional<json> stored = harness.app.stored(AppMeetingStart::lastSettingsKey);
    ASSERT_TRUE(stored && stored->is_string());
    // The stored value is a JSON string that itself holds JSON, so it takes a second parse.
    const json last = json::parse(stored->get<std::string>());
    EXPECT_EQ(stored->get<std::string>().find('\n'), std::string::npos);
    // The launch above had "Design review" and two languages. In the stored copy these keys remain
    // but are emptied, while the screen key is absent altogether.
    EXPECT_EQ(last.at("name"), "");
    EXPECT_EQ(last.at("locales"), json::array());
    EXPECT_FALSE(last.contains("screen"));
    EXPECT_EQ(last.at("source"), "mic+system");
    EXPECT_EQ(last.at("othersInRoom"), true);
    EXPECT_EQ(last.at("nameIsDefault"), false);
    EXPECT_EQ(harness.app.stored(AppMeetingStart::consentDismissedKey), json(true));
    EXPECT_EQ(harness.app.stored("meetingLocales"), json({"fr-CA", "en-US"}));
    EXPECT_FALSE(harness.state().notice);

    // Opened again: a fresh name, the remembered languages, the reminder
    // hidden, and the screen from the setting, not from the last start.
    harness.open();
    // Only a difference is checked, because the fresh name again comes from the clock.
    EXPECT_NE(harness.find<QLineEdit>("nameField")->text().toStdString(), "Design review");
    EXPECT_EQ(harness.panel().chosenLocales(), (std::vector<std::string>{"fr-CA", "en-US"}));
    EXPECT_TRUE(harness.find<QWidget>("consentRow")->isHidden());
    EXPECT_FALSE(harness.panel().screenChoice().toggle()->isChecked());
}

TEST(AppMeetingStart, APanelOpenedAgainDropsTheSavedScreenTarget) {
    StartHarness harness("saved-screen");
    // The saved settings and the language list disagree on purpose: fr-CA with a screen target
    // here, en-CA in the list. A panel that took either from the saved settings would fail below.
    MeetingStartSettings older = MeetingStartSettings::app({"", true, true, std::nullopt, {"fr-CA"}});
    older.screen = ScreenCaptureTarget::display;
    harness.app.storeDefaults({{"meeting.lastSettings", json(older).dump()}, {"meetingLocales", {"en-CA"}}});
    harness.launch();
    harness.open();
    // The toggle is enabled, so its being unchecked shows that the saved target was dropped, not
    // that the choice was unavailable.
    EXPECT_TRUE(harness.panel().screenChoice().toggle()->isEnabled());
    EXPECT_FALSE(harness.panel().screenChoice().toggle()->isChecked());
    EXPECT_EQ(harness.panel().chosenLocales(), std::vector<std::string>{"en-CA"});
    harness.find<QAbstractButton>("startButton")->click();
    ASSERT_EQ(harness.launcher->launched.size(), 1u);
    EXPECT_FALSE(harness.launcher->launched.front().screen);
}

TEST(AppMeetingStart, RefusedStartsSayWhyAndStoreNothing) {
    // One refused start: whether there is a controller, the languages asked for, whether another
    // meeting runs already, and the exact message expected.
    struct Case {
        const char* name;
        bool meetings;
        std::vector<std::string> locales;
        bool startedBefore;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no meeting controller", false, {"en-CA"}, false, AppMeetingStart::unavailableMessage},
        {"no meeting language yet", true, {" "}, false, AppMeetingStart::noLanguageMessage},
        {"a meeting already recording", true, {"en-CA"}, true, MeetingController::alreadyRecordingMessage},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StartHarness harness(std::string("refused-") + test.name);
        // A fresh harness for each case keeps a recording or stored value of one case out of the
        // next. The blank language " " is cleaned away and so counts as none.
        harness.launch(test.meetings);
        // An empty answer means that the meeting started. It passes false for the reminder, so the
        // consent key is still missing when the last check of the loop looks for it.
        if (test.startedBefore) ASSERT_FALSE(harness.start().startMeeting(harness.settings({"fr-CA"}), false));
        // Taken after the earlier start, which stores its own fr-CA. A missing key becomes JSON
        // null, so "still missing" and "unchanged" pass the same comparison.
        const json localesBefore = harness.app.stored("meetingLocales").value_or(json());
        const json lastBefore = harness.app.stored(AppMeetingStart::lastSettingsKey).value_or(json());
        // Passes true for the reminder, so that a refusal which stored anyway would show up in the
        // consent check.
        EXPECT_EQ(harness.start().startMeeting(harness.settings(test.locales), true), test.message);
        EXPECT_EQ(harness.app.stored("meetingLocales").value_or(json()), localesBefore);
        EXPECT_EQ(harness.app.stored(AppMeetingStart::lastSettingsKey).value_or(json()), lastBefore);
        EXPECT_FALSE(harness.app.stored(AppMeetingStart::consentDismissedKey));
    }
}

TEST(AppMeetingStart, TheMeetingLanguagesAreRememberedOnlyWhenThereAreAny) {
    struct Case {
        const char* name;
        std::vector<std::string> locales;
        json stored;
    };
    const std::vector<Case> cases{
        {"blank entries", {" ", ""}, json({"de-DE"})},
        {"cleaned", {"fr_CA", "fr-FR", "en-US"}, json({"fr-CA", "en-US"})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StartHarness harness(std::string("remembered-") + test.name);
        // A list is stored beforehand, so that blank entries overwriting it would be noticed.
        harness.app.storeDefaults({{"meetingLocales", {"de-DE"}}});
        harness.launch();
        // Called directly, without a start. In the second case fr_CA becomes fr-CA, fr-FR goes
        // because French is already in the list, and en-US stays: three entries give two.
        harness.start().rememberMeetingLocales(harness.settings(test.locales));
        EXPECT_EQ(harness.app.stored("meetingLocales"), test.stored);
    }
}

TEST(AppMeetingStart, SpeechModelsInstallOneAtATimeAndAFailureShowsBesideItsLanguage) {
    StartHarness harness("speech-installs");
    harness.app.storeDefaults({{"meetingLocales", {"fr-CA"}}});
    {
        // The statuses are shared with the fake speech service, hence its mutex. The block frees
        // it before the launch, whose checks read the same map.
        std::lock_guard lock(harness.app.speech->mutex);
        harness.app.speech->statuses["fr-CA"] = "supported";
    }
    harness.launch();
    harness.open();
    EXPECT_EQ(harness.state().speechModels.at("fr-CA"), "supported");
    EXPECT_EQ(harness.text("speechLabel"),
              "Speech model for French (Canada) not installed: the audio is saved, but not transcribed.");

    // Asked twice while the first install runs: the second does nothing.
    {
        // Holding the install mutex keeps the fake install from finishing, so the state in between
        // can be checked. It must be freed before the wait below, which would otherwise never see
        // the install end.
        std::unique_lock held(*harness.app.installMutex);
        harness.start().installMeetingSpeechModel("fr-CA");
        // Another language, so that a replaced or queued install would show: speechModelInstalling
        // must stay fr-CA, and the list of installs must hold only fr-CA.
        harness.start().installMeetingSpeechModel("en-US");
        EXPECT_EQ(harness.state().speechModelInstalling, "fr-CA");
        EXPECT_EQ(harness.text("speechLabel"), "Installing the speech model for French (Canada)\u2026");
        EXPECT_FALSE(harness.find<QAbstractButton>("speechInstallButton")->isEnabled());
    }
    // Waits for both the end of the install and a status for each chosen language, since the row's
    // text needs the two.
    ASSERT_TRUE(harness.app.runUntil([&] { return !harness.state().speechModelInstalling && harness.checksDone(); }));
    {
        std::lock_guard lock(*harness.app.installMutex);
        EXPECT_EQ(*harness.app.installs, std::vector<std::string>{"fr-CA"});
    }

    // A failed install: its message beside the language, until the next try.
    *harness.app.installFailure = "The download failed.";
    // The first install did not touch the fake status, which is still "supported", so the button
    // is there to be pressed again.
    harness.find<QAbstractButton>("speechInstallButton")->click();
    ASSERT_TRUE(harness.app.runUntil([&] { return !harness.state().speechModelInstalling && harness.checksDone(); }));
    EXPECT_EQ(harness.state().speechModelErrors.at("fr-CA"), "The download failed.");
    EXPECT_EQ(harness.text("speechLabel"), "Speech model for French (Canada) not installed: The download failed.");
    harness.app.installFailure->reset();
    harness.start().installMeetingSpeechModel("fr-CA");
    // The old message goes as soon as the next install is asked for, not when it ends.
    EXPECT_FALSE(harness.state().speechModelErrors.contains("fr-CA"));
    {
        std::lock_guard lock(harness.app.speech->mutex);
        // The fake install changes no status by itself, so the test sets the one that the next
        // check is to find.
        harness.app.speech->statuses["fr-CA"] = "installed";
    }
    ASSERT_TRUE(harness.app.runUntil([&] { return !harness.state().speechModelInstalling && harness.checksDone(); }));
    EXPECT_EQ(harness.text("speechLabel"), "Speech model ready");
}

TEST(AppMeetingStart, TheMeetingLanguagesReachAnOpenPanelOnceLoaded) {
    StartHarness harness("languages-loaded");
    // Made without launching, so the panel opens before any meeting language is known.
    harness.make();
    harness.start().startMeetingRecording();
    ASSERT_TRUE(harness.state().startPanel);
    // The speaker models are asked for unless verified.
    EXPECT_EQ(harness.app.count("refreshSpeakerModels"), 1);
    EXPECT_TRUE(harness.panel().chosenLocales().empty());
    EXPECT_EQ(harness.text("speechLabel"), "Finding the meeting language\u2026");
    EXPECT_FALSE(harness.find<QAbstractButton>("startButton")->isEnabled());
    // The panel's own load of the languages ends and hands them over.
    ASSERT_TRUE(harness.app.runUntil([&] { return !harness.panel().chosenLocales().empty(); }));
    // A second wait, in this order: while no language is chosen, checksDone() is true at once and
    // would prove nothing.
    ASSERT_TRUE(harness.app.runUntil([&] { return harness.checksDone(); }));
    EXPECT_TRUE(harness.find<QAbstractButton>("startButton")->isEnabled());
}

TEST(AppMeetingStart, TheMeetingsPanesStartRecordingOpensThePanel) {
    StartHarness harness("pane-start");
    AurenAppDelegate& delegate = harness.launch();
    // Showing the section is what creates the pane; existingController only looks up one that is
    // there.
    delegate.mainWindowSide().showMainSection(MainSections::tag(MainSection::meetings));
    auto* pane = dynamic_cast<MeetingsPane*>(delegate.mainWindow()->existingController(MainSection::meetings));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->canStartRecording());
    pane->listState().onStartRecording();
    ASSERT_TRUE(harness.state().startPanel);
    EXPECT_TRUE(harness.panel().window()->isVisible());
    // The main window and the panel each hold a reason of their own, so closing one does not end
    // the other's Dock presence.
    EXPECT_EQ(harness.start().dockReasons(), (std::set<std::string>{"main", "start"}));
    // The harness hides only the panel at its end, so the main window is hidden here.
    delegate.mainWindow()->window()->hide();
}

TEST(AppMeetingStart, WithoutAMeetingControllerNoPanelOpens) {
    StartHarness harness("no-controller");
    harness.launch(false);
    harness.start().startMeetingRecording();
    EXPECT_FALSE(harness.state().startPanel);
    // The start ends before it takes a Dock reason, so none is left behind without a panel to
    // release it.
    EXPECT_TRUE(harness.start().dockReasons().empty());
}

}  // namespace AppMeetingStartTests
}  // namespace auren
