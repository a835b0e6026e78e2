/*
 * Exercises the settings side of the delegate: the snapshot built from stored values, the effect
 * of the settings actions, the speech model install, the shortcut change, the refresh while
 * Settings shows, and the corrections file. A test sets up a harness with stored defaults and
 * hooks, creates the delegate with make() or launch(), acts on it, and runs the main queue so that
 * queued work is done. It then compares recorded calls, stored keys, the message or the number of
 * snapshots taken. Time is moved by hand through the harness's timer, which makes the refresh
 * ticks countable.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QMainWindow>

#include "AurenApp/MainWindow/StatusCardView.hpp"
#include "AurenApp/Settings/SettingsPane.hpp"
#include "AurenMeeting/Live/Launch/MeetingScreenPreference.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"

namespace auren {
namespace AurenAppDelegateSettingsTests {

using apptests::DelegateSettingsHarness;
using Calls = std::vector<std::string>;

// An empty optional becomes JSON null, so the stored snapshot tells "no value" apart from an empty
// text or false.
nlohmann::ordered_json optionalJSON(const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// Every field of a snapshot, in its order.
nlohmann::ordered_json snapshotJSON(const SetupState& state) {
    // Made an object from the start: a default JSON value is null, and a state without voices
    // would otherwise be written as null instead of {}.
    nlohmann::ordered_json voices = nlohmann::ordered_json::object();
    for (const auto& [pack, row] : state.naturalVoices) {
        voices[pack == NaturalVoicePack::english ? "english" : "french"] = {
            {"done", row.done}, {"problem", row.problem}, {"detail", row.detail},
            {"button", optionalJSON(row.button)}, {"enabled", row.enabled}};
    }
    // The library reads a list made up only of pairs that begin with a string as an object. The
    // ordered type keeps the pairs as written, so moving a line here changes the text that is
    // compared with the stored snapshot. Enumerations go in as their raw text.
    return {
        {"microphone", state.microphone},
        {"accessibility", state.accessibility},
        {"inputMonitoring", state.inputMonitoring},
        {"inputMonitoringNeeded", state.inputMonitoringNeeded},
        {"systemAudio", state.systemAudio},
        {"recordSystemAudio", state.recordSystemAudio},
        {"screenCaptureDefault", state.screenCaptureDefault},
        {"assets", optionalJSON(state.assets)},
        {"installingAssets", state.installingAssets},
        {"dictationEnabled", state.dictationEnabled},
        {"enabling", state.enabling},
        {"busy", state.busy},
        {"shortcutTitle", state.shortcutTitle},
        {"shortcut", std::string(HotkeyChoices::rawValue(state.shortcut))},
        {"shortcutChangeable", state.shortcutChangeable},
        {"removeFillers", state.removeFillers},
        {"showPreview", state.showPreview},
        {"previewOpacity", state.previewOpacity},
        {"message", state.message},
        {"speakerModels", optionalJSON(state.speakerModels)},
        {"speakerModelsDetail", optionalJSON(state.speakerModelsDetail)},
        {"speakerModelsBusy", state.speakerModelsBusy},
        {"deepTranscriptionModel", optionalJSON(state.deepTranscriptionModel)},
        {"deepTranscriptionDetail", optionalJSON(state.deepTranscriptionDetail)},
        {"deepTranscriptionEnabled", state.deepTranscriptionEnabled},
        {"meetingSummaries", state.meetingSummaries},
        {"meetingSummariesUnavailable", optionalJSON(state.meetingSummariesUnavailable)},
        {"aiFix", state.aiFix},
        {"aiFixUnavailable", optionalJSON(state.aiFixUnavailable)},
        {"spokenCode", state.spokenCode},
        {"spokenCodeBackticks", state.spokenCodeBackticks},
        {"locale", state.locale},
        {"localeGroups", state.localeGroups},
        {"localeChangeable", state.localeChangeable},
        {"fillerExamples", optionalJSON(state.fillerExamples)},
        {"historyRetention", std::string(state.historyRetention.rawValue())},
        {"historyCount", state.historyCount},
        {"historyUnreadable", state.historyUnreadable},
        {"historyKeepsAudio", state.historyKeepsAudio},
        {"historyAudioBytes", optionalJSON(state.historyAudioBytes)},
        {"openWindowAtLaunch", state.openWindowAtLaunch},
        {"appearance", std::string(state.appearance.rawValue())},
        {"updatesAvailable", state.updatesAvailable},
        {"checkUpdatesAutomatically", state.checkUpdatesAutomatically},
        {"naturalVoices", voices},
    };
}

TEST(DelegateSettingsSnapshot, AFixedStateGivesTheStoredSnapshot) {
    DelegateSettingsHarness harness("snapshot-golden");
    harness.microphone = "denied";
    // Most of these differ from what an empty store gives, for example opacity 0.5 instead of 0.85
    // and appearance dark instead of system. A snapshot that ignored the store would therefore not
    // match.
    harness.storeDefaults({{"dictationLocale", "fr-CA"},
                           {"hotkeyNeedsInputMonitoring", true},
                           {"meetingRecordSystemAudio", false},
                           {std::string(MeetingScreenPreference::key), true},
                           {"removeFillers", false},
                           {"showPreview", false},
                           {"previewOpacity", 0.5},
                           {"aiFixMisheard", true},
                           {"spokenCode", false},
                           {"spokenCodeBackticks", true},
                           {"openWindowAtLaunch", false},
                           {"appearance", "dark"},
                           {"updateCheckAutomatically", true}});
    harness.hooks.updatesAvailable = [] { return true; };
    AurenAppDelegate& delegate = harness.make();
    harness.loadLanguages();
    // These three are set on the delegate itself, since none of the stored defaults above supplies
    // them.
    delegate.shortcut = HotkeyChoice::controlOptionSpace;
    delegate.message = "Disabled \u2014 shortcut: Control\u2013Alt\u2013Space";
    delegate.dictationLanguage().languageState().assetStatus = "supported";

    const nlohmann::ordered_json taken = snapshotJSON(delegate.setupState());
    // A field added to snapshotJSON has to raise this count. The check stands before the refresh
    // branch, so a snapshot of another size is never written as the new stored one.
    ASSERT_EQ(taken.size(), 45u);
    const std::filesystem::path golden =
        std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "AurenApp" / "delegate-setup-state.json";
    // With the variable set to 1 the run writes the file and is reported as skipped, so it does
    // not pass for a comparison. A further run without the variable does the comparing.
    if (const char* refresh = std::getenv("AUREN_REFRESH_SCREENSHOTS"); refresh && std::string(refresh) == "1") {
        std::ofstream(golden) << taken.dump(2) << '\n';
        GTEST_SKIP() << "wrote " << golden;
    }
    std::ifstream file(golden);
    ASSERT_TRUE(file) << golden;
    // Parsing and dumping again removes differences in spacing but keeps the order of the keys, so
    // both a changed value and a moved field fail, with readable text on each side.
    const nlohmann::ordered_json stored = nlohmann::ordered_json::parse(file);
    EXPECT_EQ(taken.dump(2), stored.dump(2));
}

TEST(DelegateSettingsSnapshot, StoredSettingsFallBackToTheirDefaults) {
    struct Case {
        nlohmann::json stored;
        bool removeFillers;
        bool showPreview;
        double opacity;
        bool aiFix;
        bool openWindowAtLaunch;
        AppearanceChoice appearance;
    };
    // A value of the wrong type counts as not stored: "no", 0 and "false" all give the default
    // true, and an opacity of "dim" gives 0.85. A number out of range is brought to the nearest
    // limit, 0.1 to 0.3 and 4 to 1.0. An unknown appearance such as "sepia" falls back to system.
    const Case cases[] = {
        {nlohmann::json::object(), true, true, 0.85, false, true, AppearanceChoice::system},
        {{{"removeFillers", "no"}, {"showPreview", 0}, {"previewOpacity", 0.1}, {"openWindowAtLaunch", "false"}},
         true, true, 0.3, false, true, AppearanceChoice::system},
        {{{"removeFillers", false}, {"previewOpacity", 4}, {"aiFixMisheard", true}, {"appearance", "sepia"}},
         false, true, 1.0, true, true, AppearanceChoice::system},
        {{{"previewOpacity", "dim"}, {"appearance", "light"}, {"openWindowAtLaunch", false}}, true, true, 0.85,
         false, false, AppearanceChoice::light},
    };
    for (const Case& item : cases) {
        DelegateSettingsHarness harness("snapshot-defaults");
        // A new harness for each case, so that a key stored by one case cannot hide a default in
        // the next.
        harness.storeDefaults(item.stored);
        const SetupState state = harness.make().setupState();
        EXPECT_EQ(state.removeFillers, item.removeFillers) << item.stored;
        EXPECT_EQ(state.showPreview, item.showPreview) << item.stored;
        EXPECT_DOUBLE_EQ(state.previewOpacity, item.opacity) << item.stored;
        EXPECT_EQ(state.aiFix, item.aiFix) << item.stored;
        EXPECT_EQ(state.openWindowAtLaunch, item.openWindowAtLaunch) << item.stored;
        EXPECT_EQ(state.appearance, item.appearance) << item.stored;
    }
}

TEST(DelegateSettingsSnapshot, FillerExamplesFollowTheDictationLanguage) {
    // The examples go with the language. German has none here, and the snapshot then holds no
    // value rather than the English list.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"en-GB", "um, uh, ah, erm, hmm"}, {"fr-FR", "euh, heu, hum, hmm, bah"}, {"de-DE", std::nullopt}};
    for (const auto& [locale, examples] : cases) {
        DelegateSettingsHarness harness("snapshot-fillers");
        // The recognizer offers all three languages, so the stored choice is one of those on offer
        // in every case.
        harness.speech->locales = RecognizerLocales{{"en-GB", "fr-FR", "de-DE"}, {}};
        harness.storeDefaults({{"dictationLocale", locale}});
        AurenAppDelegate& delegate = harness.make();
        harness.loadLanguages();
        EXPECT_EQ(delegate.setupState().fillerExamples, examples) << locale;
    }
}

// ---- The actions ----

TEST(DelegateSettingsActions, EachActionHasItsEffect) {
    struct Case {
        // The calls are the full list in order. An empty list means that the action may reach none
        // of the recorded hooks.
        SetupAction action;
        Calls calls;
        // Keys and the value each holds afterwards (null: not stored).
        std::vector<std::pair<std::string, nlohmann::json>> stored;
    };
    // Nothing is stored beforehand, so each toggle starts from its default: removeFillers counts
    // as on and is stored as false, while aiFixMisheard counts as off and is stored as true.
    // Turning the preview off hides the overlay before the settings are updated.
    const Case cases[] = {
        {SetupAction::accessibility, {"updateSettings"}, {}},
        {SetupAction::inputMonitoring, {"updateSettings"}, {}},
        {SetupAction::systemAudio, {"updateSettings"}, {}},
        {SetupAction::dictation, {"enable"}, {}},
        {SetupAction::toggleFillers, {"updateSettings"}, {{"removeFillers", false}}},
        {SetupAction::togglePreview, {"hideOverlay", "updateSettings"}, {{"showPreview", false}}},
        {SetupAction::speakerModels, {"installSpeakerModels:false"}, {}},
        {SetupAction::toggleAIFix, {"updateSettings"}, {{"aiFixMisheard", true}}},
        {SetupAction::toggleRecordSystemAudio,
         {"refreshMeetingStartPanel", "updateSettings"},
         {{"meetingRecordSystemAudio", false}}},
        {SetupAction::people,
         {"setDockPresence:true:main", "updateSettings", "updateSettings", "updateSettings"},
         {{"mainWindowLastSection", "people"}}},
        {SetupAction::clearHistory, {"confirmClearHistory"}, {}},
        {SetupAction::setupAssistant, {"showSetupAssistant:assistant"}, {}},
        {SetupAction::toggleHistoryAudio, {"changeKeepsHistoryAudio:false"}, {}},
        {SetupAction::toggleSpokenCode, {"updateSettings"}, {{"spokenCode", false}}},
        {SetupAction::toggleSpokenCodeBackticks, {"updateSettings"}, {{"spokenCodeBackticks", false}}},
        {SetupAction::toggleOpenWindowAtLaunch, {"updateSettings"}, {{"openWindowAtLaunch", false}}},
        {SetupAction::toggleMeetingScreenCapture,
         {"updateSettings"},
         {{std::string(MeetingScreenPreference::key), true}}},
        {SetupAction::deepTranscriptionModel, {"installDeepTranscriptionModel"}, {}},
        {SetupAction::toggleDeepTranscription, {"toggleDeepTranscription"}, {}},
        {SetupAction::naturalVoicesEnglish, {"performReadingSetup:naturalVoicesEnglish"}, {}},
        {SetupAction::naturalVoicesFrench, {"performReadingSetup:naturalVoicesFrench"}, {}},
        {SetupAction::pronunciations, {"performReadingSetup:pronunciations"}, {}},
        {SetupAction::readSelection, {"performReadingSetup:readSelection"}, {}},
        {SetupAction::toggleMeetingSummaries, {"toggleMeetingSummaries"}, {}},
        {SetupAction::accessibilitySettings, {}, {}},
        {SetupAction::inputMonitoringSettings, {}, {}},
        {SetupAction::systemAudioSettings, {}, {}},
        {SetupAction::toggleUpdateChecks, {"setChecksAutomatically:true", "updateSettings"}, {}},
    };
    for (const Case& item : cases) {
        const std::string name(SetupActions::name(item.action));
        // The action's name goes into the harness's name, which also tells the runs apart. Each
        // action gets a new harness, so no toggle sees what another one stored.
        DelegateSettingsHarness harness("action-" + name);
        harness.recordDelegateHooks();
        AurenAppDelegate& delegate = harness.make();
        const std::string message = delegate.message;
        delegate.performSetup(item.action);
        // Work that an action leaves on the main queue has to run before the comparison, or a late
        // call, expected or not, would be missed.
        harness.main->runUntilIdle();
        EXPECT_EQ(*harness.calls, item.calls) << name;
        for (const auto& [key, value] : item.stored) {
            const std::optional<nlohmann::json> found = harness.stored(key);
            EXPECT_EQ(found.value_or(nullptr), value) << name << " " << key;
        }
        // None of these actions may touch the message shown to the user.
        EXPECT_EQ(delegate.message, message) << name;
    }
}

TEST(DelegateSettingsActions, TogglesGoBackAndForthFromWhatIsStored) {
    DelegateSettingsHarness harness("action-twice");
    harness.recordDelegateHooks();
    // The text "yes" is stored where a flag belongs, while aiFixMisheard holds a real flag, so the
    // toggles start from a default in one case and from a stored value in the other.
    harness.storeDefaults({{"removeFillers", "yes"}, {"aiFixMisheard", true}});
    AurenAppDelegate& delegate = harness.make();
    // A value that is not a flag counts as the default (on): the toggle stores off.
    delegate.performSetup(SetupAction::toggleFillers);
    EXPECT_EQ(harness.stored("removeFillers"), nlohmann::json(false));
    delegate.performSetup(SetupAction::toggleFillers);
    // The second press reads the false that the first one stored, not the default, and so comes
    // back to true.
    EXPECT_EQ(harness.stored("removeFillers"), nlohmann::json(true));
    delegate.performSetup(SetupAction::toggleAIFix);
    EXPECT_EQ(harness.stored("aiFixMisheard"), nlohmann::json(false));
}

TEST(DelegateSettingsActions, TheMicrophoneIsAskedForOnlyWhileUndecided) {
    struct Case {
        const char* permission;
        int requests;
        bool hint;
    };
    // Only "notDetermined" leads to a request. Once the user has decided either way, the action
    // makes none and shows the hint about the microphone instead.
    for (const Case& item : {Case{"notDetermined", 1, false}, Case{"denied", 0, true}, Case{"authorized", 0, true}}) {
        DelegateSettingsHarness harness("action-microphone");
        harness.microphone = item.permission;
        AurenAppDelegate& delegate = harness.make();
        delegate.performSetup(SetupAction::microphone);
        // Where no request is expected this condition holds at once. The run until idle that
        // follows gives an unwanted request the chance to show up.
        harness.runUntil([&] { return *harness.microphoneRequests == item.requests; });
        harness.main->runUntilIdle();
        EXPECT_EQ(*harness.microphoneRequests, item.requests) << item.permission;
        EXPECT_EQ(delegate.message.find("microphone is connected") != std::string::npos, item.hint)
            << item.permission << ": " << delegate.message;
    }
}

TEST(DelegateSettingsActions, DictationOffForgetsTheWishToEnableAfterTheSpeechModel) {
    DelegateSettingsHarness harness("action-dictation-off");
    // Both keys are stored so that their different ends can be seen: the wish is removed
    // altogether, while dictationEnabled stays and becomes false.
    harness.storeDefaults({{"setupAssistantEnableAfterSpeechModel", true}, {"dictationEnabled", true}});
    AurenAppDelegate& delegate = harness.make();
    // The action is a switch. With dictation already on it takes the way off, whereas in the table
    // of actions above it starts from off and calls enable.
    delegate.enabled = true;
    delegate.performSetup(SetupAction::dictation);
    EXPECT_FALSE(delegate.enabled);
    EXPECT_FALSE(harness.stored("setupAssistantEnableAfterSpeechModel").has_value());
    EXPECT_EQ(harness.stored("dictationEnabled"), nlohmann::json(false));
}

TEST(DelegateSettingsActions, UpdateChecksToggleFromTheRunningUpdaterElseTheStoredAnswer) {
    struct Case {
        std::optional<bool> running;
        nlohmann::json stored;
        const char* call;
    };
    // The answer of a running updater wins over the stored one: running true with false stored
    // asks for false. Without a running updater the stored value is turned round, and nothing
    // stored counts as off, so the first press asks for true.
    const Case cases[] = {
        {std::nullopt, nlohmann::json::object(), "setChecksAutomatically:true"},
        {std::nullopt, {{"updateCheckAutomatically", true}}, "setChecksAutomatically:false"},
        {true, {{"updateCheckAutomatically", false}}, "setChecksAutomatically:false"},
        {false, {{"updateCheckAutomatically", true}}, "setChecksAutomatically:true"},
    };
    for (const Case& item : cases) {
        DelegateSettingsHarness harness("action-updates");
        harness.storeDefaults(item.stored);
        // The answer is copied into the hook, which therefore does not depend on the loop's
        // variable.
        harness.hooks.settings.updaterChecksAutomatically = [running = item.running] { return running; };
        harness.make().performSetup(SetupAction::toggleUpdateChecks);
        EXPECT_EQ(harness.calls->front(), item.call) << item.stored;
    }
}

TEST(DelegateSettingsActions, ThePreviewStaysWhileTheOverlayAsksForAttention) {
    DelegateSettingsHarness harness("action-preview-attention");
    harness.recordDelegateHooks();
    // An overlay that asks for attention has to stay on screen even when the preview is turned
    // off; in the table of actions above the same press calls hideOverlay first.
    harness.hooks.settings.overlayShowsAttention = [] { return true; };
    AurenAppDelegate& delegate = harness.make();
    delegate.performSetup(SetupAction::togglePreview);
    EXPECT_EQ(*harness.calls, (Calls{"updateSettings"}));
    // Turned on again, nothing is hidden either.
    harness.hooks.settings.overlayShowsAttention = [] { return false; };
    delegate.performSetup(SetupAction::togglePreview);
    EXPECT_EQ(harness.count("hideOverlay"), 0);
}

// ---- The speech model ----

TEST(DelegateSettingsInstall, InstallsTheModelOnceAndNeverWhileDictationIsOn) {
    DelegateSettingsHarness harness("install");
    AurenAppDelegate& delegate = harness.launch();
    delegate.installAssets();
    // The flag is up as soon as installAssets returns. That is what lets the second press be
    // refused before the first install has done any work.
    EXPECT_TRUE(delegate.dictationState().installingAssets);
    // A second press while it runs starts nothing more.
    delegate.installAssets();
    ASSERT_TRUE(harness.runUntil([&] { return !delegate.dictationState().installingAssets; }));
    {
        // The list of installs is shared under a mutex, so it is read under the lock. The inner
        // block gives the lock back before the test calls the delegate again.
        std::lock_guard lock(*harness.installMutex);
        EXPECT_EQ(*harness.installs, (std::vector<std::string>{"en-CA"}));
    }
    EXPECT_EQ(delegate.dictationLanguage().languageState().assetStatus, std::optional<std::string>("installed"));

    // Dictation that is on refuses the install by itself: the flag is not raised even for a
    // moment, so there is nothing to wait for.
    delegate.enabled = true;
    delegate.installAssets();
    EXPECT_FALSE(delegate.dictationState().installingAssets);
    // Dictation is set back to off first, so that the next refusal can only come from the enabling
    // that is still under way.
    delegate.enabled = false;
    delegate.dictationState().enabling = true;
    delegate.installAssets();
    EXPECT_FALSE(delegate.dictationState().installingAssets);
}

TEST(DelegateSettingsInstall, AFailedInstallIsReportedAndClearsTheFlag) {
    DelegateSettingsHarness harness("install-failed");
    *harness.installFailure = "no network";
    AurenAppDelegate& delegate = harness.launch();
    delegate.installAssets();
    // The flag has to fall after a failure too; left up, it would make every later press count as
    // a second one and block a new try.
    ASSERT_TRUE(harness.runUntil([&] { return !delegate.dictationState().installingAssets; }));
    // Empties the queue once more, so that the message is in place even if it is set after the
    // flag falls.
    harness.main->runUntilIdle();
    // Looks only for the reason given by the installer, which has to reach the user whatever text
    // surrounds it.
    EXPECT_NE(delegate.message.find("no network"), std::string::npos) << delegate.message;
}

// ---- The shortcut ----

TEST(DelegateSettingsShortcut, ARefusedChangeLeavesEverythingAsItWas) {
    // The three reasons to refuse a change: the key asked for is already in use, a dictation is
    // still being worked on, or dictation is just being turned on.
    enum class Why { same, busy, enabling };
    for (const Why why : {Why::same, Why::busy, Why::enabling}) {
        DelegateSettingsHarness harness("shortcut-refused");
        // Set before the launch and answering true only in the busy case, so the other two cases
        // meet an idle pipeline.
        harness.hooks.dictation.fixPipelineBusy = [why] { return why == Why::busy; };
        AurenAppDelegate& delegate = harness.launch();
        harness.recordDelegateHooks();
        if (why == Why::enabling) delegate.dictationState().enabling = true;
        // Asks for the current key only in the "same" case. The other two ask for a real change,
        // so their refusal can only come from the state they set.
        const HotkeyChoice wanted = why == Why::same ? HotkeyChoice::rightOption : HotkeyChoice::controlOptionSpace;
        const std::string message = delegate.message;
        delegate.changeShortcut(wanted);
        EXPECT_EQ(delegate.shortcut, HotkeyChoice::rightOption) << static_cast<int>(why);
        // The stored key is checked as well as the one in memory: a choice written before the
        // refusal would come back at the next launch.
        EXPECT_FALSE(harness.stored("shortcut").has_value()) << static_cast<int>(why);
        EXPECT_EQ(delegate.message, message) << static_cast<int>(why);
        EXPECT_TRUE(harness.watches->shortcuts.empty()) << static_cast<int>(why);
    }
}

TEST(DelegateSettingsShortcut, WhileOffTheNewKeyIsStoredAndNamed) {
    DelegateSettingsHarness harness("shortcut-off");
    AurenAppDelegate& delegate = harness.launch();
    delegate.changeShortcut(HotkeyChoice::controlOptionSpace);
    EXPECT_EQ(delegate.shortcut, HotkeyChoice::controlOptionSpace);
    // Stored at once although dictation is off, so the choice does not depend on dictation being
    // turned on later.
    EXPECT_EQ(harness.stored("shortcut"), nlohmann::json("controlOptionSpace"));
    EXPECT_EQ(delegate.message, "Disabled \u2014 shortcut: " + DictationSwitch::shortcutTitle(HotkeyChoice::controlOptionSpace));
    EXPECT_FALSE(delegate.enabled);
    // Changing the key must not turn dictation on: no watch is started for the new key while it is
    // off.
    EXPECT_TRUE(harness.watches->shortcuts.empty());
}

TEST(DelegateSettingsShortcut, WhileOnTheKeyIsWatchedAgainWithTheNewChoice) {
    DelegateSettingsHarness harness("shortcut-on");
    AurenAppDelegate& delegate = harness.launch();
    delegate.enable();
    // Enabling ends later, on the queue. Both conditions are awaited because the change below is
    // about a watch that is really running.
    ASSERT_TRUE(harness.runUntil([&] { return delegate.enabled && delegate.dictationSwitch().watching(); }));
    // Exactly one watch, with the first key. The longer list compared after the change builds on
    // this one.
    ASSERT_EQ(harness.watches->shortcuts, (std::vector<HotkeyChoice>{HotkeyChoice::rightOption}));

    delegate.changeShortcut(HotkeyChoice::controlOptionSpace);
    // Off first, stored as off until the restart succeeds.
    EXPECT_EQ(harness.stored("dictationEnabled"), nlohmann::json(false));
    // The old watch has ended before the queue runs again, so the wait that follows can only be
    // met by a new watch and not by the one started first.
    EXPECT_EQ(harness.watches->stopped, 1);
    ASSERT_TRUE(harness.runUntil([&] { return delegate.enabled && delegate.dictationSwitch().watching(); }));
    // One more entry and no other: the change starts a single new watch, and the old key is not
    // watched again.
    EXPECT_EQ(harness.watches->shortcuts,
              (std::vector<HotkeyChoice>{HotkeyChoice::rightOption, HotkeyChoice::controlOptionSpace}));
    EXPECT_EQ(harness.stored("shortcut"), nlohmann::json("controlOptionSpace"));
    EXPECT_EQ(harness.stored("dictationEnabled"), nlohmann::json(true));
}

// ---- The refresh while Settings shows ----

TEST(DelegateSettingsRefresh, TicksOnlyWhileSettingsShows) {
    DelegateSettingsHarness harness("refresh");
    AurenAppDelegate& delegate = harness.make();
    harness.loadLanguages();
    delegate.mainWindowSide().showSettingsFromMenu();
    // The speech model's check that the switch to Settings starts ends first.
    harness.runUntil([&] { return !delegate.dictationLanguage().languageState().isRefreshing(); });
    // Lets everything that opening Settings has set off come to an end, so that the counts taken
    // below change only with the timer.
    harness.main->runUntilIdle();
    ASSERT_NE(SettingsPane::current(*delegate.mainWindow()), nullptr);
    EXPECT_EQ(harness.count("refreshSpeakerModels"), 1);
    // Opening Settings may take more than one snapshot, so only a lower limit is checked here.
    // What follows compares differences from a count taken just before.
    const int shown = *harness.snapshots;
    EXPECT_GE(shown, 1);
    // One pending entry means one refresh loop. A second loop would double the snapshots taken in
    // each second.
    ASSERT_EQ(harness.timer->pendingCount(), 1u);

    for (int tick = 1; tick <= 3; ++tick) {
        const int before = *harness.snapshots;
        // Moves time by one second and then runs the queue, so that the tick's work is done before
        // the next step. Each step has to bring exactly one snapshot.
        harness.timer->advance(std::chrono::seconds(1));
        harness.main->runUntilIdle();
        EXPECT_EQ(*harness.snapshots, before + 1) << tick;
    }
    // The pane shows the latest snapshot.
    EXPECT_EQ(SettingsPane::current(*delegate.mainWindow())->shown(), delegate.setupState());

    // Leaving Settings for another section of the same window has to end the loop, even though the
    // window stays open.
    delegate.mainWindowSide().showMainSection(MainSections::tag(MainSection::history));
    harness.main->runUntilIdle();
    EXPECT_FALSE(delegate.setupRefreshTask.has_value());
    const int away = *harness.snapshots;
    // Time enough for five ticks if the loop had gone on. The empty timer checked below shows that
    // it was cancelled and does not merely skip its work.
    harness.timer->advance(std::chrono::seconds(5));
    harness.main->runUntilIdle();
    EXPECT_EQ(*harness.snapshots, away);
    EXPECT_EQ(harness.timer->pendingCount(), 0u);

    // Back on Settings and then closed: the loop goes with the window.
    delegate.mainWindowSide().showSettingsFromMenu();
    harness.main->runUntilIdle();
    EXPECT_TRUE(delegate.setupRefreshTask.has_value());
    // Closes the window while Settings is still the section on show, so here the loop has to end
    // through the close and not through a change of section.
    delegate.mainWindow()->window()->close();
    harness.runUntil([&] { return !delegate.mainWindow()->window()->isVisible(); });
    harness.main->runUntilIdle();
    EXPECT_FALSE(delegate.setupRefreshTask.has_value());
    // Counted after the close has been dealt with, so that a snapshot taken on the way out is not
    // mistaken for a tick.
    const int closed = *harness.snapshots;
    harness.timer->advance(std::chrono::seconds(3));
    harness.main->runUntilIdle();
    EXPECT_EQ(*harness.snapshots, closed);
}

TEST(DelegateSettingsRefresh, NothingIsBuiltWhileTheWindowIsClosedOrOnAnotherSection) {
    DelegateSettingsHarness harness("refresh-hidden");
    AurenAppDelegate& delegate = harness.make();
    delegate.updateSettings();
    // An update asked for before there is a window must not create one, nor take a snapshot that
    // nobody would see.
    EXPECT_EQ(delegate.mainWindow(), nullptr);
    EXPECT_EQ(*harness.snapshots, 0);

    delegate.mainWindowSide().showMainSection(MainSections::tag(MainSection::people));
    // Opening the window may itself have taken snapshots, so the count starts here and only the
    // update below is measured.
    const int before = *harness.snapshots;
    delegate.message = "Changed";
    delegate.updateSettings();
    EXPECT_EQ(*harness.snapshots, before);
    // The status card follows all the same.
    ASSERT_TRUE(delegate.mainWindow()->statusCard()->status().has_value());
    // The card takes the new message although no snapshot was taken, so the two are updated
    // independently of each other.
    EXPECT_EQ(delegate.mainWindow()->statusCard()->status()->detail, "Changed");
}

TEST(DelegateSettingsRefresh, TheQuitEndsTheRefreshAndTheInstall) {
    DelegateSettingsHarness harness("refresh-quit");
    AurenAppDelegate& delegate = harness.launch();
    delegate.mainWindowSide().showSettingsFromMenu();
    // Waits for the language check that opening Settings starts, so that the install below does
    // not meet one under way.
    harness.runUntil([&] { return !delegate.dictationLanguage().languageState().isRefreshing(); });
    ASSERT_TRUE(delegate.setupRefreshTask.has_value());
    delegate.installAssets();
    // Both the refresh and the install have to be running before the quit; otherwise their absence
    // afterwards would prove nothing.
    ASSERT_TRUE(delegate.dictationState().installingAssets);

    delegate.quit();
    EXPECT_FALSE(delegate.setupRefreshTask.has_value());
    // The refresh is gone as soon as quit() returns, but the install winds down on the loop, so
    // its flag has to be awaited.
    ASSERT_TRUE(harness.runUntil([&] { return !delegate.dictationState().installingAssets; }));
    // Taken once the install has wound down, so that only a refresh tick could still raise the
    // count.
    const int snapshots = *harness.snapshots;
    harness.timer->advance(std::chrono::seconds(3));
    harness.main->runUntilIdle();
    EXPECT_EQ(*harness.snapshots, snapshots);
    // The list is read under its lock, held to the end of the test. It is empty because the quit
    // came before the install reached the point where it is recorded.
    std::lock_guard lock(*harness.installMutex);
    EXPECT_TRUE(harness.installs->empty());
}

// ---- The corrections file ----

TEST(DelegateSettingsCorrections, AChangedFileIsAdoptedAndABrokenOneKeepsTheLastGoodList) {
    DelegateSettingsHarness harness("corrections");
    AurenAppDelegate& delegate = harness.launch();
    const std::filesystem::path file = harness.support / "corrections.json";
    // Returns a copy of the controller's present list on each call, so each check below sees the
    // vocabulary as it is after the latest reload.
    const auto vocabulary = [&] { return harness.controller->contextualStrings; };
    const auto holds = [](const std::vector<std::string>& strings, const std::string& term) {
        return std::find(strings.begin(), strings.end(), term) != strings.end();
    };

    // The first text of a correction is what was heard, the second what should be written. The
    // vocabulary checks look for the second one.
    const CorrectionList first({Correction{"cube ernetes", "Kubernetes"}});
    CorrectionsFile::save(first, file, testsupport::testEnv());
    delegate.reloadCorrectionsIfChanged();
    EXPECT_EQ(delegate.corrections, first);
    EXPECT_TRUE(delegate.correctionsWritable);
    EXPECT_TRUE(holds(vocabulary(), "Kubernetes"));

    // The temporary stream closes at the end of the statement, so the broken text is complete
    // before the reload. The list and the vocabulary stay as they were; only the writable flag
    // falls.
    std::ofstream(file) << "{ not json";
    delegate.reloadCorrectionsIfChanged();
    EXPECT_EQ(delegate.corrections, first);
    EXPECT_FALSE(delegate.correctionsWritable);
    EXPECT_TRUE(holds(vocabulary(), "Kubernetes"));

    // Fixed with the same list: taken back into use all the same.
    CorrectionsFile::save(first, file, testsupport::testEnv());
    // The list read here equals the one still in use, so a reload that acted only on a different
    // list would leave the flag down for good.
    delegate.reloadCorrectionsIfChanged();
    EXPECT_TRUE(delegate.correctionsWritable);
    EXPECT_EQ(delegate.corrections, first);

    // A new list replaces the old one and is not merged with it: after the reload the vocabulary
    // holds Postgres and no longer Kubernetes.
    const CorrectionList second({Correction{"post gress", "Postgres"}});
    CorrectionsFile::save(second, file, testsupport::testEnv());
    delegate.reloadCorrectionsIfChanged();
    EXPECT_EQ(delegate.corrections, second);
    EXPECT_TRUE(holds(vocabulary(), "Postgres"));
    EXPECT_FALSE(holds(vocabulary(), "Kubernetes"));

    // A missing file is not a broken one. It stands for an empty list and leaves the corrections
    // writable, where unreadable text would keep the last list.
    std::filesystem::remove(file);
    delegate.reloadCorrectionsIfChanged();
    EXPECT_EQ(delegate.corrections, CorrectionList());
    EXPECT_TRUE(delegate.correctionsWritable);
}

TEST(DelegateSettingsCorrections, AFileBrokenAtLaunchIsTakenIntoUseOnceFixed) {
    DelegateSettingsHarness harness("corrections-launch");
    // Written before the launch, so the delegate meets an array that is never closed on its first
    // reading and has no earlier good list to keep.
    std::ofstream(harness.support / "corrections.json") << "[1, 2";
    AurenAppDelegate& delegate = harness.launch();
    EXPECT_FALSE(delegate.correctionsWritable);
    // Unlike a file that breaks later, which the test above follows only through its flag, one
    // broken at launch is also checked for the message it shows.
    EXPECT_EQ(delegate.message, AurenAppDelegate::correctionsUnreadableMessage);

    const CorrectionList fixed({Correction{"jay son", "JSON"}});
    CorrectionsFile::save(fixed, harness.support / "corrections.json", testsupport::testEnv());
    delegate.reloadCorrectionsIfChanged();
    EXPECT_TRUE(delegate.correctionsWritable);
    EXPECT_EQ(delegate.corrections, fixed);
    // The warning gives way to the ordinary message for dictation that is off, since the reload
    // has settled what it was about.
    EXPECT_EQ(delegate.message, AurenAppDelegate::disabledMessage);
}

}  // namespace AurenAppDelegateSettingsTests
}  // namespace auren
