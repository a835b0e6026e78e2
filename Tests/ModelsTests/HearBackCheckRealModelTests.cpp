#if AUREN_MODELS_SUMMARY

#include <gtest/gtest.h>
#include <whisper.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Voices/LocalSpeechChunkChecker.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Locales/RecognizerLocaleCache.hpp"
#include "AurenSpeech/Whisper/WhisperSpeechModels.hpp"
#include "AurenSynthesis/NaturalSpeech/SpeechChunkCheck.hpp"
#include "AurenSynthesis/NaturalVoices/AudioSamples.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// The tool's hear-back check through the live speech engine on Whisper's
// real weights (openai/whisper-tiny and -base converted by the test tools),
// installed as the live Whisper model: a system voice's English and French
// sentences pass the check, another text does not.

namespace auren {
namespace HearBackCheckRealModelTests {

using testsupport::TemporaryFolder;
namespace TestModelConversions = testsupport::TestModelConversions;

// The system voice `voice` saying `text`, mono at the renderer's 24 kHz.
std::vector<float> spokenBy(const std::string& voice, const std::string& text, const std::filesystem::path& folder) {
    const NativeSpeechRenderer renderer({}, NativeSpeechRenderer::Services::system());
    renderer.render(SpeechRenderRequest{text, voice, std::nullopt, folder / "spoken.wav"});
    std::vector<float> samples = AudioSamples::mono(folder / "spoken.wav", 24000);
    std::filesystem::remove(folder / "spoken.wav");
    return samples;
}

// espeak-ng's French voice.
std::string espeakFrench() {
    for (const VoiceDescriptor& voice : NativeSpeechRenderer({}, NativeSpeechRenderer::Services::system()).voices()) {
        if (voice.id.starts_with("espeak-ng:") && VoiceSelection::languageCode(voice.language) == "fr") return voice.id;
    }
    return "";
}

// The live speech engine on `model` installed as its live Whisper model.
SpeechService whisperSpeech(const std::filesystem::path& model, const std::filesystem::path& root) {
    const auto folder = root / std::string(WhisperSpeechModels::liveModel);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(model, folder / "ggml-base.bin");
    WhisperSpeechModelsDependencies dependencies{.env = testsupport::testEnv()};
    dependencies.pin = WhisperSpeechModels::pinnedLiveModel();
    return SpeechService::over(std::make_shared<const LocalSpeechEngine>(
        SpeechPlatform::whisper(std::make_shared<const WhisperSpeechModels>(root, dependencies)),
        std::make_shared<RecognizerLocaleCache>()));
}

void checkBothLanguages(const testsupport::TestModelConversion& conversion, const std::string& size) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(conversion));
    const std::string french = espeakFrench();
    ASSERT_FALSE(french.empty());
    const TemporaryFolder work;
    const TemporaryFolder scratch;
    LocalSpeechChunkChecker checker(scratch.path(),
                                    {whisperSpeech(converted.path, work / "whisper"), {"en-US"}, &testsupport::testEnv()});
    const struct {
        std::string language;
        std::string voice;
        std::string text;
        std::string other;
    } cases[] = {
        {"en", "flite:slt", "The quick brown fox jumps over the lazy dog.", "It rained all day in the mountains."},
        {"fr", french, "Le petit chat dort sur la table de la cuisine.", "Il pleut depuis trois jours sur la ville."},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> heard =
            checker.transcript(spokenBy(c.voice, c.text, work.path()), 24000, c.language, {});
        ASSERT_TRUE(heard) << c.language;
        const SpeechChunkCheck::Verdict verdict = SpeechChunkCheck::evaluate(c.text, *heard, c.language, {});
        std::cout << size << " " << c.language << " heard \"" << *heard << "\", WER " << verdict.wordErrorRate << "\n";
        EXPECT_TRUE(verdict.passed) << size << " " << c.language << " heard \"" << *heard << "\"";
        EXPECT_FALSE(SpeechChunkCheck::evaluate(c.other, *heard, c.language, {}).passed) << c.language;
    }
    EXPECT_EQ(testsupport::namesIn(scratch.path()), std::vector<std::string>{});
}

TEST(HearBackCheckRealModel, WhisperTinyHearsEnglishAndFrenchSentences) {
    checkBothLanguages(TestModelConversions::whisperTiny("q8_0"), "tiny");
}

TEST(HearBackCheckRealModel, WhisperBaseHearsEnglishAndFrenchSentences) {
    checkBothLanguages(TestModelConversions::whisperBase("q8_0"), "base");
}

}  // namespace HearBackCheckRealModelTests
}  // namespace auren

#endif
