/*
 * Checks how the dictation language is chosen, how the recognizers' language lists are loaded, and
 * what a language change or a finished model install does to the dictation state. Each test sets
 * the environment, stored defaults and speech stub on a fixture, calls `make()` and then drives
 * the language control. Background work moves on while `runUntil` waits for a condition, and a
 * `Gate` can hold a stub call open to fix the order of events. Side effects such as menu rebuilds
 * are logged by name in `calls`, which the tests count or compare.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AurenCore/Base/CancellationError.hpp"
#include "DictationControlFixture.hpp"

namespace auren {
namespace DictationLanguageControlTests {

using apptests::DictationControlFixture;
using apptests::Gate;

// A stored choice wins over the system language, which wins over "en-CA". The system language
// counts once the lists are loaded: `fr_FR.UTF-8` gives "fr-FR" then and "en-CA" before. A stored
// choice is used even without lists, but once they are loaded and do not know it, the answer is
// "en-CA" and not the system's French.
TEST(DictationLanguageLocale, ComesFromTheStoredChoiceElseTheSystemElseTheStandard) {
    struct Case {
        const char* name;
        // No value means the key is never written, which differs from storing an empty string;
        // both must give the same result.
        std::optional<nlohmann::json> stored;
        std::string lang;
        bool loaded;
        std::string locale;
    };
    const Case cases[] = {
        {"nothing stored, Canadian English", {}, "en_CA.UTF-8", true, "en-CA"},
        {"nothing stored, French of France", {}, "fr_FR.UTF-8", true, "fr-FR"},
        {"nothing stored, no lists yet", {}, "fr_FR.UTF-8", false, "en-CA"},
        {"stored empty counts as nothing", "", "fr_FR.UTF-8", true, "fr-FR"},
        {"stored", "fr-CA", "en_CA.UTF-8", true, "fr-CA"},
        {"stored before the lists load", "fr-CA", "en_CA.UTF-8", false, "fr-CA"},
        {"stored, unknown to both recognizers", "xx-YY", "fr_FR.UTF-8", true, "en-CA"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DictationControlFixture fixture("locale");
        // Environment and stored values are put in place before `make()`, so the control starts
        // with them.
        fixture.environment = {{"LANG", item.lang}};
        if (item.stored) fixture.defaults().set(DictationLanguageControl::localeKey, *item.stored);
        fixture.make();
        if (item.loaded) fixture.loadLanguages();
        EXPECT_EQ(fixture.language->locale(), item.locale);
    }
}

// Empty entries are dropped and the order of the others is kept, so `["", "fr-CA", "en-US"]` gives
// two languages. A list of nothing but empty entries counts as nothing stored.
TEST(DictationLanguageLocale, MeetingLanguagesAreTheStoredOnesElseTheDictationLanguages) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        bool loaded;
        // No value is expected when nothing is stored and no lists are loaded: the languages are
        // then unknown, which is not the same as an empty list.
        std::optional<std::vector<std::string>> meeting;
    };
    const Case cases[] = {
        {"nothing stored", {}, true, std::vector<std::string>{"en-CA"}},
        {"only empty entries", nlohmann::json::array({"", ""}), true, std::vector<std::string>{"en-CA"}},
        {"stored", nlohmann::json::array({"", "fr-CA", "en-US"}), true, std::vector<std::string>{"fr-CA", "en-US"}},
        {"no lists and nothing stored", {}, false, std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DictationControlFixture fixture("meeting-locales");
        if (item.stored) fixture.defaults().set(DictationLanguageControl::meetingLocalesKey, *item.stored);
        fixture.make();
        if (item.loaded) fixture.loadLanguages();
        EXPECT_EQ(fixture.language->meetingLocales(), item.meeting);
    }
}

TEST(DictationLanguageLoad, TwoLoadsAtOnceFetchOnceAndBothWaitForIt) {
    DictationControlFixture fixture("load-once");
    // The gate holds the fetch open, so the second load surely starts while the first is still
    // under way.
    fixture.speech->listGate = std::make_shared<Gate>();
    fixture.make();
    auto first = launch(fixture.main, fixture.language->loadLanguages());
    auto second = launch(fixture.main, fixture.language->loadLanguages());
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.speech->listGate->waiting() == 1; }));
    // Runs everything that is ready, so a second fetch or a caller that returns too early would
    // show before the checks.
    fixture.main->runUntilIdle();
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());

    fixture.speech->listGate->open();
    ASSERT_TRUE(fixture.runUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(fixture.speech->listCalls, 1);
    // The follow-up work is done once for the fetch and not once for each caller.
    EXPECT_EQ(fixture.count("languagesLoaded"), 1);
    EXPECT_EQ(fixture.count("rebuildMenu"), 1);
    EXPECT_TRUE(fixture.language->languageState().locales->isComplete());

    // Complete lists are not fetched again.
    fixture.loadLanguages();
    EXPECT_EQ(fixture.speech->listCalls, 1);
}

// The first answer knows one recognizer's languages and the second answer the other's. The loads
// are merged: an empty list is filled by a later fetch, and a known list is not wiped by an empty
// answer.
TEST(DictationLanguageLoad, AListThatCameBackEmptyIsFetchedAgainAndAKnownOneKept) {
    DictationControlFixture fixture("load-again");
    fixture.speech->locales = RecognizerLocales({"en-CA"}, {});
    fixture.make();
    fixture.loadLanguages();
    EXPECT_FALSE(fixture.language->languageState().locales->isComplete());

    // Compared as "more than before", so the test does not depend on how many fetches the first,
    // incomplete load made.
    const int fetched = fixture.speech->listCalls;
    fixture.speech->locales = RecognizerLocales({}, {"en-US"});
    fixture.loadLanguages();
    EXPECT_GT(fixture.speech->listCalls, fetched);
    EXPECT_EQ(fixture.language->languageState().locales, RecognizerLocales({"en-CA"}, {"en-US"}));
}

TEST(DictationLanguageLoad, ALoadThatChangesTheLanguageRechecksTheModel) {
    DictationControlFixture fixture("load-recheck");
    fixture.environment = {{"LANG", "fr_FR.UTF-8"}};
    // Differs from the "installed" planted below, so the wait can end only with the answer of a
    // new check.
    fixture.speech->statuses["fr-FR"] = "supported";
    fixture.make();
    fixture.language->languageState().assetStatus = "installed";
    auto load = launch(fixture.main, fixture.language->loadLanguages());
    // "en-CA" until the lists came, "fr-FR" since: the old status is gone
    // and the new one checked.
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.language->languageState().assetStatus == "supported"; }));
    // One check, for the new language; the earlier "en-CA" is not checked.
    EXPECT_EQ(fixture.speech->checkedLocales(), std::vector<std::string>{"fr-FR"});
}

// A change is refused while the locale is the same, a dictation runs, the switch is turning on or
// a model installs. Refusal stores nothing, leaves the controller's locale alone and calls
// `updateSettings`. An accepted change stores and applies the locale, then restarts dictation if
// it was on or rebuilds the menu if it was off.
TEST(DictationLanguageChange, IsIgnoredOrAppliedAsTheSwitchStands) {
    struct Case {
        const char* name;
        std::string to;
        bool persist;
        std::function<void(DictationControlFixture&)> set;
        std::optional<std::string> stored;
        std::string controllerLocale;
        // The test compares the first call alone, so later calls may vary. The first entry also
        // selects the extra checks made for the switched-off case.
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"the same locale again", "en-CA", true, [](DictationControlFixture&) {}, {}, "en-CA", {"updateSettings"}},
        {"during a dictation", "fr-CA", true, [](DictationControlFixture& f) { f.busy = true; }, {}, "en-CA",
         {"updateSettings"}},
        {"while turning on", "fr-CA", true, [](DictationControlFixture& f) { f.state->enabling = true; }, {},
         "en-CA", {"updateSettings"}},
        {"while a model installs", "fr-CA", true,
         [](DictationControlFixture& f) { f.state->installingAssets = true; }, {}, "en-CA", {"updateSettings"}},
        {"off", "fr-CA", true, [](DictationControlFixture&) {}, "fr-CA", "fr-CA", {"rebuildMenu"}},
        {"on", "fr-CA", true, [](DictationControlFixture& f) { f.state->enabled = true; }, "fr-CA", "fr-CA",
         {"restart"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DictationControlFixture fixture("change-language");
        fixture.make();
        fixture.loadLanguages();
        fixture.language->languageState().assetStatus = "installed";
        item.set(fixture);
        // Drops the calls made during setup, so the front entry comes from `changeLanguage`.
        fixture.calls->clear();
        fixture.language->changeLanguage(item.to, item.persist);
        // Must stay an assertion that ends the test, as `front()` on an empty vector is undefined.
        ASSERT_FALSE(fixture.calls->empty());
        EXPECT_EQ(fixture.calls->front(), item.calls.front());
        EXPECT_EQ(fixture.defaults().string(DictationLanguageControl::localeKey), item.stored);
        EXPECT_EQ(fixture.controller->locale, item.controllerLocale);
        if (item.calls.front() == "rebuildMenu") {
            EXPECT_EQ(fixture.state->message, "Dictation language: French (Canada)");
            EXPECT_EQ(fixture.controller->contextualStrings, std::vector<std::string>{"term-fr-CA"});
            // The old "installed" has to be dropped by the change, or this wait would end at once
            // without a check of the new language having answered.
            ASSERT_TRUE(fixture.runUntil([&] { return fixture.language->languageState().assetStatus.has_value(); }));
            EXPECT_EQ(fixture.speech->checkedLocales(), std::vector<std::string>{"fr-CA"});
        }
    }
}

TEST(DictationLanguageChange, SynchronizingMovesOnlyAnIdleSwitchedOnController) {
    DictationControlFixture fixture("synchronize");
    fixture.make();
    fixture.loadLanguages();
    // Moves the controller away from the chosen "en-CA" by hand, which gives the synchronization
    // something to repair.
    fixture.controller->locale = "fr-FR";
    EXPECT_FALSE(fixture.language->synchronizeDictationLanguage()) << "dictation is off";
    EXPECT_EQ(fixture.controller->locale, "fr-FR");

    fixture.state->enabled = true;
    fixture.busy = true;
    EXPECT_FALSE(fixture.language->synchronizeDictationLanguage()) << "a dictation runs";

    fixture.busy = false;
    // The same mismatch as before, now switched on and idle: it restarts dictation and has already
    // moved the controller when it returns.
    EXPECT_TRUE(fixture.language->synchronizeDictationLanguage());
    EXPECT_EQ(fixture.count("restart"), 1);
    EXPECT_EQ(fixture.controller->locale, "en-CA");
    // Lets the restart finish, so the last call meets an idle, switched-on controller whose locale
    // matches.
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.state->enabled && !fixture.state->enabling; }));
    EXPECT_FALSE(fixture.language->synchronizeDictationLanguage()) << "it matches now";
}

// An install can finish after the user has chosen another language. Its result must neither mark
// the new language as installed nor replace the message about the change.
TEST(DictationLanguageInstall, ALateInstallAfterALanguageChangeStoresNoStatus) {
    DictationControlFixture fixture("late-install");
    fixture.speech->statuses["fr-CA"] = "supported";
    fixture.make();
    fixture.loadLanguages();
    fixture.language->changeLanguage("fr-CA", true);
    const std::string changed = fixture.state->message;
    EXPECT_EQ(changed, "Dictation language: French (Canada)");

    fixture.language->finishDictationModelInstall("en-CA", SpeechBackend::speech, "English (Canada)");
    EXPECT_NE(fixture.language->languageState().assetStatus, "installed");
    EXPECT_EQ(fixture.state->message, changed);
    // The status comes from the check of "fr-CA" that the change started, not from the "en-CA"
    // install.
    ASSERT_TRUE(fixture.runUntil([&] { return fixture.language->languageState().assetStatus == "supported"; }));

    fixture.language->finishDictationModelInstall("fr-CA", SpeechBackend::speech, "French (Canada)");
    EXPECT_EQ(fixture.language->languageState().assetStatus, "installed");
    EXPECT_EQ(fixture.state->message, "Speech model for French (Canada) ready; enable dictation when ready");
    // Two installs finished and the count is 2, although the first was for a language no longer
    // chosen.
    EXPECT_EQ(fixture.count("resumeDeferredDictationSetup"), 2);
}

// A failure is shown when it concerns the current language and nothing was cancelled. Cancellation
// can arrive as the error itself or as the task's flag, and either one keeps the status line
// quiet.
TEST(DictationLanguageInstall, AFailedInstallIsReportedOnlyForTheCurrentLanguage) {
    struct Case {
        const char* name;
        std::string locale;
        std::exception_ptr error;
        bool taskCancelled;
        bool reported;
    };
    const Case cases[] = {
        {"current language", "en-CA", std::make_exception_ptr(std::runtime_error("The model download stopped.")),
         false, true},
        {"another language", "fr-CA", std::make_exception_ptr(std::runtime_error("The model download stopped.")),
         false, false},
        {"cancelled error", "en-CA", std::make_exception_ptr(CancellationError()), false, false},
        {"cancelled task", "en-CA", std::make_exception_ptr(std::runtime_error("The model download stopped.")),
         true, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        DictationControlFixture fixture("failed-install");
        // The stored wish to switch on after the install is removed with a reported failure and
        // kept in the other cases.
        fixture.defaults().set(DictationLanguageControl::enableAfterSpeechModelKey, true);
        fixture.make();
        fixture.loadLanguages();
        fixture.state->message = "Installing";
        fixture.language->finishDictationModelInstallFailure(item.error, item.locale, SpeechBackend::speech,
                                                             item.taskCancelled);
        EXPECT_EQ(fixture.state->message,
                  item.reported ? "Asset setup failed: The model download stopped." : "Installing");
        EXPECT_EQ(fixture.defaults().boolean(DictationLanguageControl::enableAfterSpeechModelKey).has_value(),
                  !item.reported);
        // A real failure starts a refresh of the model status even when it was for another
        // language and is not reported; the two cancelled cases start none. The name is compared
        // through `std::string` because two `const char*` would compare by address.
        EXPECT_EQ(fixture.language->languageState().isRefreshing(), !item.taskCancelled &&
                                                                        item.name != std::string("cancelled error"));
    }
}

}  // namespace DictationLanguageControlTests
}  // namespace auren
