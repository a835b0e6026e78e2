/*
 * Checks how LocalSpeechEngine reports, installs and requires speech models, mostly over a fake
 * platform. Tests steer it through the fixture's shared state: a hook that runs before a status is
 * given, an installation step, and the lists of locales. Every engine call that reaches the
 * platform is bounded in time, and failures surface as exceptions whose message is compared word
 * for word. The last test uses the real pocketsphinx models instead, so its result depends on the
 * computer it runs on.
 */
#include <gtest/gtest.h>

#include "SpeechTestSupport.hpp"

#include <chrono>

#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"
#include "FakeSpeechPlatform.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace LocalSpeechEngineAssetsTests {

using testsupport::thrownMessage;
using namespace std::chrono_literals;
using testsupport::FakePlatformState;

// Platform calls that stall are given up after 50 ms.
struct EngineFixture : testsupport::FakeEngine {
    EngineFixture() : FakeEngine(50ms) {}
};

TEST(LocalSpeechEngine, AStalledAssetCallTimesOut) {
    EngineFixture fixture;
    // The stall sits in the status lookup, yet installedModule and installAssets time out too,
    // since both ask for the status on their way. assetStatusOrUnknown turns the same failure into
    // "unknown" instead of throwing.
    fixture.state->beforeStatus = testsupport::stallUntilStopped;
    const std::string timedOut = "Speech model request timed out. Try again.";
    EXPECT_EQ(thrownMessage([&] { fixture.engine.assetStatus("en-US", SpeechBackend::speech); }), timedOut);
    EXPECT_EQ(fixture.engine.assetStatusOrUnknown("en-US", SpeechBackend::speech), "unknown");
    EXPECT_EQ(thrownMessage([&] { fixture.engine.installedModule("en-US", SpeechBackend::speech, false); }), timedOut);
    EXPECT_EQ(thrownMessage([&] { fixture.engine.installAssets("en-US", SpeechBackend::speech); }), timedOut);
}

TEST(LocalSpeechEngine, AssetStatusNamesTheInventoryStatus) {
    EngineFixture fixture;
    EXPECT_EQ(fixture.engine.assetStatus("en-US", SpeechBackend::speech), "installed");
    // The underscore form "fr_FR" is accepted like "fr-FR".
    EXPECT_EQ(fixture.engine.assetStatus("fr_FR", SpeechBackend::dictation), "supported");
    // An unsupported locale is an error here, not a status of its own; assetStatusOrUnknown hides
    // it, and an empty locale, behind "unknown".
    EXPECT_EQ(thrownMessage([&] { fixture.engine.assetStatus("de-DE", SpeechBackend::speech); }),
              "Speech transcription does not support de-DE.");
    EXPECT_EQ(fixture.engine.assetStatusOrUnknown("de-DE", SpeechBackend::speech), "unknown");
    EXPECT_EQ(fixture.engine.assetStatusOrUnknown("", SpeechBackend::speech), "unknown");
}

TEST(LocalSpeechEngine, InstallingChecksTheStatusAfterwards) {
    EngineFixture fixture;
    fixture.engine.installAssets("en-US", SpeechBackend::speech);  // no request: nothing to install

    // The step installs "fr-FR" although "fr-CA" is requested: the engine serves Canadian French
    // with that model, so the status of "fr-CA" becomes installed. The list is changed under the
    // state's mutex because the state is shared with the platform.
    fixture.state->installation = [state = fixture.state](std::stop_token) {
        std::lock_guard lock(state->mutex);
        state->installed.push_back("fr-FR");
    };
    fixture.engine.installAssets("fr-CA", SpeechBackend::speech);
    EXPECT_EQ(fixture.engine.assetStatus("fr-CA", SpeechBackend::speech), "installed");

    // Spanish has to be supported for dictation first, or the call would stop at the support check
    // and never reach the installation.
    fixture.state->dictationLocales = {"en-US", "fr-FR", "es-ES"};
    // This step finishes without error but installs nothing. The engine notices because it asks
    // for the status again afterwards, and its message keeps the caller's spelling "es_ES".
    fixture.state->installation = [](std::stop_token) {};
    EXPECT_EQ(thrownMessage([&] { fixture.engine.installAssets("es_ES", SpeechBackend::dictation); }),
              "Speech assets for es_ES are not installed yet.");
}

TEST(LocalSpeechEngine, RecognitionNeedsInstalledAssets) {
    EngineFixture fixture;
    EXPECT_EQ(fixture.engine.installedModule("en-US", SpeechBackend::speech, true).locale, "en-US");
    // The message names the locale the caller asked for, not the French model that would serve it,
    // so the suggested command matches the request.
    EXPECT_EQ(thrownMessage([&] { fixture.engine.installedModule("fr-CA", SpeechBackend::speech, false); }),
              "Speech assets for fr-CA are missing. Run murmel setup --locale fr-CA first.");
}

TEST(LocalSpeechEngine, ACancelledCallerIsCancelledWhateverTheOperationDid) {
    std::stop_source caller;
    caller.request_stop();
    // The operation returns at once and well within its second, but a caller that has already
    // stopped still gets the cancellation and not the value.
    EXPECT_THROW(LocalSpeechEngine::boundedAssetCall(1s, [](std::stop_token) { return 1; }, caller.get_token()),
                 CancellationError);

    std::stop_source during;
    // The captured copy of the stop source shares its state with the original, so stopping it
    // inside the operation also stops the caller's token. The lambda is mutable because
    // request_stop is not a const member. The long limit of 10 s keeps a timeout from being the
    // cause.
    EXPECT_THROW(LocalSpeechEngine::boundedAssetCall(
                     10s,
                     [during](std::stop_token) mutable {
                         during.request_stop();  // cancelled after the value is made
                         return 1;
                     },
                     during.get_token()),
                 CancellationError);
    // An empty token can never be stopped, so the value comes through.
    EXPECT_EQ(LocalSpeechEngine::boundedAssetCall(1s, [](std::stop_token) { return 7; }, {}), 7);
}

// The engine over this computer's pocketsphinx models: en-US from the Debian package, no French.
TEST(LocalSpeechEngine, TheInstalledModelsAreTheAssets) {
    const LocalSpeechEngine engine(
        SpeechPlatform::pocketsphinx(std::make_shared<const SpeechModelCatalog>(SpeechModelCatalog::systemModelsFolder)),
        std::make_shared<RecognizerLocaleCache>(), {}, testsupport::testEnv());
    EXPECT_EQ(engine.assetStatus("en-US", SpeechBackend::speech), "installed");
    EXPECT_EQ(engine.assetStatus("fr-FR", SpeechBackend::speech), "supported");
    EXPECT_EQ(thrownMessage([&] { engine.installedModule("fr-FR", SpeechBackend::speech, false); }),
              "Speech assets for fr-FR are missing. Run murmel setup --locale fr-FR first.");
    // This platform has nothing to download from, so installing fails with the folder where the
    // model belongs. The folder name is in lower case, "fr-fr".
    EXPECT_EQ(thrownMessage([&] { engine.installAssets("fr-FR", SpeechBackend::speech); }),
              "Speech assets for fr-FR cannot be downloaded; install its pocketsphinx model in "
              "/usr/share/pocketsphinx/model/fr-fr.");
    // The backend counts as available with one of its two locales installed. Adding a French model
    // to this computer would change the expectations here and above.
    const SpeechCapabilities capabilities = engine.capabilities(SpeechBackend::speech);
    EXPECT_TRUE(capabilities.isAvailable);
    EXPECT_EQ(capabilities.supportedLocales, (std::vector<std::string>{"en-US", "fr-FR"}));
    EXPECT_EQ(capabilities.installedLocales, std::vector<std::string>{"en-US"});
}

}  // namespace LocalSpeechEngineAssetsTests
}  // namespace auren
