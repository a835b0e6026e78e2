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
#include "AurenSynthesis/NaturalSpeech/SpeechChunkCheck.hpp"
#include "AurenSynthesis/NaturalVoices/AudioSamples.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WhisperLiveSpeech.hpp"

// The tool's hear-back check through the live speech engine on Whisper's
// real weights (openai/whisper-tiny and -base converted by the test tools),
// installed as the live Whisper model: flite's English sentence passes the
// check on both, espeak-ng's French one on base (tiny hears it as French but
// with too many words wrong), and another text never does.

namespace auren {
namespace HearBackCheckRealModelTests {

using testsupport::TemporaryFolder;
namespace TestModelConversions = testsupport::TestModelConversions;

// The system voice `voice` saying `text` a little slower than its own rate
// (espeak-ng's French is heard far better so), mono at the renderer's 24 kHz.
std::vector<float> spokenBy(const std::string& voice, const std::string& text, const std::filesystem::path& folder) {
    const std::optional<float> rate = 0.4F;
    const NativeSpeechRenderer renderer({}, NativeSpeechRenderer::Services::system(testsupport::testEnv()));
    renderer.render(SpeechRenderRequest{text, voice, rate, folder / "spoken.wav"});
    std::vector<float> samples = AudioSamples::mono(folder / "spoken.wav", 24000);
    std::filesystem::remove(folder / "spoken.wav");
    return samples;
}

// espeak-ng's voice of France's French.
std::string espeakFrench() {
    for (const VoiceDescriptor& voice : NativeSpeechRenderer({}, NativeSpeechRenderer::Services::system(testsupport::testEnv())).voices()) {
        if (voice.id == "espeak-ng:roa/fr") return voice.id;
    }
    return "";
}

// `frenchPasses`: whether the model hears espeak-ng's French well enough for
// the check; Whisper tiny gets about every second French word of it wrong.
void checkBothLanguages(const testsupport::TestModelConversion& conversion, const std::string& size,
                        bool frenchPasses) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(conversion));
    const std::string french = espeakFrench();
    ASSERT_FALSE(french.empty());
    const TemporaryFolder work;
    const TemporaryFolder scratch;
    LocalSpeechChunkChecker checker(
        scratch.path(), {testsupport::whisperLiveSpeech(converted.path, work / "whisper"), {"en-US"}, &testsupport::testEnv()});
    const struct {
        std::string language;
        std::string voice;
        std::string text;
        std::string other;
        bool passes;
    } cases[] = {
        {"en", "flite:slt", "The quick brown fox jumps over the lazy dog.", "It rained all day in the mountains.",
         true},
        {"fr", french, "Bonjour, je voudrais un café et un croissant, s'il vous plaît.",
         "Il pleut depuis trois jours sur la ville.", frenchPasses},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> heard =
            checker.transcript(spokenBy(c.voice, c.text, work.path()), 24000, c.language, {});
        ASSERT_TRUE(heard) << c.language;
        const SpeechChunkCheck::Verdict verdict = SpeechChunkCheck::evaluate(c.text, *heard, c.language, {});
        std::cout << size << " " << c.language << " (" << c.voice << ") heard \"" << *heard << "\", WER "
                  << verdict.wordErrorRate << "\n";
        EXPECT_EQ(verdict.passed, c.passes) << size << " " << c.language << " heard \"" << *heard << "\"";
        // Heard in the language asked for, not as English.
        EXPECT_TRUE(heard->starts_with(c.language == "fr" ? "Bonjour" : "The quick")) << *heard;
        EXPECT_FALSE(SpeechChunkCheck::evaluate(c.other, *heard, c.language, {}).passed) << c.language;
    }
    EXPECT_EQ(testsupport::namesIn(scratch.path()), std::vector<std::string>{});
}

TEST(HearBackCheckRealModel, WhisperTinyPassesEnglishAndHearsFrench) {
    checkBothLanguages(TestModelConversions::whisperTiny("q8_0"), "tiny", false);
}

TEST(HearBackCheckRealModel, WhisperBaseHearsEnglishAndFrenchSentences) {
    checkBothLanguages(TestModelConversions::whisperBase("q8_0"), "base", true);
}

}  // namespace HearBackCheckRealModelTests
}  // namespace auren

#endif
