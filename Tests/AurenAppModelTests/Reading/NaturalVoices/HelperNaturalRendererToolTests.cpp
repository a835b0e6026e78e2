// The app's natural-voice renderer over the built `murmel`: its `say`
// helper renders with the natural voices' engine on the tiny random English
// pack, installed under a scratch models root. The real voices' weights are
// not served to the tests, so what is heard is noise; the file, its length,
// its format and the model shape it was made with are the product's.
#include "AurenAppModel/Reading/NaturalVoices/HelperNaturalRenderer.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoiceMarker.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"
#include "AurenSynthesisTests/NaturalRendering/TinyNaturalPack.hpp"
#include "NaturalVoicesHarness.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace HelperNaturalRendererToolTests {

using NaturalVoicesHarness::Rig;

Task<RenderedAudio> renderWithTool(std::shared_ptr<HelperNaturalRenderer> renderer, ReadingAudioRequest part) {
    co_return co_await renderer->render(std::move(part), std::nullopt);
}

struct SoundFile {
    std::int64_t frames = 0;
    int rate = 0;
    int format = 0;
    std::vector<short> samples;
};

std::optional<SoundFile> soundFile(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return std::nullopt;
    SoundFile sound{info.frames, info.samplerate, info.format & SF_FORMAT_TYPEMASK, {}};
    sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

// The built tool in a world of its own, the scratch home: its models root
// (the tiny pack), its support and temporary folders. Its hear-back check
// is off, so that the tiny pack's noise is kept rather than read by a
// system voice.
struct ToolRig {
    testsupport::TinyNaturalPack pack;
    Rig rig;
    Environment world;

    // The tiny pack's own model shape.
    static constexpr const char* ownShape = R"({"flow_lm": {"transformer": {"num_heads": 2}}})";

    // The pack installed with the model shape `shape`.
    explicit ToolRig(const std::string& shape) {
        const std::filesystem::path home = rig.scratch.path;
        world = {
            {"HOME", home.string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"AUREN_SUPPORT_DIR", (home / "support").string()},
            {"AUREN_POCKET_MODELS_DIR", pack.folder.path().string()},
            {"AUREN_NATURAL_CHECK", "0"},
        };
        const std::filesystem::path tool = home / "murmel-in-scratch";
        {
            std::ofstream script(tool);
            script << "#!/bin/sh\n";
            for (const auto& [name, value] : world) script << "export " << name << "='" << value << "'\n";
            script << "exec '" << AUREN_MURMEL_PATH << "' \"$@\"\n";
        }
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        rig.launcher = MaintenanceLauncher::make(tool, rig.loop.main, rig.loop.workers.timer());
        install(shape);
    }

    // The pack with this model shape (none: without its configuration),
    // marked installed at the pinned revision as a set-up leaves it.
    void install(const std::optional<std::string>& config) const {
        const std::filesystem::path language = pack.languageFolder();
        std::filesystem::remove(language / NaturalVoicePackFiles::configFile);
        if (config) std::ofstream(language / NaturalVoicePackFiles::configFile) << *config;
        const std::filesystem::path folder = NaturalVoiceModels::directory(pack.folder.path(), NaturalVoicePack::english);
        NaturalVoiceModels::Marker marker;
        marker.pack = NaturalVoicePack::english;
        marker.repository = std::string(NaturalVoiceModels::repository);
        marker.revision = std::string(NaturalVoiceModels::revision);
        marker.installedAt = dateFromUnixSeconds(1'800'000'000);
        marker.files = NaturalVoicePackFiles::inventory(folder, NaturalVoicePack::english);
        std::ofstream(folder / NaturalVoiceModels::Marker::fileName) << marker.encoded();
    }

    std::shared_ptr<HelperNaturalRenderer> renderer() {
        HelperNaturalRenderer::Request request = rig.request();
        request.installedPacks = {};  // those the renderer finds under the models root
        request.environment = world;
        return std::make_shared<HelperNaturalRenderer>(request);
    }

    // "Hello there." rendered into `name` in the scratch folder at `rate`
    // (none: the voice's own): the audio or the failure's message.
    struct Outcome {
        std::optional<RenderedAudio> audio;
        std::string failure;
    };
    Outcome render(const std::string& name, std::optional<float> rate = std::nullopt) {
        ReadingAudioRequest part = rig.part();
        part.destination = rig.scratch.path / name;
        part.rate = rate;
        const LaunchedTask<RenderedAudio> rendered = rig.loop.start(renderWithTool(renderer(), part));
        // The first load converts the pack's weights: a sanitized build on a
        // busy machine takes its time.
        const bool finished = testsupport::waitUntil(std::chrono::minutes(4), [&] {
            rig.loop.main->runUntilIdle();
            return rendered.isFinished();
        });
        if (!finished) return {std::nullopt, "still rendering"};
        Outcome outcome;
        outcome.failure = testsupport::thrownMessage([&] { outcome.audio = rendered.get(); });
        return outcome;
    }
};

TEST(HelperNaturalRendererTool, TheToolsSayHelperRendersTheTinyPackIntoACafOfTheLengthItReturns) {
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    ToolRig tool(ToolRig::ownShape);
    EXPECT_NO_THROW(tool.renderer()->checkVoice("pocket:en:alba"));

    const ToolRig::Outcome outcome = tool.render("part.caf");
    ASSERT_TRUE(outcome.audio) << outcome.failure;
    const RenderedAudio& audio = *outcome.audio;
    EXPECT_EQ(audio.url, tool.rig.scratch.path / "part.caf");
    const std::optional<SoundFile> written = soundFile(audio.url);
    ASSERT_TRUE(written) << sf_strerror(nullptr);
    EXPECT_EQ(written->format, SF_FORMAT_CAF);
    // The natural voices speak at 24 kHz (the system voices would not).
    EXPECT_EQ(written->rate, 24000);
    EXPECT_GT(written->frames, 0);
    EXPECT_EQ(audio.frameCount, written->frames);
    EXPECT_EQ(audio.sampleRate, 24000);
    EXPECT_DOUBLE_EQ(audio.duration, static_cast<double>(written->frames) / 24000.0);
    // The helper's scratch folder goes after it, and the gate is free again.
    EXPECT_TRUE(tool.rig.loop.pumpUntil(
        [&] { return tool.rig.scratch.helperFolders().empty() && tool.rig.helpers.folders().empty(); }));
    EXPECT_FALSE(tool.rig.gate->isBusy());
}

// A reading speed handed to the tool as its rate changes the length of the
// natural voice's speech by the speed: at 0.8x and at 1.4x it lasts the
// length at 1.0x divided by the speed, within 1 %.
TEST(HelperNaturalRendererTool, TheToolSpeaksTheTinyPackAtTheReadingSpeed) {
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    ToolRig tool(ToolRig::ownShape);
    const ToolRig::Outcome normal = tool.render("normal.caf");
    ASSERT_TRUE(normal.audio) << normal.failure;
    for (const double speed : {0.8, 1.4}) {
        const ToolRig::Outcome made = tool.render("speed-" + std::to_string(speed) + ".caf", ReadingSpeed::rate(speed));
        ASSERT_TRUE(made.audio) << made.failure;
        EXPECT_NEAR(normal.audio->duration / made.audio->duration, speed, 0.01 * speed) << speed;
    }
}

TEST(HelperNaturalRendererTool, TheToolRendersWithThePacksOwnShape) {
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    ToolRig tool(ToolRig::ownShape);
    const ToolRig::Outcome own = tool.render("own.caf");
    ASSERT_TRUE(own.audio) << own.failure;
    const std::optional<SoundFile> ownSound = soundFile(own.audio->url);
    ASSERT_TRUE(ownSound);

    // Without its configuration the pack is run as the published model (16
    // heads): the same text, seeds and length, other samples.
    tool.install(std::nullopt);
    const ToolRig::Outcome published = tool.render("published.caf");
    ASSERT_TRUE(published.audio) << published.failure;
    const std::optional<SoundFile> publishedSound = soundFile(published.audio->url);
    ASSERT_TRUE(publishedSound);
    EXPECT_EQ(publishedSound->frames, ownSound->frames);
    EXPECT_NE(publishedSound->samples, ownSound->samples);

    // A shape its layers cannot have is never run: the tool's system-voice
    // fallback reads the sentence (about a second), where the tiny pack's
    // frame bound makes some thirteen seconds of noise.
    tool.install(R"({"flow_lm": {"transformer": {"num_heads": 3}}})");
    const ToolRig::Outcome refused = tool.render("refused.caf");
    ASSERT_TRUE(refused.audio) << refused.failure;
    EXPECT_GT(refused.audio->frameCount, 0);
    EXPECT_LT(refused.audio->frameCount, ownSound->frames / 4);
}

}  // namespace HelperNaturalRendererToolTests
}  // namespace auren
