/*
 * Checks how the engine turns the platform's locale lists into capabilities, cached recognizer
 * locales, a default locale and modules. Each test builds its own EngineFixture, rewrites the fake
 * platform's state and then calls the engine directly. State and cache are held by shared
 * pointers, so a change made between two calls is seen by the next one and the order of steps
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "FakeSpeechPlatform.hpp"

namespace auren {
namespace LocalSpeechEngineLocalesTests {

using namespace std::chrono_literals;
using testsupport::FakePlatformState;

// Platform calls that stall are given up after 50 ms.
struct EngineFixture : testsupport::FakeEngine {
    // The one value fills all three fields of SpeechEngineLimits, so a stalled list costs a test
    // about 50 ms instead of the 5 s default of FakeEngine.
    EngineFixture() : FakeEngine(50ms) {}
};

TEST(LocalSpeechEngine, CapabilitiesSortTheListsAndJudgeAvailability) {
    EngineFixture fixture;
    // Given out of order on purpose: the expected lists below are sorted, which a list already in
    // order could not show.
    fixture.state->speechLocales = {"fr-FR", "en-US"};
    fixture.state->installed = {"fr-FR", "en-US"};
    // Availability is judged apart from the lists: the backend reports false but still names its
    // locales.
    fixture.state->speechAvailable = false;
    EXPECT_EQ(fixture.engine.capabilities(SpeechBackend::speech),
              (SpeechCapabilities{SpeechBackend::speech, false, {"en-US", "fr-FR"}, {"en-US", "fr-FR"}}));

    // With nothing supported and nothing installed the answer is an unavailable backend with two
    // empty lists, not an error.
    fixture.state->dictationLocales = {};
    fixture.state->installed = {};
    EXPECT_EQ(fixture.engine.capabilities(SpeechBackend::dictation),
              (SpeechCapabilities{SpeechBackend::dictation, false, {}, {}}));
}

TEST(LocalSpeechEngine, ASlowLocaleListCountsAsEmptyAndKeepsTheCachedList) {
    EngineFixture fixture;
    // This first call also fills the cache that the stalled call below falls back on.
    EXPECT_EQ(fixture.engine.recognizerLocales(), RecognizerLocales({"en-US", "fr-FR"}, {"en-US", "fr-FR"}));

    // The hook runs before the supported and the installed list alike, and returns only once the
    // engine stops the token it passed.
    fixture.state->beforeList = testsupport::stallUntilStopped;
    // The two queries treat a stall differently: capabilities reports no locales, while
    // recognizerLocales answers from the cache.
    EXPECT_TRUE(fixture.engine.capabilities(SpeechBackend::speech).supportedLocales.empty());
    EXPECT_EQ(fixture.engine.recognizerLocales(), RecognizerLocales({"en-US", "fr-FR"}, {"en-US", "fr-FR"}));
    // A list that timed out must not overwrite what an earlier call learned.
    EXPECT_EQ(fixture.cache->value(), RecognizerLocales({"en-US", "fr-FR"}, {"en-US", "fr-FR"}));

    fixture.state->beforeList = nullptr;
    // Only dictation changes, so the next answer shows that a platform that responds again
    // replaces the cached list: speech stays as it was and dictation becomes fr-CA.
    fixture.state->dictationLocales = {"fr-CA"};
    EXPECT_EQ(fixture.engine.recognizerLocales(), RecognizerLocales({"en-US", "fr-FR"}, {"fr-CA"}));
}

TEST(LocalSpeechEngine, ACancelledCallerGetsNoLocalesAndLeavesTheCache) {
    EngineFixture fixture;
    std::stop_source cancelled;
    // The stop is requested before the first call, so the engine sees a caller that has already
    // gone.
    cancelled.request_stop();
    std::atomic<int> asked{0};
    // Counts entries into either list function; the final zero shows that the platform was not
    // asked at all, rather than asked and ignored.
    fixture.state->beforeList = [&](std::stop_token) { ++asked; };
    EXPECT_EQ(fixture.engine.recognizerLocales(cancelled.get_token()), RecognizerLocales::unknown());
    EXPECT_EQ(fixture.cache->value(), RecognizerLocales::unknown());
    EXPECT_EQ(fixture.engine.capabilities(SpeechBackend::dictation, cancelled.get_token()).supportedLocales.size(), 0u);
    EXPECT_EQ(asked, 0);
}

TEST(LocalSpeechEngine, DefaultLocaleIsTheSupportedOneClosestToTheUsersLanguage) {
    EngineFixture fixture;
    // No fr-CH is supported, so the language decides and fr-FR is chosen.
    EXPECT_EQ(fixture.engine.defaultLocale(SpeechBackend::speech, {}, {{"LANG", "fr_CH.UTF-8"}}), "fr-FR");
    // The fake supports only en-US and fr-FR, yet en-CA is expected for a German user: a caller
    // must not take the default locale as proof of support.
    EXPECT_EQ(fixture.engine.defaultLocale(SpeechBackend::speech, {}, {{"LANG", "de_DE.UTF-8"}}), "en-CA");
}

TEST(LocalSpeechEngine, MakeModuleRefusesEmptyAndUnsupportedLocales) {
    EngineFixture fixture;
    // Leaves French out of dictation; with the default list, fr_CA could be matched to fr-FR by
    // language. Speech keeps both of its locales.
    fixture.state->dictationLocales = {"en-US"};
    // The messages repeat the locale exactly as passed. Two blanks are not an empty locale, so
    // they get the unsupported message, with their blanks between "support" and the full stop.
    const std::tuple<std::string, SpeechBackend, std::string> cases[] = {
        {"", SpeechBackend::speech, "Locale must not be empty."},
        {"", SpeechBackend::dictation, "Locale must not be empty."},
        {"fr_CA", SpeechBackend::dictation, "Dictation transcription does not support fr_CA."},
        {"de-DE", SpeechBackend::speech, "Speech transcription does not support de-DE."},
        {"  ", SpeechBackend::speech, "Speech transcription does not support   ."},
    };
    for (const auto& [locale, backend, message] : cases) {
        try {
            fixture.engine.makeModule(locale, backend, false);
            // Records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "made a module for '" << locale << "'";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.what(), message);
            EXPECT_EQ(error.kind(), locale.empty() ? AurenError::Kind::invalidInput : AurenError::Kind::unavailable);
        }
    }
    // en-US is in the speech list, so this refusal can come only from the availability flag.
    fixture.state->speechAvailable = false;
    EXPECT_THROW(fixture.engine.makeModule("en-US", SpeechBackend::speech, false), AurenError);
}

TEST(LocalSpeechEngine, ModulesCarryTheOptionsOfTheirPreset) {
    EngineFixture fixture;
    // For speech, true selects options that report nothing beyond the final results; false,
    // further down, selects the progressive preset. The module carries the platform's spelling,
    // en-US, not the en_US passed in.
    const Module accurate = fixture.engine.makeModule("en_US", SpeechBackend::speech, true);
    EXPECT_EQ(accurate.locale, "en-US");
    EXPECT_TRUE(accurate.options.reporting.empty());
    EXPECT_EQ(accurate.options.attributes,
              (std::set<AttributeOption>{AttributeOption::audioTimeRange, AttributeOption::transcriptionConfidence}));

    TranscriberOptions progressive = TranscriberPreset::timeIndexedProgressiveTranscription();
    // The engine adds confidence on top of the preset, so the expected options need it too.
    progressive.attributes.insert(AttributeOption::transcriptionConfidence);
    EXPECT_EQ(fixture.engine.makeModule("en-US", SpeechBackend::speech, false).options, progressive);

    TranscriberOptions dictation = TranscriberPreset::timeIndexedLongDictation();
    dictation.reporting.insert(ReportingOption::volatileResults);
    dictation.attributes.insert(AttributeOption::transcriptionConfidence);
    // Dictation ignores the flag: both values must give the same module.
    for (bool flag : {false, true})
        EXPECT_EQ(fixture.engine.makeModule("fr-FR", SpeechBackend::dictation, flag),
                  (Module{SpeechBackend::dictation, "fr-FR", dictation}));
}

}  // namespace LocalSpeechEngineLocalesTests
}  // namespace auren
