
/*
 * Checks which recognizer serves a locale when Pocketsphinx and Whisper are composed into one
 * platform, and which Whisper model file wins when several are installed. The tests lay out model
 * folders on disk in a temporary folder, then ask an engine for statuses, locale lists and
 * analyzers, so the state they share is the folder's contents. Installing a model between two
 * questions is how they show that answers follow the disk. Real recognition is not run here: the
 * checks stop at the analyzer's type, locale or engine name.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"
#include "AurenSpeech/Pocketsphinx/PocketsphinxAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "SpeechTestSupport.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/TestEnv.hpp"
#include "AurenWhisper/WhisperModelChoice.hpp"
#include "AurenWhisper/WhisperModels.hpp"
#include "Whisper/WhisperSpeechTestSupport.hpp"

namespace auren {
namespace LiveSpeechPlatformTests {

using namespace auren::testsupport;

// Pocketsphinx over the system's models composed with Whisper over a models
// folder of the test's own.
struct LivePlatform {
    // Declared first because the Whisper platform below is built from its path; members are also
    // destroyed in reverse order, so the folder outlives the platforms and the engine.
    TemporaryFolder folder;
    SpeechPlatform whisper = SpeechPlatform::whisper(whisperModelsAt(folder.path()), tinyWhisperSettings());
    // Reads the machine's own models, not the temporary folder, so the en-US expectations hold
    // only where the system's Pocketsphinx model is present.
    SpeechPlatform pocketsphinx = SpeechPlatform::pocketsphinx(
        std::make_shared<const SpeechModelCatalog>(SpeechModelCatalog::systemModelsFolder));
    // Must stay after both platforms, which its initialiser uses. The locale cache is new for each
    // instance, so no cached locales pass from one LivePlatform to the next.
    LocalSpeechEngine engine{SpeechPlatform::composed(pocketsphinx, whisper), std::make_shared<RecognizerLocaleCache>(), {},
                             testsupport::testEnv()};

    LivePlatform() { quietWhisper(); }
};

// Which recognizer an installed locale's analyzer runs on, or the error of
// the installed-module check.
std::string servedBy(const LocalSpeechEngine& engine, const std::string& locale, SpeechBackend backend) {
    // Stays empty if the analyzer is of neither type, which then fails the caller's comparison
    // instead of passing unnoticed.
    std::string served;
    const std::string error = thrownMessage([&] {
        // Throws for a locale that is not installed, which skips the lines below and leaves the
        // message as the result. The locale reported is the module's, not the one asked for:
        // without a Whisper model, en-GB comes back as "pocketsphinx en-US".
        const Module module = engine.installedModule(locale, backend, false);
        const auto analyzer = engine.platform().makeAnalyzer(module);
        if (dynamic_cast<PocketsphinxAnalyzer*>(analyzer.get())) served = "pocketsphinx " + module.locale;
        if (dynamic_cast<WhisperAnalyzer*>(analyzer.get())) served = "whisper " + module.locale;
    });
    // thrownMessage reports "no error" when nothing was thrown, so that text is a marker here and
    // not a result.
    return error == "no error" ? served : error;
}

TEST(LiveSpeechPlatform, ALocaleGoesToWhisperOnlyWhereItsModelIsInstalledAndEnglishStaysOnPocketsphinx) {
    struct RouteCase {
        bool whisperModel;
        const char* locale;
        const char* status;
        std::string served;
    };
    // The en-GB rows show the switch: Pocketsphinx serves it with its en-US model until a Whisper
    // model exists, then Whisper serves it as en-GB. The en-US row stays the same on both sides,
    // and ig-NG is refused on both.
    const RouteCase cases[] = {
        {false, "en-US", "installed", "pocketsphinx en-US"},
        {false, "en-GB", "installed", "pocketsphinx en-US"},
        {false, "fr-FR", "supported", "Speech assets for fr-FR are missing. Run murmel setup --locale fr-FR first."},
        {false, "de-DE", "supported", "Speech assets for de-DE are missing. Run murmel setup --locale de-DE first."},
        {false, "ig-NG", "unknown", "Speech transcription does not support ig-NG."},
        {true, "en-US", "installed", "pocketsphinx en-US"},
        {true, "fr-FR", "installed", "whisper fr-FR"},
        {true, "fr-CA", "installed", "whisper fr-CA"},
        {true, "en-GB", "installed", "whisper en-GB"},
        {true, "ig-NG", "unknown", "Speech transcription does not support ig-NG."},
    };
    for (const bool withModel : {false, true}) {
        LivePlatform live;
        // Installed before the engine is asked anything, so each pass sees one fixed state; the
        // rows for the other state are skipped below.
        if (withModel) installTinyLiveModel(live.folder.path());
        for (const auto& c : cases) {
            if (c.whisperModel != withModel) continue;
            for (const SpeechBackend backend : {SpeechBackend::speech, SpeechBackend::dictation}) {
                SCOPED_TRACE(std::string(c.locale) + (withModel ? " with" : " without") + " the Whisper model, " +
                             (backend == SpeechBackend::speech ? "speech" : "dictation"));
                EXPECT_EQ(live.engine.assetStatusOrUnknown(c.locale, backend), c.status);
                const std::string served = servedBy(live.engine, c.locale, backend);
                // Among the expected texts only the ig-NG refusal contains "support", and it is
                // the only one that names the backend. For dictation that row therefore expects
                // the other sentence, while the missing-assets messages are the same for both
                // backends.
                EXPECT_EQ(served, backend == SpeechBackend::speech || c.served.find("support") == std::string::npos
                                      ? c.served
                                      : "Dictation transcription does not support ig-NG.");
            }
        }
    }
}

TEST(LiveSpeechPlatform, TheLocaleListsAreTheUnionOfBothRecognizersSorted) {
    LivePlatform live;
    installTinyLiveModel(live.folder.path());
    const RecognizerLocales locales = live.engine.recognizerLocales();
    for (const auto* list : {&locales.speech, &locales.dictation}) {
        EXPECT_TRUE(std::is_sorted(list->begin(), list->end()));
        // The speech lists of the two recognizers serve as the expectation for dictation too, so
        // this also requires both backends to offer the same locales.
        std::vector<std::string> expected = live.pocketsphinx.supportedLocales(SpeechBackend::speech, {});
        const auto whisper = live.whisper.supportedLocales(SpeechBackend::speech, {});
        expected.insert(expected.end(), whisper.begin(), whisper.end());
        std::sort(expected.begin(), expected.end());
        // std::unique drops only neighbouring duplicates, so a locale offered by both recognizers
        // is merged only because the list was sorted first.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(*list, expected);
    }
    const SpeechCapabilities capabilities = live.engine.capabilities(SpeechBackend::speech);
    for (const char* locale : {"en-US", "fr-FR", "en-GB", "fr-CA"}) {
        // A binary search needs sorted input; an unsorted installed list could fail here even with
        // the locale in it.
        EXPECT_TRUE(std::binary_search(capabilities.installedLocales.begin(), capabilities.installedLocales.end(),
                                       std::string(locale)))
            << locale;
    }
}

TEST(LiveSpeechPlatform, ThisComputersPlatformIsPocketsphinxComposedWithTheWhisperModelsFolder) {
    TemporaryFolder folder;
    // Set before SpeechPlatform::live() is called below, so that the live platform looks in the
    // empty test folder and not in the user's models.
    const EnvironmentScope modelsFolder("AUREN_WHISPER_MODELS_DIR", folder.path().string());
    const LocalSpeechEngine engine(SpeechPlatform::live(), std::make_shared<RecognizerLocaleCache>(), {}, testsupport::testEnv());
    EXPECT_EQ(engine.assetStatus("en-US", SpeechBackend::speech), "installed");
    EXPECT_EQ(engine.assetStatus("fr-FR", SpeechBackend::speech), "supported");
    // The exact list matters: with no Whisper model, en-GB is not listed as installed, although
    // the routing table above has en-US standing in for it.
    EXPECT_EQ(engine.capabilities(SpeechBackend::speech).installedLocales, std::vector<std::string>{"en-US"});
    const auto supported = engine.capabilities(SpeechBackend::dictation).supportedLocales;
    for (const char* locale : {"en-US", "fr-FR", "de-DE", "ja-JP"})
        EXPECT_TRUE(std::binary_search(supported.begin(), supported.end(), std::string(locale))) << locale;

    // The engine has already answered "supported" for fr-FR; the same engine must now answer
    // "installed", so the state may not be remembered from the first question.
    installTinyLiveModel(folder.path());
    EXPECT_EQ(engine.assetStatus("fr-FR", SpeechBackend::speech), "installed");
    EXPECT_EQ(engine.installedModule("de-CH", SpeechBackend::dictation, false).locale, "de-CH");
}

TEST(LiveSpeechPlatform, AnInstalledDeepModelServesUntilTheSmallerLiveModelIsInstalled) {
    TemporaryFolder folder;
    const auto models = whisperModelsAt(folder.path());
    EXPECT_EQ(models->modelFile(), std::nullopt);

    // The deep model as its installer leaves it: the marker and a file of the pinned length.
    const std::string deep(DeepTranscriptionModel::name);
    const fs::path deepFolder = DeepTranscriptionModel::directory(folder.path(), deep);
    const fs::path deepFile = WhisperModels::modelFolder(deepFolder, deep) / WhisperModels::pinnedModel().relativePath;
    fs::create_directories(deepFile.parent_path());
    writeFile(deepFolder / "installed.json",
              nlohmann::json(WhisperModels::Marker{1, deep, "ggerganov/whisper.cpp", {}}).dump());
    // resize_file needs an existing file, so an empty one is created first and then stretched to
    // the pinned length. The content is no usable model, but modelFile() accepts it by marker and
    // length without loading it.
    std::ofstream(deepFile).close();
    fs::resize_file(deepFile, static_cast<std::uintmax_t>(*WhisperModels::pinnedModel().pinnedSize()));
    EXPECT_EQ(models->modelFile(), deepFile);

    // The deep model stays in place, so this checks precedence and not just presence, through the
    // same models object as before.
    installTinyLiveModel(folder.path());
    EXPECT_EQ(models->modelFile(), folder.path() / "ggml-base" / "ggml-base.bin");
}

// A Whisper model as `setup --whisper` leaves it under `root`: its marker and
// its file (the tiny random model, or a file of `bytes` bytes).
fs::path installSetUpModel(const fs::path& root, const WhisperModelChoice& choice, std::optional<std::uintmax_t> bytes) {
    const fs::path folder = DeepTranscriptionModel::directory(root, choice.model);
    const fs::path file = WhisperModels::modelFolder(folder, choice.model) / choice.pin.relativePath;
    fs::create_directories(file.parent_path());
    writeFile(folder / "installed.json",
              nlohmann::json(WhisperModels::Marker{1, choice.model, "ggerganov/whisper.cpp", {}}).dump());
    // With `bytes` the file only has the right length and cannot be loaded; without, it is a tiny
    // model that an analyzer can be built on.
    if (bytes) {
        std::ofstream(file).close();
        fs::resize_file(file, *bytes);
    } else {
        TinyWhisperModel::write(file);
    }
    return file;
}

TEST(LiveSpeechPlatform, TheModelSetUpInstalledServesWhenTheLiveModelIsAbsentAndTheAnalyzerNamesIt) {
    quietWhisper();
    const WhisperModelChoice builtIn = WhisperModelChoice::builtIn();
    // The path need not exist, since the choice is only derived from the setting. The folder name
    // becomes "own-model", while the served name, "Whisper tiny", follows the file name.
    const WhisperModelChoice own = WhisperModelChoice::of(Environment{{"AUREN_WHISPER_MODEL_FILE", "/models/ggml-tiny.bin"}});
    ASSERT_EQ(own.model, "own-model");
    const auto builtInBytes = static_cast<std::uintmax_t>(*builtIn.pin.pinnedSize());
    struct ModelCase {
        const char* name;
        // A reference, so `builtIn` and `own` must outlive the table.
        const WhisperModelChoice& chosen;  // what set-up installs in this environment
        bool ownInstalled;
        bool builtInInstalled;
        bool liveInstalled;
        std::string served;  // "" for none
    };
    const ModelCase cases[] = {
        {"nothing installed", own, false, false, false, ""},
        {"the built-in model", builtIn, false, true, false, "Whisper large-v3 turbo"},
        {"the user's own file", own, true, false, false, "Whisper tiny"},
        {"the user's own file beside the built-in model", own, true, true, false, "Whisper tiny"},
        {"the own file chosen, only the built-in model there", own, false, true, false, "Whisper large-v3 turbo"},
        {"the live model before either", own, true, true, true, "Whisper base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        // Assigned in rising order of precedence, so the last install made decides: with all three
        // present it ends as the live model's path. With only the built-in model there it keeps
        // that path, even when the own file is the one chosen.
        std::optional<fs::path> expected;
        if (c.builtInInstalled) expected = installSetUpModel(folder.path(), builtIn, builtInBytes);
        if (c.ownInstalled) expected = installSetUpModel(folder.path(), own, std::nullopt);
        if (c.liveInstalled) {
            installTinyLiveModel(folder.path());
            expected = folder.path() / "ggml-base" / "ggml-base.bin";
        }
        WhisperSpeechModelsDependencies dependencies{.env = SystemEnv::host()};
        dependencies.pin = WhisperSpeechModels::pinnedLiveModel();
        dependencies.installed = c.chosen;
        const auto models = std::make_shared<const WhisperSpeechModels>(folder.path(), dependencies);
        const auto model = models->model();
        EXPECT_EQ(models->modelFile(), expected);
        EXPECT_EQ(model ? model->name : "", c.served);
        // en-GB runs on it (a file of the built-in model's length alone does not load).
        if (!c.served.empty() && c.served != "Whisper large-v3 turbo") {
            // Whisper alone, without Pocketsphinx, so whatever serves en-GB has to be the model
            // under test.
            LocalSpeechEngine engine(SpeechPlatform::whisper(models, tinyWhisperSettings()),
                                     std::make_shared<RecognizerLocaleCache>(), {}, testsupport::testEnv());
            const Module module = engine.installedModule("en-GB", SpeechBackend::speech, false);
            EXPECT_EQ(engine.platform().makeAnalyzer(module)->engine(), c.served);
        }
    }
}

}  // namespace LiveSpeechPlatformTests
}  // namespace auren

