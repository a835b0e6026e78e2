/*
 * Renders a two-paragraph text from start to end and judges the outcome by the renderer's events,
 * its statistics and the file it writes. The checker is one of the services handed to the
 * renderer: for a take it resamples the samples, decodes them and returns the text heard. The
 * services must be complete before the renderer is made, because they are moved into it, and the
 * event callback must be set before the render starts, because the assertions read the events
 * gathered during it.
 */
#include <gtest/gtest.h>
#include <whisper.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechRenderer.hpp"
#include "AurenSynthesis/NaturalVoices/NativeParagraphFallback.hpp"
#include "AurenSynthesisTests/NaturalRendering/NaturalRenderingTestSupport.hpp"
#include "AurenSynthesisTests/NaturalRendering/TinyNaturalPack.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// The natural-voice renderer's hear-back check on openai/whisper-tiny's real
// weights: the tiny random pack's takes are noise, which the check fails, and
// flite's reading of each paragraph, heard clearly, takes their place.

namespace auren {
namespace NaturalSpeechRealModelTests {

using namespace NaturalRenderingTestSupport;

// Whisper hearing a take: the samples resampled to its 16 kHz, decoded in
// the render's language.
class WhisperChunkChecker final : public SpeechChunkChecker {
public:
    explicit WhisperChunkChecker(const std::filesystem::path& model) : engine_(model, settings()) {}

    // Gives the text of all segments joined without a separator. A take in which nothing is heard
    // gives an empty string, not nullopt, so the renderer still gets an answer to judge.
    std::optional<std::string> transcript(std::span<const float> samples, double sampleRate,
                                          std::string_view language, std::stop_token stop) override {
        const auto resampler = StreamingResampler::make(sampleRate, 16000, 1);
        // Both resampler calls write into this one buffer, and the decode has to wait for
        // finish(), which ends the stream, to get the whole take.
        std::vector<float> resampled;
        resampler->process(samples, resampled);
        resampler->finish(resampled);
        // The resampler and its buffer belong to this call, so only the decode on the shared
        // engine needs the lock.
        const std::lock_guard lock(mutex_);
        std::string heard;
        for (const WhisperSegment& segment :
             engine_.decodeOne(resampled, {std::string(language), std::nullopt}, std::move(stop)))
            heard += segment.text;
        return heard;
    }

private:
    // Static because the constructor calls it to build the engine, so it must not depend on any
    // member.
    static WhisperCppSettings settings() {
        WhisperCppSettings settings;
        settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
        settings.threads = 2;
        settings.concurrentDecodes = 1;
        return settings;
    }

    std::mutex mutex_;
    WhisperCppEngine engine_;
};

// Each paragraph is taken, fails, is taken once more, fails again and is then read by the
// fallback.
TEST(NaturalSpeechRealModel, WhisperTinyFailsBothRandomTakesAndFlitesReadingReplacesThem) {
    // An empty callback keeps whisper.cpp's own log lines out of the test output. The setting
    // holds for the whole process.
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(testsupport::TestModelConversions::whisperTiny("q8_0")));

    // The pack and both folders are declared before the renderer, so they are destroyed after it;
    // the fallback works under the scratch folder and the reading is written to the other one.
    const testsupport::TinyNaturalPack pack;
    const testsupport::TemporaryFolder scratch;
    const testsupport::TemporaryFolder output;
    NaturalSpeechRenderer::Services services;
    services.backend = pack.backend();
    services.checker = std::make_shared<WhisperChunkChecker>(converted.path);
    services.fallback = std::make_shared<NativeParagraphFallback>(
        scratch.path(), NativeParagraphFallback::Services::system(testsupport::testEnv()));
    // A fixed answer, so the result does not depend on what is installed on the machine running
    // the test.
    services.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
    NaturalSpeechRenderer renderer(std::move(services), testsupport::testEnv());
    std::vector<NaturalSpeechEvent> events;
    renderer.setOnEvent([&events](const NaturalSpeechEvent& event) { events.push_back(event); });
    MainThread thread;

    // The blank line splits the text into the two paragraphs that the events number 1 and 2.
    NaturalRenderRequest request{"Hello world, this is a test.\n\nThe voice reads the text aloud.", "pocket:en:alba",
                                 std::nullopt, NaturalRenderSettings{"flite:slt", true, true},
                                 output / "reading.wav"};
    const RenderedAudio audio = thread.run(renderer.render(request));

    std::vector<std::int64_t> replaced;
    for (const NaturalSpeechEvent& event : events) {
        // This check alone would also hold if no take had been checked; the counts and the check
        // time below rule that out.
        if (const auto* checked = std::get_if<NaturalSpeechEvents::Checked>(&event)) {
            EXPECT_FALSE(checked->verdict.passed) << "paragraph " << checked->paragraph << ", take " << checked->take;
        }
        if (const auto* fellBack = std::get_if<NaturalSpeechEvents::FellBack>(&event)) {
            replaced.push_back(fellBack->paragraph);
            EXPECT_NE(fellBack->reason.find(", slt with "), std::string::npos) << fellBack->reason;
        }
    }
    // Comparing the whole list also fixes the order and shows that each paragraph fell back
    // exactly once.
    EXPECT_EQ(replaced, (std::vector<std::int64_t>{1, 2}));
    const NaturalSpeechStats& stats = renderer.lastStats();
    // Two paragraphs with one further take each make 2 rerenders, and both end in the fallback,
    // which leaves 0 natural ones.
    EXPECT_EQ(stats.rerenders, 2);
    EXPECT_EQ(stats.fallbacks, 2);
    EXPECT_EQ(stats.keptNatural, 0);
    EXPECT_GT(stats.checkSeconds, 0);
    // The 16 kHz samples exist only inside the checker; the rendered audio has its own rate.
    EXPECT_EQ(audio.sampleRate, 24000);
    EXPECT_TRUE(std::filesystem::exists(output / "reading.wav"));
}

}  // namespace NaturalSpeechRealModelTests
}  // namespace auren
