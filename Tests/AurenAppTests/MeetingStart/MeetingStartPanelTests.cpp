/*
 * Checks what the start panel shows for a given environment and what it hands back to its owner.
 * The harness returns its `environment` member whenever the panel asks, so a test changes that
 * member and then shows the panel, calls refresh() or lets the timer do it. The panel's callbacks
 * only record: an install or a check changes nothing until the test edits the environment itself.
 * Widgets are found by object name, and a row's severity is read from its label's "tone" property.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "AurenApp/MeetingStart/MeetingScreenChoiceView.hpp"
#include "AurenApp/MeetingStart/MeetingStartLook.hpp"
#include "MeetingStart/MeetingStartPanelHarness.hpp"

namespace auren {
namespace MeetingStartPanelTests {

using Harness = apptests::MeetingStartPanelHarness;

// One row of the table: a change to the ready environment, the languages to open with, and what
// one label and the Start button must then show.
struct RowCase {
    const char* name;
    // Edits the environment of a harness made for this case alone, so no case sees another's
    // change.
    std::function<void(MeetingStartEnvironment&)> change;
    std::vector<std::string> locales;
    // The object name of the label; both the text and the tone are read from it.
    const char* label;
    std::string text;  // empty: the text is not compared
    const char* tone;
    // The state of the whole panel's Start button, not of this row: a row can warn in red and
    // still leave it enabled, as an untranscribable language does.
    bool startEnabled;
};

// In these cases Start is blocked by having nothing to record from, no language yet, too little
// disk space or no owner. Missing speech or speaker models only warn, because the audio can be
// saved without them.
TEST(MeetingStartPanelRows, EachEnvironmentGivesItsRowTextColourAndStart) {
    // For cases that test the ready environment as it is.
    const auto none = [](MeetingStartEnvironment&) {};
    const std::vector<RowCase> cases{
        {"default microphone", none, {"en-CA"}, "microphoneLabel", "Desk Microphone (system default)", "normal", true},
        {"no device, the computer's audio recorded", [](MeetingStartEnvironment& e) { e.devices = {}; },
         {"en-CA"}, "microphoneLabel", "No microphone: only the computer's audio is recorded.", "orange", true},
        {"no device, the computer's audio not allowed",
         [](MeetingStartEnvironment& e) {
             // With neither a microphone nor the computer's audio nothing could be recorded, so
             // the orange warning of the case before turns red and Start is blocked.
             e.devices = {};
             e.systemAudioAllowed = false;
         },
         {"en-CA"}, "microphoneLabel", "No microphone is connected.", "red", false},
        {"no device, the computer's audio off in Settings",
         [](MeetingStartEnvironment& e) {
             // Here the audio is allowed but switched off, which must end the same way as audio
             // that is not allowed.
             e.devices = {};
             e.recordSystemAudio = false;
         },
         {"en-CA"}, "microphoneLabel", "No microphone is connected.", "red", false},
        {"locales still loading", none, {}, "speechLabel", "Finding the meeting language\u2026", "secondary", false},
        {"models installed", none, {"en-CA", "fr-CA"}, "speechLabel", "Speech models ready", "normal", true},
        {"meeting language supported", [](MeetingStartEnvironment& e) { e.speechModels["en-CA"] = "supported"; },
         {"en-CA"}, "speechLabel",
         "Speech model for English (Canada) not installed: the audio is saved, but not transcribed.", "orange", true},
        {"meeting language unsupported", [](MeetingStartEnvironment& e) { e.speechModels["en-CA"] = "unsupported"; },
         {"en-CA"}, "speechLabel", "English (Canada) cannot be transcribed on this computer.", "red", true},
        {"extra language unsupported", [](MeetingStartEnvironment& e) { e.speechModels["fr-CA"] = "unsupported"; },
         {"en-CA", "fr-CA"}, "speechLabel", "French (Canada) cannot be detected on this computer.", "red", true},
        {"extra language supported", [](MeetingStartEnvironment& e) { e.speechModels["fr-CA"] = "supported"; },
         {"en-CA", "fr-CA"}, "speechLabel",
         "Speech model for French (Canada) not installed: French (Canada) will not be detected.", "orange", true},
        {"model not checked yet", [](MeetingStartEnvironment& e) { e.speechModels.erase("fr-CA"); },
         {"en-CA", "fr-CA"}, "speechLabel", "Checking the speech models\u2026", "secondary", true},
        {"model downloading", [](MeetingStartEnvironment& e) { e.speechModels["en-CA"] = "downloading"; },
         {"en-CA"}, "speechLabel", "The speech model for English (Canada) is downloading.", "secondary", true},
        {"model check failed", [](MeetingStartEnvironment& e) { e.speechModels["en-CA"] = "unknown"; },
         {"en-CA"}, "speechLabel", "Could not check the speech model for English (Canada) (unknown).", "orange", true},
        {"model install failed",
         [](MeetingStartEnvironment& e) {
             // Both are set because a failed install leaves the model merely supported. The error
             // then takes the place of the general explanation in the row.
             e.speechModels["en-CA"] = "supported";
             e.speechInstallErrors["en-CA"] = "The download failed.";
         },
         {"en-CA"}, "speechLabel", "Speech model for English (Canada) not installed: The download failed.", "orange",
         true},
        {"model installing", [](MeetingStartEnvironment& e) {
             // The status stays "supported" while the install runs, so the running install must
             // win over the "not installed" text.
             e.speechModels["fr-CA"] = "supported";
             e.speechInstalling = "fr-CA";
         },
         {"en-CA", "fr-CA"}, "speechLabel", "Installing the speech model for French (Canada)\u2026", "secondary", true},
        {"speaker models not installed", [](MeetingStartEnvironment& e) { e.speakerModels = "notInstalled"; },
         {"en-CA"}, "speakersLabel", "Speaker models not installed", "orange", true},
        {"speaker models damaged after a failed install",
         [](MeetingStartEnvironment& e) {
             // The row says "not installed" for a damaged model too, followed by the reason the
             // install gave.
             e.speakerModels = "damaged";
             e.installError = "No space left on the disk.";
         },
         {"en-CA"}, "speakersLabel", "Speaker models not installed: No space left on the disk.", "orange", true},
        {"speaker models verified", none, {"en-CA"}, "speakersLabel", "Speaker labels ready", "normal", true},
        {"speaker models installing",
         [](MeetingStartEnvironment& e) {
             // Progress wins over the status: the row shows the progress text as it stands, in the
             // normal tone.
             e.speakerModels = "notInstalled";
             e.installProgress = "Downloading 40 %";
         },
         {"en-CA"}, "speakersLabel", "Downloading 40 %", "normal", true},
        {"the tool missing", [](MeetingStartEnvironment& e) { e.speakerModels = "unavailable"; },
         {"en-CA"}, "speakersLabel", "The murmel tool is missing beside Murmel", "red", true},
        {"speaker models unknown", [](MeetingStartEnvironment& e) { e.speakerModels = "unknown"; },
         {"en-CA"}, "speakersLabel", "Could not check the speaker models", "orange", true},
        {"speaker models being checked",
         [](MeetingStartEnvironment& e) {
             // No status while a check runs differs from the status "unknown", which means a check
             // that gave no answer and is shown in orange.
             e.speakerModels.reset();
             e.checking = true;
         },
         {"en-CA"}, "speakersLabel", "Checking speaker models\u2026", "secondary", true},
        {"free space below the limit", [](MeetingStartEnvironment& e) { e.freeBytes = 1'000'000'000; },
         {"en-CA"}, "diskLabel", "", "red", false},
        {"free space only for a short meeting", [](MeetingStartEnvironment& e) { e.freeBytes = 6'500'000'000; },
         {"en-CA"}, "diskLabel", "", "orange", true},
        {"free space unreadable", [](MeetingStartEnvironment& e) { e.freeBytes.reset(); },
         {"en-CA"}, "diskLabel", "Free space unknown", "secondary", true},
        {"no owner: no microphone", [](MeetingStartEnvironment& e) { e = MeetingStartEnvironment::unknown(); },
         {"en-CA"}, "microphoneLabel", "No microphone is connected.", "red", false},
        {"no owner: speaker models unknown",
         [](MeetingStartEnvironment& e) { e = MeetingStartEnvironment::unknown(); }, {"en-CA"}, "speakersLabel",
         "Speaker models: unknown", "secondary", false},
    };
    for (const RowCase& row : cases) {
        SCOPED_TRACE(row.name);
        Harness harness;
        // The change comes before show(), because the loop never calls refresh() to bring a later
        // one in.
        row.change(harness.environment);
        harness.show(row.locales);
        // The disk rows leave their text empty, as it holds computed figures; the next test checks
        // its form instead.
        if (!row.text.empty()) EXPECT_EQ(harness.text(row.label), row.text);
        EXPECT_EQ(harness.tone(row.label), row.tone);
        EXPECT_EQ(harness.startEnabled(), row.startEnabled);
    }
}

TEST(MeetingStartPanelRows, WarningsAreDrawnInTheirColoursAndTheDiskVerdictOnItsOwnLine) {
    Harness harness;
    // 1 GB is below the limit and gives red, while the missing speaker models give orange, so one
    // panel shows both colours.
    harness.environment.freeBytes = 1'000'000'000;
    harness.environment.speakerModels = "notInstalled";
    harness.show();
    // Reads the colour the label really draws its text with, which the "tone" property alone does
    // not prove.
    const auto colour = [&](const char* label) {
        return harness.find<QLabel>(label)->palette().color(QPalette::WindowText);
    };
    // fromRgb ignores the alpha part of the number, so the comparison is with the opaque colour.
    EXPECT_EQ(colour("diskLabel"), QColor::fromRgb(MeetingStartLook::redRGB));
    EXPECT_EQ(colour("speakersLabel"), QColor::fromRgb(MeetingStartLook::orangeRGB));
    const std::string disk = harness.text("diskLabel");
    // Position 0 makes this a prefix test: the estimate begins with the "almost equal" sign, and
    // the verdict follows after a line break.
    EXPECT_EQ(disk.rfind("\u2248", 0), 0u) << disk;
    EXPECT_NE(disk.find('\n'), std::string::npos) << disk;
    // A row back to normal loses its colour.
    harness.environment.freeBytes = 500'000'000'000;
    // Called directly, so the test does not wait for the timer.
    harness.panel->refresh();
    // Compared with the window's own text colour and not a fixed one, so the check holds under any
    // theme. With room enough there is no verdict, hence no second line.
    EXPECT_EQ(colour("diskLabel"), harness.panel->window()->palette().color(QPalette::WindowText));
    EXPECT_EQ(harness.text("diskLabel").find('\n'), std::string::npos);
}

TEST(MeetingStartPanelInstall, EachInstallButtonShowsWhenItCanHelpAndInstallsItsTarget) {
    Harness harness;
    // Both kinds of model are missing, so both install buttons have something to do.
    harness.environment.speakerModels = "notInstalled";
    harness.environment.speechModels["fr-CA"] = "supported";
    harness.show({"en-CA", "fr-CA"});
    ASSERT_TRUE(harness.shown("installButton"));
    ASSERT_TRUE(harness.shown("speechInstallButton"));
    harness.find<QPushButton>("installButton")->click();
    // The click is only counted. The environment still says "notInstalled", so nothing else on the
    // panel changes.
    EXPECT_EQ(harness.speakerInstalls, 1);
    // The Model row installs the first language that lacks its model.
    harness.find<QPushButton>("speechInstallButton")->click();
    // en-CA comes first but is installed, so the target is fr-CA.
    EXPECT_EQ(harness.installs, std::vector<std::string>{"fr-CA"});
    // While an install runs, the button stays but cannot be pressed again.
    harness.environment.speechInstalling = "fr-CA";
    // The running install was set by hand, since the harness's callback only keeps the request.
    harness.panel->refresh();
    EXPECT_TRUE(harness.shown("speechInstallButton"));
    EXPECT_FALSE(harness.find<QPushButton>("speechInstallButton")->isEnabled());
    // Installed: the buttons go.
    harness.environment.speechInstalling.reset();
    harness.environment.speechModels["fr-CA"] = "installed";
    harness.environment.speakerModels = "verified";
    // One refresh takes in both finished installs, and each button goes by its own row's status.
    harness.panel->refresh();
    EXPECT_FALSE(harness.shown("speechInstallButton"));
    EXPECT_FALSE(harness.shown("installButton"));
}

TEST(MeetingStartPanelStart, HandsOnTheSettingsAndClosesWhenTheOwnerStarts) {
    Harness harness;
    harness.show({"en-CA", "fr-CA"});
    // Showing the panel asks for a check of each chosen language in order, even though the
    // environment already lists both as installed.
    EXPECT_EQ(harness.checks, (std::vector<std::string>{"en-CA", "fr-CA"}));
    // The text goes in at the end of the default name, since nothing is selected: "Meeting
    // 2026-12-30 18:00" becomes "Meeting 2026-12-30 18:00 and review".
    QTest::keyClicks(harness.find<QLineEdit>("nameField"), " and review");
    harness.find<QCheckBox>("consentCheckbox")->setChecked(true);
    harness.panel->screenChoice().toggle()->click();
    harness.find<QPushButton>("startButton")->click();

    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(harness.starts.size(), 1u);
    const auto& [settings, hide] = harness.starts.front();
    EXPECT_EQ(settings.name, "Meeting 2026-12-30 18:00 and review");
    // Both sources, because the ready environment has a microphone and allows the computer's
    // audio; the test after this one takes the audio away.
    EXPECT_EQ(settings.source, AudioSource::microphoneAndSystem);
    EXPECT_TRUE(settings.othersInRoom);
    EXPECT_EQ(settings.microphone, MicrophoneSelection::systemDefault);
    EXPECT_EQ(settings.locales, (std::vector<std::string>{"en-CA", "fr-CA"}));
    EXPECT_EQ(settings.screen, ScreenCaptureTarget::display);
    EXPECT_FALSE(settings.nameIsDefault);
    EXPECT_FALSE(settings.applicationBundleID);
    EXPECT_FALSE(settings.expectedSpeakers);
    // The ticked reminder box reaches the owner as the second argument of the start, outside the
    // settings.
    EXPECT_TRUE(hide);
    // The harness's refusal is empty by default, which the panel takes as a successful start, so
    // it closes itself.
    EXPECT_FALSE(harness.panel->window()->isVisible());
    // Exactly one close is reported. The timer must stop as well, or a closed panel would go on
    // asking for the environment.
    EXPECT_EQ(harness.closes, 1);
    EXPECT_FALSE(harness.panel->refreshTimer()->isActive());
}

TEST(MeetingStartPanelStart, AnEditedNameStaysEditedEvenWhenEmptiedAgain) {
    Harness harness;
    // Without the computer's audio the source falls back to the microphone alone, and othersInRoom
    // is false.
    harness.environment.systemAudioAllowed = false;
    harness.show();
    QLineEdit* name = harness.find<QLineEdit>("nameField");
    // One real edit marks the name as the user's. Emptying it afterwards must not bring the
    // default back, so the owner gets "" with nameIsDefault false.
    QTest::keyClick(name, Qt::Key_Backspace);
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    harness.find<QPushButton>("startButton")->click();
    ASSERT_EQ(harness.starts.size(), 1u);
    EXPECT_EQ(harness.starts.front().first.name, "");
    EXPECT_FALSE(harness.starts.front().first.nameIsDefault);
    EXPECT_EQ(harness.starts.front().first.source, AudioSource::microphone);
    EXPECT_FALSE(harness.starts.front().first.othersInRoom);
    EXPECT_FALSE(harness.starts.front().second);
}

TEST(MeetingStartPanelStart, ARefusedStartKeepsThePanelOpenWithTheMessageUntilAFreshOpening) {
    for (const std::string message :
         {"Meetings are not available.", "Still finding the meeting language; try again in a moment."}) {
        SCOPED_TRACE(message);
        Harness harness;
        // Whatever the owner answers is shown word for word, so two unrelated messages are tried.
        harness.refusal = message;
        harness.show();
        // The row starts hidden, so its appearing below comes from the refusal.
        EXPECT_FALSE(harness.shown("errorLabel"));
        harness.find<QPushButton>("startButton")->click();
        EXPECT_TRUE(harness.panel->window()->isVisible());
        EXPECT_TRUE(harness.shown("errorLabel"));
        EXPECT_EQ(harness.text("errorLabel"), message);
        EXPECT_EQ(harness.tone("errorLabel"), "red");
        // A refused start is no close, so the owner is not told of one.
        EXPECT_EQ(harness.closes, 0);
        // Shown again while open: the message stays.
        harness.show();
        // Showing an open panel is no fresh opening, so it does not clear the error.
        EXPECT_TRUE(harness.shown("errorLabel"));
        harness.panel->cancel();
        EXPECT_EQ(harness.closes, 1);
        // The harness would still refuse, but that answer is read only on a start, so the new
        // opening begins without the message.
        harness.show();
        EXPECT_FALSE(harness.shown("errorLabel"));
    }
}

TEST(MeetingStartPanelScreen, IsOfferedOnlyWhenTheComputersAudioIsAllowedAndRemembersTheWish) {
    Harness harness;
    harness.environment.systemAudioAllowed = false;
    // The wish for the screen is on while the permission is missing: the toggle must show
    // unchecked and disabled, yet the wish must not be lost.
    harness.environment.screenCaptureDefault = true;
    harness.show();
    MeetingScreenChoiceView& screen = harness.panel->screenChoice();
    EXPECT_FALSE(screen.toggle()->isEnabled());
    EXPECT_FALSE(screen.toggle()->isChecked());
    EXPECT_EQ(screen.note()->text().toStdString(), MeetingScreenChoiceView::notAllowedNote);
    EXPECT_EQ(screen.note()->property("tone").toString().toStdString(), "orange");
    harness.find<QPushButton>("startButton")->click();
    ASSERT_EQ(harness.starts.size(), 1u);
    // The start hands on what the toggle shows, not the setting behind it.
    EXPECT_FALSE(harness.starts.front().first.screen);

    // Allowed while the panel is open: the next refresh checks it, as wanted.
    Harness later;
    // A second harness, because the start above has closed the first panel.
    later.environment.systemAudioAllowed = false;
    later.environment.screenCaptureDefault = true;
    later.show();
    later.environment.systemAudioAllowed = true;
    later.panel->refresh();
    EXPECT_TRUE(later.panel->screenChoice().toggle()->isEnabled());
    // Had the disabled toggle's unchecked state been taken as the user's choice, it would stay
    // unchecked here.
    EXPECT_TRUE(later.panel->screenChoice().toggle()->isChecked());
    EXPECT_EQ(later.panel->screenChoice().note()->text().toStdString(), MeetingScreenChoiceView::allowedNote);
}

TEST(MeetingStartPanelLanguages, LanguagesFoundLaterFillInUnlessTheUserChoseAlready) {
    Harness harness;
    harness.show({});
    harness.panel->languagesChanged({"fr_CA", "en-US"});
    // The found list is cleaned on its way in: fr_CA becomes fr-CA.
    EXPECT_EQ(harness.panel->chosenLocales(), (std::vector<std::string>{"fr-CA", "en-US"}));
    // Opening with no languages asked for no checks, so both of these come from languagesChanged.
    EXPECT_EQ(harness.checks, (std::vector<std::string>{"fr-CA", "en-US"}));
    EXPECT_TRUE(harness.startEnabled());
    EXPECT_EQ(harness.find<QComboBox>("languagePopup")->currentData().toString().toStdString(), "fr-CA");
    // The button names only the extras; the meeting language has its own popup.
    EXPECT_EQ(harness.panel->alsoDetectPopup()->text().toStdString(), "English (United States)");

    // "None" clears the extras; the user's choice then wins over later lists.
    harness.panel->alsoDetectChanged("");
    // The empty string stands for "None": the extra en-US goes and the meeting language fr-CA
    // stays.
    EXPECT_EQ(harness.panel->chosenLocales(), std::vector<std::string>{"fr-CA"});
    // Without the choice made just above, this list would replace the languages, as the first one
    // did.
    harness.panel->languagesChanged({"en-CA"});
    EXPECT_EQ(harness.panel->chosenLocales(), std::vector<std::string>{"fr-CA"});

    // Closed, the panel takes nothing.
    Harness closed;
    closed.panel->languagesChanged({"en-CA"});
    // This panel was never shown, so the list is ignored instead of being kept for its next
    // opening.
    EXPECT_TRUE(closed.panel->chosenLocales().empty());
}

TEST(MeetingStartPanelLanguages, PickingAMeetingLanguageKeepsTheOtherExtrasAndDropsTheOldOne) {
    Harness harness;
    harness.show({"en-CA", "fr-CA"});
    QComboBox* popup = harness.find<QComboBox>("languagePopup");
    // Picked: another English, which is no extra; then the extra itself.
    popup->setCurrentIndex(popup->findData(QStringLiteral("en-US")));
    // The handler is called by hand with the new index, because Qt emits activated for a user's
    // pick but not for setCurrentIndex.
    harness.panel->languageChanged(popup->currentIndex());
    // The new language takes the first place from en-CA, which is not kept as an extra; fr-CA
    // stays in second place.
    EXPECT_EQ(harness.panel->chosenLocales(), (std::vector<std::string>{"en-US", "fr-CA"}));
    popup->setCurrentIndex(popup->findData(QStringLiteral("fr-CA")));
    harness.panel->languageChanged(popup->currentIndex());
    // fr-CA moves from extra to meeting language. It must not be listed twice, so one entry is
    // left and no extra.
    EXPECT_EQ(harness.panel->chosenLocales(), std::vector<std::string>{"fr-CA"});
    EXPECT_EQ(harness.checks.back(), "fr-CA");
}

TEST(MeetingStartPanelLanguages, AlsoDetectOffersOnlyLanguagesNotChosenAndAtMostThree) {
    Harness harness;
    // Five offered languages are enough to reach the limit of three and still have one left to
    // refuse.
    harness.environment.languages = {{"en-CA", "en-US"}, {"fr-CA"}, {"de-DE", "es-ES"}};
    harness.environment.speechModels["de-DE"] = "installed";
    harness.environment.speechModels["es-ES"] = "installed";
    // A remembered language nobody offers comes first, in a group of its own.
    harness.show({"it-IT"});
    QComboBox* popup = harness.find<QComboBox>("languagePopup");
    EXPECT_EQ(popup->itemData(0).toString().toStdString(), "it-IT");
    // Finds a menu item by the locale in its data. It searches anew at each call, so the test
    // holds no action pointer across a change of the menu.
    const auto item = [&](const char* locale) -> QAction* {
        for (QAction* action : harness.panel->alsoDetectPopup()->menu()->actions()) {
            if (action->data().toString() == QLatin1String(locale)) return action;
        }
        ADD_FAILURE() << "no item " << locale;
        return nullptr;
    };
    // The item with empty data is "None"; it is checked as long as there are no extras.
    EXPECT_TRUE(item("")->isChecked());
    // The meeting language cannot be its own extra.
    EXPECT_FALSE(item("it-IT")->isEnabled());
    EXPECT_TRUE(item("en-CA")->isEnabled());
    item("en-CA")->trigger();
    EXPECT_EQ(harness.panel->chosenLocales(), (std::vector<std::string>{"it-IT", "en-CA"}));
    // The same language in another region cannot be added.
    EXPECT_FALSE(item("en-US")->isEnabled());
    EXPECT_TRUE(item("en-CA")->isChecked());
    item("fr-CA")->trigger();
    // The limit counts the meeting language: it-IT, en-CA and fr-CA make three.
    EXPECT_EQ(harness.panel->chosenLocales().size(), 3u);
    // German is refused only because of the limit. A chosen extra such as fr-CA stays enabled, or
    // it could not be removed again.
    EXPECT_FALSE(item("de-DE")->isEnabled());
    EXPECT_TRUE(item("fr-CA")->isEnabled());
    // Choosing an extra again removes it.
    item("en-CA")->trigger();
    // The remaining extra keeps its place after the meeting language, and the button's text
    // shrinks to that one name.
    EXPECT_EQ(harness.panel->chosenLocales(), (std::vector<std::string>{"it-IT", "fr-CA"}));
    EXPECT_EQ(harness.panel->alsoDetectPopup()->text().toStdString(), "French (Canada)");
}

TEST(MeetingStartPanelShowing, ShowingAgainWhileOpenKeepsWhatTheUserTypedAndTheRefreshStopsOnClose) {
    Harness harness;
    harness.show();
    EXPECT_TRUE(harness.panel->refreshTimer()->isActive());
    EXPECT_EQ(harness.panel->refreshTimer()->interval(), MeetingStartPanel::refreshMilliseconds);
    QTest::keyClicks(harness.find<QLineEdit>("nameField"), "!");
    // Name, language and reminder choice all differ from the first opening, so anything taken over
    // from this call would show in the checks below.
    harness.show({"fr-CA"}, true, "Meeting 2026-12-30 19:00");
    EXPECT_EQ(harness.find<QLineEdit>("nameField")->text().toStdString(), "Meeting 2026-12-30 18:00!");
    EXPECT_EQ(harness.panel->chosenLocales(), std::vector<std::string>{"en-CA"});
    EXPECT_TRUE(harness.shown("consentRow"));
    // The close button ends like Cancel.
    harness.panel->window()->close();
    // Closing through the window must report to the owner and stop the timer, as cancel() and a
    // start do.
    EXPECT_EQ(harness.closes, 1);
    EXPECT_FALSE(harness.panel->refreshTimer()->isActive());
    // The same arguments as the ignored call above. After a close they do take effect, so it was
    // the open panel that kept them out.
    harness.show({"fr-CA"}, true, "Meeting 2026-12-30 19:00");
    EXPECT_EQ(harness.find<QLineEdit>("nameField")->text().toStdString(), "Meeting 2026-12-30 19:00");
    EXPECT_EQ(harness.panel->chosenLocales(), std::vector<std::string>{"fr-CA"});
    EXPECT_FALSE(harness.shown("consentRow"));
}

// The characters of `text` that no font of the computer draws in `font`
// (the glyph the text's layout gives them, fallback fonts included, is the
// font's empty box).
std::u32string undrawnCharacters(const QString& text, const QFont& font) {
    std::u32string undrawn;
    // Goes by whole code points, so a character beyond the 16-bit range is not split into two
    // halves that no font could draw.
    for (const char32_t character : text.toStdU32String()) {
        QTextLayout layout(QString::fromUcs4(&character, 1), font);
        layout.beginLayout();
        // Without a line the layout has no glyph runs, and every character would pass unnoticed.
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes()) {
                // Glyph 0 is the font's slot for a character it lacks. Spaces are left out, as
                // they have nothing to draw.
                if (glyph == 0 && !QChar::isSpace(character)) undrawn.push_back(character);
            }
        }
    }
    return undrawn;
}

// Every text the panel shows is drawn with the fonts the computer has: no
// empty box stands for a character (the reminder once began with a circled
// "i" that no usual font holds).
TEST(MeetingStartPanelShowing, EveryTextIsDrawnWithoutAMissingGlyph) {
    Harness harness;
    // Missing models bring out the warnings and the install buttons, so their texts are checked
    // too.
    harness.environment.speakerModels = "notInstalled";
    harness.environment.speechModels["fr-CA"] = "supported";
    harness.show({"en-CA", "fr-CA"});
    std::vector<std::string> missing;
    // Each text is checked in its own widget's font, and the whole text is kept so that a failure
    // says where to look.
    const auto check = [&](const QString& text, const QFont& font) {
        const std::u32string undrawn = undrawnCharacters(text, font);
        if (!undrawn.empty()) missing.push_back(text.toStdString());
    };
    // findChildren returns hidden labels as well, so rows not shown at the moment are covered.
    for (const QLabel* label : harness.panel->window()->findChildren<QLabel*>()) check(label->text(), label->font());
    for (const QAbstractButton* button : harness.panel->window()->findChildren<QAbstractButton*>()) {
        check(button->text(), button->font());
    }
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
    EXPECT_TRUE(harness.shown("consentMark"));
    EXPECT_EQ(harness.find<QLabel>("consentReminder")->text().toStdString(), "Tell everyone you are recording.");
}

TEST(MeetingStartPanelShowing, AnEnvironmentChangeReachesThePanelWithinARefresh) {
    Harness harness;
    harness.show();
    harness.environment.devices = {};
    harness.environment.systemAudioAllowed = false;
    // The periodic refresh picks it up by itself (made quick here).
    harness.panel->refreshTimer()->start(10);
    // The events must be processed inside the wait: a QTimer fires only from the event loop, and
    // without it the label would never change.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return harness.text("microphoneLabel") == "No microphone is connected.";
    }));
    // The same refresh also updates the Start button, not only the row's text.
    EXPECT_FALSE(harness.startEnabled());
}

TEST(MeetingStartPanelMaking, RefusesMissingClosures) {
    // Qt needs an application object before any widget is made, and no harness is here to provide
    // it.
    apptests::testApplication();
    // Only onClose is null, so the exception can come from no other closure. To test another one,
    // leave this one filled.
    MeetingStartPanel::Callbacks callbacks{
        .environment = [] { return MeetingStartEnvironment::unknown(); },
        .onStart = [](const MeetingStartSettings&, bool) { return std::optional<std::string>(); },
        .onInstallSpeakerModels = [] {},
        .onCheckSpeechModel = [](const std::string&) {},
        .onInstallSpeechModel = [](const std::string&) {},
        .onClose = nullptr,
    };
    EXPECT_THROW(MeetingStartPanel{callbacks}, std::invalid_argument);
}

}  // namespace MeetingStartPanelTests
}  // namespace auren
