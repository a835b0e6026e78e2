/*
 * Checks the dictation switch: turning on through permissions, model check and hotkey, turning
 * off, pausing for sleep or an inactive session, and the status texts that go with each.
 * `enable()` refuses at once or sets `enabling` and continues in the background, so tests wait for
 * `enabling` to fall before they read the result. The fixture's speech and hotkey stubs decide how
 * an attempt ends, and its `calls` list logs side effects by name. Attempts are numbered by
 * `enableGeneration`, and a late answer to an abandoned attempt must change nothing.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AurenAppModel/MainWindow/MainStatus.hpp"
#include "AurenCore/Base/Log.hpp"
#include "DictationControlFixture.hpp"

namespace auren {
namespace DictationSwitchTests {

using apptests::DictationControlFixture;
using apptests::Gate;
using Interruption = DictationSessionPolicy::Interruption;

// Switches dictation on in `fixture` and waits until it is on.
void switchOn(DictationControlFixture& fixture) {
    fixture.dictation->enable();
    // Waits for the attempt to end and not for success, so a refused attempt stops here quickly
    // and the next assertion prints its message. A failed assertion leaves only this helper, and
    // the calling test goes on.
    ASSERT_TRUE(fixture.runUntil([&] { return !fixture.state->enabling; }));
    ASSERT_TRUE(fixture.state->enabled) << fixture.state->message;
}

// Waits until the running check of `locale` has answered everyone who waits
// for it: a second caller shares it and ends after the first.
void waitForCheck(DictationControlFixture& fixture, const std::string& locale) {
    auto probe = launch(fixture.main, fixture.language->checkDictationAssets(locale, SpeechBackend::speech));
    ASSERT_TRUE(fixture.runUntil([&] { return probe.isFinished(); }));
    // The probe's end does not mean that the other waiters have finished their work on the main
    // executor, so that is run out too.
    fixture.main->runUntilIdle();
}

// Permissions are checked first, then the model, then the hotkey, and the first that fails sets
// the message and leaves dictation off. Each row changes what one of these answers, or which
// shortcut the messages name.
TEST(DictationSwitchEnable, EndsAsThePermissionsModelAndKeyAnswer) {
    struct Case {
        const char* name;
        std::string microphone;
        bool accessibility;
        // The model status the speech stub reports for "en-CA"; without a value the stub's own
        // default stays.
        std::optional<std::string> status;
        std::optional<std::string> failure;
        // Makes the hotkey watch refuse to start, which happens after the model check has passed.
        std::optional<HotkeyStartError> refusal;
        HotkeyChoice shortcut;
        std::string message;
        bool enabled;
        // A missing permission, a missing model and a refused chord lead the user to the place to
        // fix them; a failed check and missing key events give the message alone.
        int shownWhereToFix;
        // No value means the key must stay unwritten. Among these rows, just the refused chord
        // stores true.
        std::optional<bool> needsInputMonitoring;
    };
    const Case cases[] = {
        {"no microphone", "unknown", true, {}, {}, {}, HotkeyChoice::rightOption,
         "Grant Microphone and Accessibility access in Murmel Settings, then enable dictation.", false, 1, {}},
        {"microphone denied", "denied", true, {}, {}, {}, HotkeyChoice::rightOption,
         "Grant Microphone and Accessibility access in Murmel Settings, then enable dictation.", false, 1, {}},
        {"no XTest", "authorized", false, {}, {}, {}, HotkeyChoice::rightOption,
         "Grant Microphone and Accessibility access in Murmel Settings, then enable dictation.", false, 1, {}},
        {"model missing", "authorized", true, "supported", {}, {}, HotkeyChoice::rightOption,
         "Install the speech model for English (Canada) in Murmel Settings first.", false, 1, {}},
        {"ready", "authorized", true, "installed", {}, {}, HotkeyChoice::rightOption,
         "Ready \u2014 hold Right Alt; wait for Listening", true, 0, {}},
        {"ready on the chord", "authorized", true, "installed", {}, {}, HotkeyChoice::controlOptionSpace,
         "Ready \u2014 hold Control\u2013Alt\u2013Space; wait for Listening", true, 0, {}},
        {"check failed", "authorized", true, {}, "The speech service stopped.", {}, HotkeyChoice::rightOption,
         "The speech service stopped.", false, 0, {}},
        {"chord held by another client", "authorized", true, "installed", {}, HotkeyStartError::tapRefused(),
         HotkeyChoice::controlOptionSpace, HotkeyStartError::tapRefused().what(), false, 1, true},
        {"no key events", "authorized", true, "installed", {}, HotkeyStartError::accessibilityNotGranted(),
         HotkeyChoice::rightOption, HotkeyStartError::accessibilityNotGranted().what(), false, 0, {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DictationControlFixture fixture("enable");
        fixture.microphone = item.microphone;
        fixture.accessibility = item.accessibility;
        if (item.status) fixture.speech->statuses["en-CA"] = *item.status;
        fixture.speech->failure = item.failure;
        fixture.watches->refusal = item.refusal;
        fixture.state->shortcut = item.shortcut;
        // Stands for an earlier wish to switch on once the model is there. Success removes it, and
        // a failed attempt leaves it for later.
        fixture.defaults().set(DictationLanguageControl::enableAfterSpeechModelKey, true);
        fixture.make();
        fixture.loadLanguages();

        // Has to exist before `enable()`, since a refused permission is reported during that call.
        LogCapture log;
        fixture.dictation->enable();
        const bool permitted = item.microphone == "authorized" && item.accessibility;
        // Without permissions the attempt has already ended when `enable()` returns; with them the
        // model check is still under way.
        EXPECT_EQ(fixture.state->enabling, permitted);
        if (permitted) EXPECT_EQ(fixture.state->message, "Checking local speech assets\u2026");
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.state->enabling; }));

        EXPECT_EQ(fixture.state->message, item.message);
        EXPECT_EQ(fixture.state->enabled, item.enabled);
        // The log says what the status line says, once: a key press that
        // does nothing is explained there.
        EXPECT_EQ(log.messages("dictation"),
                  std::vector<std::string>{(item.enabled ? "Dictation is on: " : "Dictation is not on: ") + item.message});
        EXPECT_EQ(fixture.dictation->watching(), item.enabled);
        EXPECT_EQ(fixture.count("showWhereToFix"), item.shownWhereToFix);
        EXPECT_GE(fixture.count("rebuildMenu"), 1);
        const UserDefaults defaults = fixture.defaults();
        EXPECT_EQ(defaults.boolean(DictationSwitch::needsInputMonitoringKey), item.needsInputMonitoring);
        // A failed attempt leaves the stored choice unset and does not write false, so it does not
        // pass for the user switching dictation off.
        EXPECT_EQ(defaults.boolean(DictationSwitch::enabledKey), item.enabled ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(defaults.boolean(DictationLanguageControl::enableAfterSpeechModelKey).has_value(), !item.enabled);
        // Without permissions no model check is started.
        if (!permitted) EXPECT_TRUE(fixture.speech->checkedLocales().empty());
        if (item.status) EXPECT_EQ(fixture.language->languageState().assetStatus, item.status);
        if (item.enabled) {
            EXPECT_EQ(fixture.watches->shortcuts, std::vector<HotkeyChoice>{item.shortcut});
            EXPECT_EQ(fixture.count("enableAccessibility:4242"), 1);
            EXPECT_EQ(fixture.count("hideOverlay"), 1);
            EXPECT_EQ(fixture.controller->locale, "en-CA");
            EXPECT_EQ(fixture.controller->contextualStrings, std::vector<std::string>{"term-en-CA"});
            EXPECT_FALSE(fixture.controller->recognizers.isEmpty());
        }
        // Comparing an empty optional with a text gives false, so this applies to the
        // missing-model row alone.
        if (item.status == "supported") EXPECT_EQ(fixture.count("resumeDeferredDictationSetup"), 1);
    }
}

TEST(DictationSwitchEnable, ASuccessfulStartClearsAStoredInputMonitoringNeed) {
    DictationControlFixture fixture("input-monitoring");
    fixture.defaults().set(DictationSwitch::needsInputMonitoringKey, true);
    fixture.make();
    switchOn(fixture);
    // A stored need is overwritten with false and not removed. Where no need was stored, as in the
    // "ready" rows above, a successful start leaves the key unwritten.
    EXPECT_EQ(fixture.defaults().boolean(DictationSwitch::needsInputMonitoringKey), false);
}

// Each of these states makes `enable()` return without a trace: same message, same generation, no
// side effects.
TEST(DictationSwitchEnable, DoesNothingWhileOnTurningOnInstallingOrPaused) {
    struct Case {
        const char* name;
        std::function<void(DictationSwitchState&)> set;
    };
    const Case cases[] = {
        {"on", [](DictationSwitchState& state) { state.enabled = true; }},
        {"turning on", [](DictationSwitchState& state) { state.enabling = true; }},
        {"installing", [](DictationSwitchState& state) { state.installingAssets = true; }},
        {"asleep", [](DictationSwitchState& state) { state.session.suspend(Interruption::sleep, false); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DictationControlFixture fixture("enable-ignored");
        fixture.make();
        fixture.state->message = "as it was";
        item.set(*fixture.state);
        // An unchanged generation shows that no new attempt was begun, even one that ended at
        // once.
        const std::uint64_t generation = fixture.state->enableGeneration;
        fixture.dictation->enable();
        fixture.main->runUntilIdle();
        EXPECT_EQ(fixture.state->message, "as it was");
        EXPECT_EQ(fixture.state->enableGeneration, generation);
        EXPECT_TRUE(fixture.calls->empty());
        // The lists were not loaded beforehand, so even a fetch made in preparation would be seen.
        EXPECT_EQ(fixture.speech->listCalls, 0);
    }
}

TEST(DictationSwitchEnable, ALanguageChangedDuringTheCheckRestartsItOnce) {
    DictationControlFixture fixture("enable-restart");
    fixture.make();
    fixture.loadLanguages();
    // Set after the lists are loaded, so the gate holds the model check of the attempt and nothing
    // before it.
    fixture.speech->statusGate = std::make_shared<Gate>();
    fixture.dictation->enable();
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.speech->statusGate->waiting() == 1; }));

    // Written straight to the defaults and not through `changeLanguage`, so the attempt has to
    // notice the new language by itself when its check returns.
    fixture.defaults().set(DictationLanguageControl::localeKey, "fr-CA");
    fixture.speech->statusGate->open();
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.state->enabled; }));

    EXPECT_EQ(fixture.speech->checkedLocales(), (std::vector<std::string>{"en-CA", "fr-CA"}));
    EXPECT_EQ(fixture.state->enableGeneration, 2U) << "one attempt and one restart";
    EXPECT_EQ(fixture.controller->locale, "fr-CA");
    // The hotkey is started once: the "en-CA" attempt was given up before it got that far.
    EXPECT_EQ(fixture.watches->started, 1);
    EXPECT_EQ(fixture.state->message, "Ready \u2014 hold Right Alt; wait for Listening");
    EXPECT_EQ(fixture.language->languageState().assetStatus, "installed");
}

// The attempt is still waiting for its model check when the switch goes off. The answer arrives
// later and must not change the message, the status or the hotkey, whether or not the switch-off
// was saved.
TEST(DictationSwitchEnable, AnAttemptSwitchedOffDuringItsCheckIgnoresTheLateAnswer) {
    for (const bool persist : {false, true}) {
        SCOPED_TRACE(persist ? "persisted" : "not persisted");
        DictationControlFixture fixture("enable-superseded");
        // An answer of "supported" would bring up the missing-model message, so a late answer that
        // was still acted on could not go unnoticed.
        fixture.speech->statuses["en-CA"] = "supported";
        fixture.make();
        fixture.loadLanguages();
        // Cleared so that a status stored by the late answer would show at the end.
        fixture.language->languageState().assetStatus.reset();
        fixture.speech->statusGate = std::make_shared<Gate>();
        fixture.dictation->enable();
        ASSERT_TRUE(fixture.runUntil([&] { return fixture.speech->statusGate->waiting() == 1; }));

        fixture.dictation->disable(persist);
        EXPECT_FALSE(fixture.state->enabling);
        EXPECT_EQ(fixture.state->message, "Disabled \u2014 Right Alt is available to other apps");
        // Removes the calls made by `disable()`, so whatever is logged from here on comes from the
        // late answer.
        fixture.calls->clear();

        fixture.speech->statusGate->open();
        waitForCheck(fixture, "en-CA");
        EXPECT_EQ(fixture.state->message, "Disabled \u2014 Right Alt is available to other apps");
        EXPECT_FALSE(fixture.state->enabled);
        EXPECT_EQ(fixture.language->languageState().assetStatus, std::nullopt);
        EXPECT_EQ(fixture.watches->started, 0);
        // The streamed text is evaluated only when the expectation fails, and the list then has a
        // front entry.
        EXPECT_TRUE(fixture.calls->empty()) << fixture.calls->front();
        // Without `persist` the key stays unset; with it, false is stored.
        EXPECT_EQ(fixture.defaults().boolean(DictationSwitch::enabledKey),
                  persist ? std::optional<bool>(false) : std::nullopt);
    }
}

TEST(DictationSwitchDisable, StopsTheKeyAndTheDictation) {
    DictationControlFixture fixture("disable");
    fixture.state->shortcut = HotkeyChoice::controlOptionSpace;
    fixture.make();
    switchOn(fixture);
    fixture.calls->clear();

    fixture.dictation->disable(true);
    EXPECT_FALSE(fixture.state->enabled);
    EXPECT_FALSE(fixture.dictation->watching());
    EXPECT_EQ(fixture.watches->stopped, 1);
    EXPECT_EQ(fixture.state->message, "Disabled \u2014 Control\u2013Alt\u2013Space is available to other apps");
    // The whole list is compared, so both the order and the absence of other calls count: the
    // target and the fixing end before the menu is rebuilt and the overlay hidden.
    EXPECT_EQ(*fixture.calls, (std::vector<std::string>{"forgetTarget", "endFixing", "rebuildMenu", "hideOverlay"}));
    EXPECT_EQ(fixture.defaults().boolean(DictationSwitch::enabledKey), false);
}

// Sleep turns dictation off for the moment and leaves the stored choice alone. Waking starts a new
// attempt only if dictation was on before, though the paused message and the discarded result come
// in both cases.
TEST(DictationSwitchSession, SleepPausesWithoutSavingAndWakeResumesOnlyWhatWasOn) {
    for (const bool wasOn : {true, false}) {
        SCOPED_TRACE(wasOn ? "on" : "off");
        DictationControlFixture fixture("sleep");
        fixture.make();
        if (wasOn) switchOn(fixture);
        fixture.calls->clear();

        fixture.dictation->dictationSessionChanged(Interruption::sleep, true);
        EXPECT_FALSE(fixture.state->enabled);
        EXPECT_EQ(fixture.state->message, "Paused \u2014 dictation resumes when you return");
        EXPECT_EQ(fixture.count("discardResult"), 1);
        EXPECT_EQ(fixture.watches->stopped, wasOn ? 1 : 0);
        // Still true from switching on, or still unset if it never was on; the pause writes
        // neither.
        EXPECT_EQ(fixture.defaults().boolean(DictationSwitch::enabledKey),
                  wasOn ? std::optional<bool>(true) : std::nullopt)
            << "the choice is not saved";

        // While asleep, switching on does nothing.
        fixture.dictation->enable();
        EXPECT_FALSE(fixture.state->enabling);

        fixture.dictation->dictationSessionChanged(Interruption::sleep, false);
        EXPECT_EQ(fixture.state->enabling, wasOn);
        // Waking resumes deferred setup even if dictation was off.
        EXPECT_EQ(fixture.count("resumeDeferredDictationSetup"), 1);
        ASSERT_TRUE(fixture.runUntil([&] { return !fixture.state->enabling; }));
        EXPECT_EQ(fixture.state->enabled, wasOn);
        // Two starts: the first switch-on and the one after waking. The watch keeps its own
        // counter, so clearing `calls` did not reset it.
        EXPECT_EQ(fixture.watches->started, wasOn ? 2 : 0);
    }
}

// The interruptions overlap and the later one ends first. While the inactive session remains, the
// end of sleep must not start an attempt.
TEST(DictationSwitchSession, TwoInterruptionsEndOnlyAfterBoth) {
    DictationControlFixture fixture("two-interruptions");
    fixture.make();
    switchOn(fixture);

    fixture.dictation->dictationSessionChanged(Interruption::inactiveSession, true);
    fixture.dictation->dictationSessionChanged(Interruption::sleep, true);
    fixture.dictation->dictationSessionChanged(Interruption::sleep, false);
    // Gives a wrongly started attempt the chance to run before the checks.
    fixture.main->runUntilIdle();
    EXPECT_FALSE(fixture.state->enabling);
    EXPECT_FALSE(fixture.state->enabled);
    EXPECT_EQ(fixture.state->message, "Paused \u2014 dictation resumes when you return");

    fixture.dictation->dictationSessionChanged(Interruption::inactiveSession, false);
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.state->enabled; }));
    // The wish to resume is used up by the restart, so it cannot switch dictation on again later.
    EXPECT_FALSE(fixture.state->session.resumeRequested);
}

TEST(DictationSwitchPermissions, TheMicrophoneRequestAndItsHintReachTheStatusLine) {
    for (const bool granted : {true, false}) {
        DictationControlFixture fixture("microphone");
        fixture.microphoneAnswer = granted;
        fixture.make();
        fixture.dictation->requestMicrophone();
        // The answer comes in the background, and the menu rebuild marks that it has reached the
        // status line.
        ASSERT_TRUE(fixture.runUntil([&] { return fixture.count("rebuildMenu") == 1; }));
        EXPECT_EQ(fixture.state->message,
                  granted ? "Microphone access granted; enable dictation when ready"
                          : "Microphone denied; check that a microphone is connected and not muted in the sound "
                            "settings.");
        EXPECT_FALSE(fixture.state->enabling) << "the request does not switch dictation on";
    }

    DictationControlFixture fixture("privacy");
    fixture.make();
    fixture.state->message = "as it was";
    // These panes leave the status line as it is; the microphone pane below is the one that puts a
    // hint there.
    for (const char* pane : {"Privacy_Accessibility", "Privacy_ListenEvent", "Privacy_ScreenCapture", ""}) {
        fixture.dictation->openPrivacySettings(pane);
        EXPECT_EQ(fixture.state->message, "as it was") << pane;
    }
    fixture.dictation->openPrivacySettings("Privacy_Microphone");
    EXPECT_EQ(fixture.state->message, "Check that a microphone is connected and not muted in the sound settings.");
    // One rebuild after five calls: the other panes did not cause one.
    EXPECT_EQ(fixture.count("rebuildMenu"), 1);
}

// A running dictation goes before starting, and starting before being on, as the first two rows
// show by setting several flags at once. The status line is passed through unchanged.
TEST(DictationMainStatus, TheCardFollowsTheSwitch) {
    struct Case {
        bool busy, starting, enabled;
        MainStatus::State state;
        const char* title;
    };
    const Case cases[] = {
        {true, true, true, MainStatus::State::working, "Dictating"},
        {false, true, true, MainStatus::State::working, "Starting\u2026"},
        {false, false, true, MainStatus::State::ready, "Dictation ready"},
        {false, false, false, MainStatus::State::off, "Dictation off"},
    };
    for (const Case& item : cases) {
        // The expected value stands in parentheses because the macro would otherwise split the
        // braces at their commas.
        EXPECT_EQ(MainStatus::dictation(item.busy, item.starting, item.enabled, "the line"),
                  (MainStatus{item.state, item.title, "the line"}))
            << item.title;
    }
}

}  // namespace DictationSwitchTests
}  // namespace auren
