/*
 * Checks the live app as its entry assembles it, in two ways. The first test walks tables that
 * name the fields of the hook records, compares each field with the record's absent form, and
 * fails for a field left absent unless a list gives the reason. The tables are themselves checked
 * by size, so a hook added to a record has to be added to its table too. The second test starts
 * the readings, lets the app go with work still queued on the main loop, and checks through weak
 * pointers that its parts are gone once that work is dropped.
 */
#include "AurenApp/Entry/LiveApp.hpp"
#include "AurenApp/Entry/MainLoopEnd.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AppDisplay.hpp"
#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppNaturalVoices.hpp"
#include "AurenApp/Delegate/AppReadAloud.hpp"
#include "AurenApp/Delegate/AppReading.hpp"
#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

// The live app's hook records as its entry assembles them, field by field
// against the records' absent forms: a hook still in its absent form makes
// its step of the launch, the quit, Settings or the dictation do nothing (or
// answer "absent") in the running app. The fields that may keep it, each
// with why, are listed below; every other one must be bound.

namespace auren {
namespace LiveAppHooksTests {

// The fields that keep their absent form in the app on this desktop.
const std::map<std::string, std::string>& mayStayAbsent() {
    // The keys are spelled as absentFields builds them: the bare name for a field of AppHooks
    // itself, and "settings.", "dictation." or "words." in front for a field of a sub-record. The
    // list permits and does not demand: the test looks up only the fields it found absent, so an
    // entry whose hook has since been bound makes nothing fail. The values are reasons for the
    // reader; no check uses them.
    static const std::map<std::string, std::string> fields{
        {"applyAppearance",
         "empty: the delegate's own does it"},
        {"reloadCorrectionsIfChanged",
         "empty: the delegate's own does it"},
        {"showHistoryProblem",
         "empty: the delegate's own does it"},
        {"loadLanguages",
         "empty: the delegate's own does it"},
        {"rebuildMenu",
         "empty: the delegate's own does it"},
        {"installMainMenu",
         "empty: the delegate's own does it"},
        {"dictationSessionChanged",
         "empty: the delegate's own does it"},
        {"resumeSetupAssistantWork",
         "empty: the delegate's own does it"},
        {"setupAssistantLaunch",
         "empty: the delegate's own does it"},
        {"showSetupAssistant",
         "empty: the delegate's own does it"},
        {"openMainWindowAtLaunch",
         "empty: the delegate's own does it"},
        {"showSettings",
         "empty: the delegate's own does it"},
        {"updateSettings",
         "empty: the delegate's own does it"},
        {"enable",
         "empty: the delegate's own does it"},
        {"startUpdates",
         "empty: the delegate's own does it"},
        {"updatesAvailable",
         "empty: the delegate's own does it"},
        {"reopenOnceExited",
         "empty: the delegate's own does it"},
        {"receiveStatus",
         "empty: the delegate's own does it"},
        {"enableAccessibility",
         "on this desktop applications expose their text fields to AT-SPI themselves: there is nothing to switch on for one"},
        {"stopHotkeyMonitor",
         "the key's watch is the dictation switch's, stopped in the same tear-down step"},
        {"settings.makeMeetingsPane",
         "none: the delegate's own Meetings pane over its meeting controller"},
        {"settings.setDockPresence",
         "this desktop has no dock: the app lives in the tray whatever shows"},
        {"settings.changePreviewOpacity",
         "empty: the delegate stores the opacity and hands it to the overlay (setOverlayOpacity)"},
        {"settings.updaterChecksAutomatically",
         "empty: the delegate's own updates (this build has no updater)"},
        {"settings.setChecksAutomatically",
         "empty: the delegate's own updates (this build has no updater)"},
        {"settings.timer",
         "none: the main executor's worker pool's timer"},
        {"dictation.draftLanguage",
         "none: the dictation runs in the language Settings resolves; no history draft keeps another"},
        {"dictation.fixPipelineBusy",
         "false: the delegate's own session tells whether the model fix is finishing"},
        {"dictation.refuseIfReplaced",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.handleHotkey",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.endFixing",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.makeFixPipeline",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.keptResult",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.discardResult",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.cancelDictation",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.copyResult",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.copyOriginal",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.stream",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.finish",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.finishFixing",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.openMainWindow",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.setupAssistantVisible",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.updateSetupAssistant",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.resumeDeferredDictationSetup",
         "empty: the delegate's own hold-to-talk session, result keeper, model fix and setup assistant"},
        {"dictation.recordHistory",
         "empty: the history record is made by the delegate's session (parts.history.add)"},
        {"dictation.writeClipboard",
         "empty: the desktop's clipboard (DictationClipboard)"},
        {"dictation.languagesLoaded",
         "the delegate's own meeting start panel hears the languages (AppMeetingStart)"},
        {"dictation.meetingMenuItems",
         "asked only without a meeting side: the delegate's own gives the meeting's items"},
        {"dictation.meetingToolTip",
         "asked only without a meeting side: the delegate's own gives the tool tip"},
        {"dictation.updateStatusItem",
         "the delegate's own meeting side updates the tray icon (updateStatusItemAppearance)"},
        {"dictation.menuVisibilityChanged",
         "the delegate's own meeting side follows the menu's opening and closing"},
    };
    return fields;
}

// Compares the type of the stored callable, not what it does. Two empty functions both report void
// and match. An absent form may also be a callable with a fixed answer: a live hook bound to a
// lambda written elsewhere has another type and counts as bound, even if it gives the same answer.
// Plain functions of one signature share a pointer type, so they would match each other here.
template <class Signature>
bool sameForm(const std::function<Signature>& live, const std::function<Signature>& absent) {
    return live.target_type() == absent.target_type();
}
// Only null against not null matters: two pointers to different objects have the same form.
template <class Value>
bool sameForm(const std::shared_ptr<Value>& live, const std::shared_ptr<Value>& absent) {
    return (live == nullptr) == (absent == nullptr);
}
// Matches only when both functions keep their absent form; with either one bound the control
// counts as bound. A hook field of yet another type needs its own overload here, before the
// tables, since the macro's lambdas look the name up where they are written.
bool sameForm(const DictationOverlayControl& live, const DictationOverlayControl& absent) {
    return sameForm(live.show, absent.show) && sameForm(live.hide, absent.hide);
}

// One field of a record: its name, its size (so that the table is known to
// name every field: together they fill the record) and whether the live
// record keeps the absent form in it.
template <class Record>
struct Field {
    std::string name;
    // The field's size in bytes within the record, added up by absentFields.
    std::size_t size = 0;
    // Left empty for a sub-record, which has a table of its own; absentFields tests for that
    // before it calls.
    std::function<bool(const Record& live, const Record& absent)> keepsAbsentForm;
};

// The field's name is taken from the code itself, so renaming a hook also changes the name that
// mayStayAbsent must list. The lambda captures nothing, and the type of the field picks the
// sameForm overload at compile time.
#define AUREN_HOOK(Record, field)                                                                            \
    Field<Record> {                                                                                          \
        #field, sizeof(Record::field), [](const Record& live, const Record& absent) {                        \
            return sameForm(live.field, absent.field);                                                       \
        }                                                                                                    \
    }
// A sub-record, whose own fields are checked on their own.
#define AUREN_HOOK_RECORD(Record, field) \
    Field<Record> { #field, sizeof(Record::field), {} }

// Each field of the record belongs here exactly once, since its size is counted as often as it is
// named. The three sub-records at the end add their whole size here and have their own fields
// compared through the tables below.
const std::vector<Field<AppHooks>>& appFields() {
    static const std::vector<Field<AppHooks>> fields{
        AUREN_HOOK(AppHooks, applyAppearance), AUREN_HOOK(AppHooks, setOverlayOpacity),
        AUREN_HOOK(AppHooks, reloadCorrectionsIfChanged), AUREN_HOOK(AppHooks, overlayLevelShown),
        AUREN_HOOK(AppHooks, addOverlayLevel), AUREN_HOOK(AppHooks, historyChanged),
        AUREN_HOOK(AppHooks, showHistoryProblem), AUREN_HOOK(AppHooks, startReadings),
        AUREN_HOOK(AppHooks, resumePendingForgetsOnce), AUREN_HOOK(AppHooks, loadLanguages),
        AUREN_HOOK(AppHooks, rebuildMenu), AUREN_HOOK(AppHooks, installMainMenu),
        AUREN_HOOK(AppHooks, observeSessionChanges), AUREN_HOOK(AppHooks, dictationSessionChanged),
        AUREN_HOOK(AppHooks, observeAppActivation), AUREN_HOOK(AppHooks, enableAccessibility),
        AUREN_HOOK(AppHooks, setUpMeetings), AUREN_HOOK(AppHooks, meetingStateChanged),
        AUREN_HOOK(AppHooks, resumeSetupAssistantWork), AUREN_HOOK(AppHooks, setupAssistantLaunch),
        AUREN_HOOK(AppHooks, showSetupAssistant), AUREN_HOOK(AppHooks, openMainWindowAtLaunch),
        AUREN_HOOK(AppHooks, showSettings), AUREN_HOOK(AppHooks, updateSettings), AUREN_HOOK(AppHooks, enable),
        AUREN_HOOK(AppHooks, startUpdates), AUREN_HOOK(AppHooks, updatesAvailable),
        AUREN_HOOK(AppHooks, readingShouldTerminate), AUREN_HOOK(AppHooks, readingQuitCancelled),
        AUREN_HOOK(AppHooks, meetingShouldTerminate), AUREN_HOOK(AppHooks, reopenOnceExited),
        AUREN_HOOK(AppHooks, stopNaturalVoiceHelpers), AUREN_HOOK(AppHooks, stopHotkeyMonitor),
        AUREN_HOOK(AppHooks, hideOverlay), AUREN_HOOK(AppHooks, receiveStatus),
        AUREN_HOOK_RECORD(AppHooks, dictation), AUREN_HOOK_RECORD(AppHooks, settings),
        AUREN_HOOK_RECORD(AppHooks, words),
    };
    return fields;
}

// Names here need stay unique only within this record, because the caller puts "settings." in
// front. So "settings.timer" may be absent, as the list allows, while the dictation's field of the
// same name may not.
const std::vector<Field<SettingsHooks>>& settingsFields() {
    static const std::vector<Field<SettingsHooks>> fields{
        AUREN_HOOK(SettingsHooks, inputMonitoringAllowed), AUREN_HOOK(SettingsHooks, systemAudioAllowed),
        AUREN_HOOK(SettingsHooks, speakerModels), AUREN_HOOK(SettingsHooks, deepTranscription),
        AUREN_HOOK(SettingsHooks, meetingSummaries), AUREN_HOOK(SettingsHooks, meetingSummariesUnavailable),
        AUREN_HOOK(SettingsHooks, aiFixUnavailable), AUREN_HOOK(SettingsHooks, installSpeakerModels),
        AUREN_HOOK(SettingsHooks, refreshSpeakerModels), AUREN_HOOK(SettingsHooks, installDeepTranscriptionModel),
        AUREN_HOOK(SettingsHooks, toggleDeepTranscription), AUREN_HOOK(SettingsHooks, toggleMeetingSummaries),
        AUREN_HOOK(SettingsHooks, refreshMeetingStartPanel), AUREN_HOOK(SettingsHooks, meetingRecording),
        AUREN_HOOK(SettingsHooks, makeMeetingsPane), AUREN_HOOK(SettingsHooks, meetingsPaneMade),
        AUREN_HOOK(SettingsHooks, setDockPresence), AUREN_HOOK(SettingsHooks, makeSectionPane),
        AUREN_HOOK(SettingsHooks, history), AUREN_HOOK(SettingsHooks, reloadHistory),
        AUREN_HOOK(SettingsHooks, confirmClearHistory), AUREN_HOOK(SettingsHooks, changeKeepsHistoryAudio),
        AUREN_HOOK(SettingsHooks, changeHistoryRetention), AUREN_HOOK(SettingsHooks, naturalVoices),
        AUREN_HOOK(SettingsHooks, performReadingSetup), AUREN_HOOK(SettingsHooks, readSelection),
        AUREN_HOOK(SettingsHooks, readingPlayer), AUREN_HOOK(SettingsHooks, playsWithoutWindow),
        AUREN_HOOK(SettingsHooks, changePreviewOpacity), AUREN_HOOK(SettingsHooks, overlayShowsAttention),
        AUREN_HOOK(SettingsHooks, updaterChecksAutomatically), AUREN_HOOK(SettingsHooks, setChecksAutomatically),
        AUREN_HOOK(SettingsHooks, timer),
    };
    return fields;
}

// Three of these fields are not in mayStayAbsent and so have to be bound: overlay, timer and
// readAloudMenuItem.
const std::vector<Field<DictationHooks>>& dictationFields() {
    static const std::vector<Field<DictationHooks>> fields{
        AUREN_HOOK(DictationHooks, draftLanguage), AUREN_HOOK(DictationHooks, fixPipelineBusy),
        AUREN_HOOK(DictationHooks, refuseIfReplaced), AUREN_HOOK(DictationHooks, handleHotkey),
        AUREN_HOOK(DictationHooks, endFixing), AUREN_HOOK(DictationHooks, makeFixPipeline),
        AUREN_HOOK(DictationHooks, overlay), AUREN_HOOK(DictationHooks, keptResult),
        AUREN_HOOK(DictationHooks, discardResult), AUREN_HOOK(DictationHooks, cancelDictation),
        AUREN_HOOK(DictationHooks, copyResult), AUREN_HOOK(DictationHooks, copyOriginal),
        AUREN_HOOK(DictationHooks, stream), AUREN_HOOK(DictationHooks, finish), AUREN_HOOK(DictationHooks, finishFixing),
        AUREN_HOOK(DictationHooks, recordHistory), AUREN_HOOK(DictationHooks, timer),
        AUREN_HOOK(DictationHooks, writeClipboard), AUREN_HOOK(DictationHooks, openMainWindow),
        AUREN_HOOK(DictationHooks, setupAssistantVisible), AUREN_HOOK(DictationHooks, updateSetupAssistant),
        AUREN_HOOK(DictationHooks, resumeDeferredDictationSetup), AUREN_HOOK(DictationHooks, languagesLoaded),
        AUREN_HOOK(DictationHooks, meetingMenuItems), AUREN_HOOK(DictationHooks, meetingToolTip),
        AUREN_HOOK(DictationHooks, updateStatusItem), AUREN_HOOK(DictationHooks, menuVisibilityChanged),
        AUREN_HOOK(DictationHooks, readAloudMenuItem),
    };
    return fields;
}

// No "words." name is in mayStayAbsent, so all of these have to be bound in the live app.
const std::vector<Field<WordListHooks>>& wordFields() {
    static const std::vector<Field<WordListHooks>> fields{
        AUREN_HOOK(WordListHooks, load),         AUREN_HOOK(WordListHooks, refresh),
        AUREN_HOOK(WordListHooks, addReviewTerm), AUREN_HOOK(WordListHooks, heardAs),
        AUREN_HOOK(WordListHooks, meetingVocabulary), AUREN_HOOK(WordListHooks, correct),
    };
    return fields;
}

#undef AUREN_HOOK
#undef AUREN_HOOK_RECORD

// The fields of `live` that keep the absent form of `absent`, named
// "<prefix>.<field>"; and the table's fields fill the record.
template <class Record>
std::vector<std::string> absentFields(const std::string& prefix, const std::vector<Field<Record>>& fields,
                                      const Record& live, const Record& absent) {
    // Sums the sizes of the named fields, to be held against the size of the whole record. If a
    // function took 32 bytes, a table lacking one hook would come out 32 bytes short. The sum
    // matches only while the fields lie in the record without padding, so a small field such as a
    // bool could upset it with the table complete.
    std::size_t size = 0;
    std::vector<std::string> found;
    for (const Field<Record>& field : fields) {
        // Counted before the comparison is considered, so that a sub-record, which has none, still
        // adds its share.
        size += field.size;
        // The first half guards the call: calling an empty std::function throws. With the prefix
        // "settings." and the field timer, the name reported is "settings.timer".
        if (field.keepsAbsentForm && field.keepsAbsentForm(live, absent)) found.push_back(prefix + field.name);
    }
    // An EXPECT, because ASSERT returns without a value and cannot stand in a function that
    // returns one. The names found so far are still handed back, so one run reports both a gap in
    // the table and the hooks left absent.
    EXPECT_EQ(size, sizeof(Record)) << prefix << ": a field of the record is missing from the test's table";
    return found;
}

// The app's folders in a scratch home.
Environment scratchEnvironment(const std::filesystem::path& home) {
    // Every folder variable set here points below the scratch home, so an app that takes its paths
    // from this environment keeps away from the folders of whoever runs the tests.
    Environment environment{
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"XDG_RUNTIME_DIR", (home / "runtime").string()},
        {"AUREN_SUPPORT_DIR", (home / "support").string()},
        {"AUREN_DATA_DIR", (home / "Sessions").string()},
    };
    // Each value is made into a folder, HOME included, so a variable that is not a folder path
    // does not belong in the map above.
    for (const auto& [key, value] : environment) std::filesystem::create_directories(value);
    // New folders get whatever the umask leaves, often readable by others, while a runtime folder
    // is meant for its owner alone.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    return environment;
}

TEST(LiveAppHooks, EveryHookOfTheLiveAppIsBoundButTheListedOnes) {
    apptests::testApplication();
    const testsupport::TemporaryFolder folder;
    WorkerPool workers(2, "live-app-hooks-tests");
    // The folder, the workers and this executor are declared before the app, so they are destroyed
    // after it and are still there while its parts are torn down.
    const auto main = std::make_shared<ManualExecutor>(workers);
    LiveApp app = LiveApp::assemble(testsupport::testEnv(), main, scratchEnvironment(folder.path()), [] {});

    // The yardstick for all four comparisons: its sub-records hold the absent forms of their own
    // hooks.
    const AppHooks absent = AppHooks::absent();
    std::vector<std::string> found = absentFields("", appFields(), app.hooks, absent);
    // The returned vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (std::string& name : absentFields("settings.", settingsFields(), app.hooks.settings, absent.settings)) {
        found.push_back(std::move(name));
    }
    for (std::string& name : absentFields("dictation.", dictationFields(), app.hooks.dictation, absent.dictation)) {
        found.push_back(std::move(name));
    }
    for (std::string& name : absentFields("words.", wordFields(), app.hooks.words, absent.words)) {
        found.push_back(std::move(name));
    }
    // Each unlisted name fails on its own with an EXPECT, so one run shows all the hooks still to
    // be bound.
    for (const std::string& name : found) {
        EXPECT_TRUE(mayStayAbsent().contains(name))
            << name << " keeps its absent form in the live app: bind it, or list it with its reason";
    }
    // Work still waiting on the main executor runs here, while the app, the workers and the
    // scratch folder all exist.
    main->runUntilIdle();
}

// A quit that comes before the launch's first look at the installed natural
// voices ends (a slow home folder, a loaded machine): the look's end, posted
// to the main loop, is dropped with the loop's other events as the app's
// entry ends it, and the look's waiters never run. What they hold must not
// keep the app's sides alive past the app: the Reading list's controller
// holds the natural voices' record, and the Reading list's start, which the
// first look's end runs, holds the Reading list's and read-aloud's sides.
TEST(LiveAppHooks, AQuitBeforeTheFirstLookAtTheNaturalVoicesEndsLetsTheAppsSidesGo) {
    apptests::testApplication();
    const testsupport::TemporaryFolder folder;
    WorkerPool workers(2, "live-app-hooks-tests");
    // Declared outside the block so that they outlast the app, and weak so that watching its parts
    // does not keep them alive.
    std::weak_ptr<AppNaturalVoices> naturalVoices;
    std::weak_ptr<AppReading> reading;
    std::weak_ptr<AppReadAloud> readAloud;
    std::weak_ptr<ReadingController> readings;
    {
        // An executor on Qt's main loop, unlike the manual one above. Nothing in this test runs
        // that loop, so what is posted to it is still queued when the block ends, as in a quit
        // that comes too early.
        const auto main = std::make_shared<QtMainExecutor>(&workers);
        LiveApp app = LiveApp::assemble(testsupport::testEnv(), main, scratchEnvironment(folder.path()), [] {});
        naturalVoices = app.naturalVoices;
        reading = app.reading;
        readAloud = app.readAloud;
        // The controller is watched separately from the side that hands it out, because another
        // holder could keep it alive after that side has gone.
        readings = app.reading->readings();
        // Puts the Reading list's start among the waiters for the first look, which is the case
        // under test. Without this call no such waiter would hold the app's sides, and the checks
        // below would show less. The app and then the executor are destroyed at the end of the
        // block, before the queued work is dropped.
        app.hooks.startReadings();
    }
    // The entry's end: the main loop's events dropped, before and after the
    // workers stop.
    MainLoopEnd::dropQueuedWork(workers);
    // A weak pointer has expired once no shared owner is left. These checks have to follow the
    // drop, because an event still in the queue may own what its callback captured. A failure
    // means that something still holds the part, for instance a waiter kept in a cycle with the
    // record it waits on.
    EXPECT_TRUE(naturalVoices.expired());
    EXPECT_TRUE(reading.expired()) << "the Reading list's side outlived the app";
    EXPECT_TRUE(readAloud.expired()) << "read-aloud's side outlived the app";
    EXPECT_TRUE(readings.expired()) << "the Reading list's controller outlived the app";
}

}  // namespace LiveAppHooksTests
}  // namespace auren
