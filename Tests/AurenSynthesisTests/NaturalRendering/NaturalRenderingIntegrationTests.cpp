/*
 * Renders a text of two paragraphs through NaturalSpeechRenderer and checks that the returned
 * audio, the WAV file on disk and the renderer's statistics agree. The counting backend records
 * the size of each take, so the expected length follows from what the engine produced and not from
 * a fixed number.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <vector>

#include "AurenSynthesis/NaturalRendering/NaturalSpeechRenderer.hpp"
#include "AurenSynthesis/NaturalVoices/NativeParagraphFallback.hpp"
#include "NaturalRenderingTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "TinyNaturalPack.hpp"

// The renderer over the product's natural speech engine on a tiny random
// pack and the system voices' fallback.

namespace auren {
namespace NaturalRenderingIntegrationTests {

using namespace NaturalRenderingTestSupport;

TEST(NaturalRenderingIntegration, TwoParagraphsOnRandomWeightsBecomeOne24kHzWAV) {
    const testsupport::TinyNaturalPack pack;
    const auto backend = std::make_shared<testsupport::CountingBackend>(pack.backend());
    const testsupport::TemporaryFolder scratch;
    const testsupport::TemporaryFolder output;
    NaturalSpeechRenderer::Services services;
    // The test keeps its own shared pointer, because `services` is moved into the renderer and the
    // take sizes are read after the render.
    services.backend = backend;
    services.fallback = std::make_shared<NativeParagraphFallback>(
        scratch.path(), NativeParagraphFallback::Services::system(testsupport::testEnv()));
    services.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
    NaturalSpeechRenderer renderer(std::move(services), testsupport::testEnv());
    MainThread thread;

    const RenderedAudio audio = thread.run(renderer.render(NaturalRenderRequest{
        "hello world.\n\nthe voice reads the text aloud.", "pocket:en:alba", std::nullopt, std::nullopt,
        output / "reading.wav"}));

    const std::vector<std::size_t> takes = backend->sizes();
    // An assertion that ends the test, as the lines below index both takes.
    ASSERT_EQ(takes.size(), 2U);
    EXPECT_GT(takes[0], 0U);
    EXPECT_GT(takes[1], 0U);
    const auto speech = static_cast<std::int64_t>(std::accumulate(takes.begin(), takes.end(), std::size_t{0}));
    // 0.6 s at 24000 frames a second is 14400 frames. Takes of 1000 and 2000 frames would give
    // 17400.
    EXPECT_EQ(audio.frameCount, speech + 14400) << "the takes and 0.6 s between them";
    EXPECT_EQ(audio.sampleRate, 24000);
    SF_INFO info{};
    SNDFILE* file = sf_open((output / "reading.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    // sf_open filled `info`, so it can still be read after the file is closed.
    EXPECT_EQ(info.samplerate, 24000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, audio.frameCount);
    // The mask keeps the container type and drops the sample encoding, which is not checked here.
    EXPECT_EQ((info.format & SF_FORMAT_TYPEMASK), SF_FORMAT_WAV);
    EXPECT_EQ(renderer.lastStats().paragraphs, 2);
    EXPECT_GT(renderer.lastStats().synthesisSeconds, 0);
    EXPECT_EQ(renderer.lastStats().fallbacks, 0);
    // With no fallback counted, the fallback's scratch folder must also be left empty.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

}  // namespace NaturalRenderingIntegrationTests
}  // namespace auren
