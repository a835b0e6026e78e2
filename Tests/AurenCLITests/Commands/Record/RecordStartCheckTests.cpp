/*
 * Tests the decisions taken before a recording starts: which languages to ask about, whether
 * applications matter, and what the answers mean. The answers are written by hand as `Conditions`,
 * so the verdicts here come from table data and not from a speech engine or sound server.
 * `languagesToAsk` and `asksApplications` settle the questions; `judge` turns options and answers
 * into a refusal or into warnings that let the recording go on. A missing answer refuses nothing.
 */
#include "AurenCLI/Commands/Record/RecordStartCheck.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace auren {
namespace RecordStartCheckTests {

using Strings = std::vector<std::string>;
using Answer = RecordStartCheck::ModelAnswer;

RecordingOptions options(std::function<void(RecordingOptions&)> change = {}) {
    RecordingOptions o;
    o.locale = "en-US";
    o.source = AudioSource::microphoneAndSystem;
    // The table rows pass `{}` for no change, and calling an empty `std::function` throws
    // `std::bad_function_call`.
    if (change) change(o);
    return o;
}

TEST(RecordStartCheck, AsksAboutTheLanguagesAndApplicationsARecordingNeeds) {
    EXPECT_EQ(RecordStartCheck::languagesToAsk(options()), Strings{"en-US"});
    EXPECT_EQ(RecordStartCheck::languagesToAsk(options([](RecordingOptions& o) {
                  o.locale = "fr-CA";
                  o.languages = {"fr-CA", "en-CA"};
              })),
              (Strings{"fr-CA", "en-CA"}));
    // A locale is still set here, but with `recordOnly` nothing is transcribed, so no model is
    // asked about.
    EXPECT_EQ(RecordStartCheck::languagesToAsk(options([](RecordingOptions& o) { o.recordOnly = true; })), Strings{});

    EXPECT_FALSE(RecordStartCheck::asksApplications(options()));
    EXPECT_TRUE(RecordStartCheck::asksApplications(options([](RecordingOptions& o) { o.applicationBundleID = "zoom"; })));
    // The application only narrows system audio; a microphone recording has none, so the name
    // needs no lookup.
    EXPECT_FALSE(RecordStartCheck::asksApplications(options([](RecordingOptions& o) {
        o.applicationBundleID = "zoom";
        o.source = AudioSource::microphone;
    })));
}

TEST(RecordStartCheck, RefusesWhatCannotWorkAndWarnsOfWhatWillFallShort) {
    const std::string noSuchLocale = "Speech transcription does not support xx-YY.";
    const std::string frenchMissing =
        "French (Canada) will not be transcribed after the meeting unless its speech model is installed by then: run "
        "murmel setup --locale fr-CA.";
    // The first language is also the live one, so `supported` (known but not installed) passes for
    // `en-US` yet earns a warning for `fr-CA`, which is needed only after the meeting.
    const auto twoLanguages = [](RecordingOptions& o) { o.languages = {"en-US", "fr-CA"}; };
    struct Case {
        const char* name;
        std::function<void(RecordingOptions&)> change;
        // Model answers by language, then the names of running applications. An empty `Conditions`
        // means no answer, while `Strings{}` is an answer that nothing runs: `zoom` passes with
        // the first and is refused with the second.
        RecordStartCheck::Conditions conditions;
        // The refusal sentence, then the warnings; `{}` lets the recording start with nothing
        // said.
        RecordStartCheck::Verdict expected;
    };
    const std::vector<Case> cases{
        {"all installed", {}, {{{"en-US", Answer{"installed", {}}}}, {}}, {}},
        {"nothing known", {}, {}, {}},
        {"a live locale the engine refuses",
         [](RecordingOptions& o) { o.locale = "xx-YY"; },
         {{{"xx-YY", Answer{{}, noSuchLocale}}}, {}},
         {noSuchLocale, {}}},
        {"a live locale whose status is unsupported",
         [](RecordingOptions& o) {
             // This answer carries a status but no sentence, so the verdict words its own and
             // takes the engine's name from the backend.
             o.locale = "xx-YY";
             o.backend = SpeechBackend::dictation;
         },
         {{{"xx-YY", Answer{"unsupported", {}}}}, {}},
         {"Dictation transcription does not support xx-YY.", {}}},
        // The recorder itself says the live model is missing and retries after the stop.
        {"a live locale not installed", {}, {{{"en-US", Answer{"supported", {}}}}, {}}, {}},
        {"a recording without transcription", [](RecordingOptions& o) {
             o.locale = "xx-YY";
             o.recordOnly = true;
         },
         {{{"xx-YY", Answer{{}, noSuchLocale}}}, {}},
         {}},
        {"a later language not installed",
         twoLanguages,
         {{{"en-US", Answer{"installed", {}}}, {"fr-CA", Answer{"supported", {}}}}, {}},
         {{}, {frenchMissing}}},
        {"a later language downloading",
         twoLanguages,
         {{{"en-US", Answer{"installed", {}}}, {"fr-CA", Answer{"downloading", {}}}}, {}},
         {{},
          {"French (Canada) is transcribed after the meeting only if its speech model, still downloading, is "
           "installed by then."}}},
        {"a later language unknown",
         twoLanguages,
         {{{"en-US", Answer{"installed", {}}}, {"fr-CA", Answer{"unknown", {}}}}, {}},
         {}},
        {"a later language the engine refuses",
         [](RecordingOptions& o) { o.languages = {"en-US", "xx-YY"}; },
         {{{"en-US", Answer{"installed", {}}}, {"xx-YY", Answer{{}, noSuchLocale}}}, {}},
         {noSuchLocale, {}}},
        {"--app naming no running application",
         [](RecordingOptions& o) { o.applicationBundleID = "zoom"; },
         {{}, Strings{"firefox", "org.mozilla.firefox"}},
         {"No running application matches zoom.", {}}},
        {"--app naming a desktop ID",
         [](RecordingOptions& o) { o.applicationBundleID = "org.mozilla.firefox"; },
         {{}, Strings{"firefox", "org.mozilla.firefox"}},
         {}},
        {"--app without an answer from the sound server",
         [](RecordingOptions& o) { o.applicationBundleID = "zoom"; },
         {},
         {}},
        {"the language refused before the application",
         [](RecordingOptions& o) {
             // Both the locale and the application would be refused; only the language's sentence
             // is kept.
             o.locale = "xx-YY";
             o.applicationBundleID = "zoom";
         },
         {{{"xx-YY", Answer{{}, noSuchLocale}}}, Strings{}},
         {noSuchLocale, {}}},
        {"the application refused before a warning",
         [](RecordingOptions& o) {
             // `fr-CA` alone would give the missing-model warning, but the refusal drops it, so
             // the expected warnings are empty. `en-US` has no answer, which does not refuse it.
             o.languages = {"en-US", "fr-CA"};
             o.applicationBundleID = "zoom";
         },
         {{{"fr-CA", Answer{"supported", {}}}}, Strings{}},
         {"No running application matches zoom.", {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordStartCheck::judge(options(c.change), c.conditions), c.expected) << c.name;
    }
}

}  // namespace RecordStartCheckTests
}  // namespace auren
