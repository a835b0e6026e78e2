/*
 * Renders one English sentence to a WAV file, reads the samples back with libsndfile and has a
 * converted Whisper model transcribe them. The sentence and the transcript are both cut into
 * lowercase words, and at most one word edit may lie between them. The sample rate is asserted
 * before the file is read, because the samples go to the engine without their rate.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <whisper.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WordEdits.hpp"
#include "Support/TestEnv.hpp"

// What the system voices' renderer writes, heard by openai/whisper-tiny's
// real weights through the product's engine.

namespace auren {
namespace SystemVoiceRealModelTests {

namespace fs = std::filesystem;

std::vector<std::string> spokenWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, so nothing is left to store after the loop. Digits and
    // punctuation split words as well: "it's" gives "it" and "s".
    for (const char c : text + " ") {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

TEST(SystemVoiceRealModel, WhisperTinyHearsFlitesSentenceWithAtMostOneWordWrong) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(testsupport::TestModelConversions::whisperTiny("q8_0")));

    const testsupport::TemporaryFolder folder;
    const fs::path output = folder.path() / "said.wav";
    const std::string said = "Hello world, this is a test.";
    const NativeSpeechRenderer renderer({}, NativeSpeechRenderer::Services::system(testsupport::testEnv()));
    const RenderedAudio audio = renderer.render(SpeechRenderRequest{said, "flite:slt", std::nullopt, output});
    ASSERT_EQ(audio.sampleRate, 16000);  // Whisper's own rate: no resampling in between

    SF_INFO info{};
    SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // One float per frame is room enough for a mono file. The resize below then keeps as many
    // samples as were really read.
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    samples.resize(static_cast<std::size_t>(sf_readf_float(file, samples.data(), info.frames)));
    sf_close(file);

    WhisperCppSettings settings;
    settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
    settings.threads = 2;
    settings.concurrentDecodes = 1;
    WhisperCppEngine engine(converted.path, settings);
    std::string heard;
    // A transcript may come in several segments, so their texts are joined before the words are
    // counted.
    for (const WhisperSegment& segment : engine.decodeOne(samples, {std::string("en"), std::nullopt}, {}))
        heard += segment.text;
    EXPECT_LE(testsupport::wordEdits(spokenWords(said), spokenWords(heard)), 1U) << "heard \"" << heard << "\"";
}

}  // namespace SystemVoiceRealModelTests
}  // namespace auren
