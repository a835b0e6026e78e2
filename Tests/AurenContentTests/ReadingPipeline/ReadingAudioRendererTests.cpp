/*
 * Checks the renderers that stand behind the ReadingAudioRenderer interface, and the joiner that
 * turns their parts into one audio book. Routing is tested with two recording fakes that share a
 * log, so the log shows which one was called, with what and in which order. The native renderer
 * runs against the system's speech services, and the natural one against scripted services.
 * Rendering and joining return tasks, which MainThread runs to a result or to a failure.
 */
#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenContent/ReadingPipeline/AudioBookJoiner.hpp"
#include "AurenContent/ReadingPipeline/NativeReadingAudioRenderer.hpp"
#include "AurenContent/ReadingPipeline/NaturalReadingAudioRenderer.hpp"
#include "AurenContent/ReadingPipeline/RoutingSpeechRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesisTests/AudioBook/AudioBookTestSupport.hpp"
#include "AurenSynthesisTests/NaturalRendering/NaturalRenderingTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingAudioRendererTests {

namespace fs = std::filesystem;
using NaturalRenderingTestSupport::MainThread;
using NaturalRenderingTestSupport::sentenceOf;
using Settings = ReadingAudioRenderer::Settings;
using testsupport::testEnv;
using testsupport::thrownMessage;

// What a fake renderer was asked, one line a call.
struct CallLog {
    // Both fakes of a Routing append to this one list, so it also keeps the order of calls between
    // them.
    std::vector<std::string> lines;
};

// A renderer that records every call under its name; it only has the
// render every conformer must write unless `full`.
class RecordingRenderer final : public ReadingAudioRenderer {
public:
    // With full set to false the overrides other than the plain render hand over to the base
    // class, which is how the interface's defaults are tested.
    RecordingRenderer(std::string name, std::shared_ptr<CallLog> log, bool full = true)
        : name_(std::move(name)), log_(std::move(log)), full_(full) {}

    // The request is taken by value because a coroutine can outlive the call that made it. The
    // call is logged before the failure is thrown, so a failed render still leaves its line. The
    // exception ends up in the task and not at the caller.
    Task<RenderedAudio> render(ReadingAudioRequest request) override {
        // Absent values are logged as a dash, and std::to_string writes a rate of 0.5 as 0.500000.
        log_->lines.push_back(name_ + " render " + request.text + " " + request.voiceIdentifier.value_or("-") + " " +
                              (request.rate ? std::to_string(*request.rate) : "-") + " " +
                              request.destination.string());
        if (failure) throw AurenError::unavailable(*failure);
        co_return RenderedAudio{request.destination, 1.5, 33075, 22050};
    }
    void checkVoice(std::string_view identifier) override {
        if (!full_) return ReadingAudioRenderer::checkVoice(identifier);
        log_->lines.push_back(name_ + " check " + std::string(identifier));
        if (failure) throw AurenError::unavailable(*failure);
    }
    // The method is const but can still log, because the log is reached through a pointer.
    std::optional<Settings> renderSettings(std::string_view identifier) const override {
        if (!full_) return ReadingAudioRenderer::renderSettings(identifier);
        log_->lines.push_back(name_ + " settings " + std::string(identifier));
        return Settings{{"check", "on"}, {"from", name_}};
    }
    // A full fake writes two lines for one such call: the number of saved settings, then the line
    // of the plain render it passes on to.
    Task<RenderedAudio> render(ReadingAudioRequest request, std::optional<Settings> saved) override {
        if (!full_) return ReadingAudioRenderer::render(std::move(request), std::move(saved));
        log_->lines.push_back(name_ + " saved " + (saved ? std::to_string(saved->size()) : "none"));
        return render(std::move(request));
    }

    // When set, render and checkVoice throw it as an unavailable error; renderSettings pays no
    // attention to it.
    std::optional<std::string> failure;

private:
    std::string name_;
    std::shared_ptr<CallLog> log_;
    bool full_;
};

// Member order matters: the fakes are built from log and the router from both fakes, so each must
// be declared after what it uses.
struct Routing {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingRenderer> system = std::make_shared<RecordingRenderer>("system", log);
    std::shared_ptr<RecordingRenderer> natural = std::make_shared<RecordingRenderer>("natural", log);
    RoutingSpeechRenderer router{system, natural};
    MainThread thread;

    // The destination is just a path to compare, as the fakes write no file.
    RenderedAudio render(std::optional<std::string> voice, std::optional<Settings> saved) {
        return thread.run(router.render(ReadingAudioRequest{"Hello.", std::move(voice), 0.5F, "/tmp/part.caf"},
                                        std::move(saved)));
    }
};

TEST(RoutingSpeechRenderer, PocketIdentifiersReachTheNaturalRendererAndEveryOtherTheSystemOne) {
    // The prefix is matched with its case and needs nothing after the colon: pocket: goes to the
    // natural renderer, Pocket:en:alba to the system one. No voice at all also means the system.
    const struct {
        std::optional<std::string> voice;
        const char* renderer;
    } cases[] = {
        {"pocket:en:alba", "natural"}, {"pocket:fr:estelle", "natural"}, {"pocket:", "natural"},
        {"Pocket:en:alba", "system"},  {"", "system"},                   {"espeak-ng:roa/fr", "system"},
        {"flite:slt", "system"},       {std::nullopt, "system"},
    };
    for (const auto& [voice, renderer] : cases) {
        Routing routing;
        const std::string name = renderer;
        const std::string shown = voice.value_or("-");
        const RenderedAudio rendered = routing.render(voice, Settings{{"check", "off"}});
        EXPECT_EQ(rendered, (RenderedAudio{"/tmp/part.caf", 1.5, 33075, 22050})) << shown;
        // The call without saved settings must arrive as the plain render, so it adds one line and
        // no line about settings.
        routing.thread.run(routing.router.render(ReadingAudioRequest{"Plain.", voice, std::nullopt, "/tmp/b.caf"}));
        std::vector<std::string> expected{name + " saved 1", name + " render Hello. " + shown + " 0.500000 /tmp/part.caf",
                                          name + " render Plain. " + shown + " - /tmp/b.caf"};
        // checkVoice and renderSettings need an identifier, so the case without a voice ends with
        // the renders.
        if (voice) {
            routing.router.checkVoice(*voice);
            EXPECT_EQ(routing.router.renderSettings(*voice), (Settings{{"check", "on"}, {"from", name}})) << shown;
            expected.push_back(name + " check " + *voice);
            expected.push_back(name + " settings " + *voice);
        }
        // Comparing the whole log also proves that the other renderer was not called, since its
        // lines would carry the other name.
        EXPECT_EQ(routing.log->lines, expected) << shown;
    }
}

TEST(RoutingSpeechRenderer, TheChosenRenderersFailureReachesTheCallerUnchangedWithoutAFallback) {
    Routing routing;
    // The system fake is left working, so a silent switch to it would make the calls below
    // succeed.
    routing.natural->failure = "Speech voice is unavailable: pocket:en:nobody";
    EXPECT_EQ(thrownMessage([&] { routing.router.checkVoice("pocket:en:nobody"); }),
              "Speech voice is unavailable: pocket:en:nobody");
    EXPECT_EQ(sentenceOf(routing.thread.failure(routing.router.render(
                  ReadingAudioRequest{"Hello.", "pocket:en:nobody", std::nullopt, "/tmp/c.caf"}, std::nullopt))),
              "Speech voice is unavailable: pocket:en:nobody");
    // Each line must start with the natural renderer's name; a line from the system fake would
    // betray a fallback.
    for (const std::string& line : routing.log->lines) EXPECT_EQ(line.rfind("natural ", 0), 0U) << line;
}

TEST(ReadingAudioRenderer, AConformerWithOnlyARenderPassesEveryVoiceHasNoSettingsAndIgnoresSavedOnes) {
    auto log = std::make_shared<CallLog>();
    RecordingRenderer plain("plain", log, false);
    MainThread thread;
    EXPECT_NO_THROW(plain.checkVoice("anything"));
    EXPECT_EQ(plain.renderSettings("pocket:en:alba"), std::nullopt);
    const RenderedAudio rendered = thread.run(plain.render(
        ReadingAudioRequest{"Text.", "flite:slt", std::nullopt, "/tmp/d.caf"}, Settings{{"check", "off"}}));
    EXPECT_EQ(rendered.url, "/tmp/d.caf");
    // There is one line and none about settings: the base class dropped them and called the plain
    // render.
    EXPECT_EQ(log->lines, std::vector<std::string>{"plain render Text. flite:slt - /tmp/d.caf"});
}

TEST(NativeReadingAudioRenderer, RendersASystemVoiceOffTheExecutorAndChecksVoicesByTheSystemsList) {
    testsupport::TemporaryFolder folder;
    // These are the system's own services, so the test needs the flite voice slt on the machine.
    NativeReadingAudioRenderer renderer(std::make_shared<const NativeSpeechRenderer>(
        NativeSpeechRenderer::Pronunciations{}, NativeSpeechRenderer::Services::system(testsupport::testEnv())));
    EXPECT_EQ(thrownMessage([&] { renderer.checkVoice("flite:nobody"); }), "Speech voice is unavailable: flite:nobody");
    EXPECT_NO_THROW(renderer.checkVoice("flite:slt"));
    EXPECT_EQ(renderer.renderSettings("flite:slt"), std::nullopt);

    MainThread thread;
    const fs::path part = folder / "part0001.caf";
    const RenderedAudio rendered = thread.run(
        renderer.render(ReadingAudioRequest{"Hello there.", "flite:slt", std::nullopt, part}, Settings{{"x", "y"}}));
    EXPECT_EQ(rendered.url, part);
    // The bound is loose because the exact length is up to the synthesiser; it just rules out an
    // empty or cut result.
    EXPECT_GT(rendered.duration, 0.3);
    EXPECT_TRUE(fs::is_regular_file(part));
    // An existing destination is the system renderer's own refusal.
    EXPECT_EQ(sentenceOf(thread.failure(
                  renderer.render(ReadingAudioRequest{"Again.", "flite:slt", std::nullopt, part}))),
              "Speech output already exists: " + part.string());
}

// The renderer is built by calling services(), which reads backend, checker and fallback, so these
// three must stay declared above it. The test keeps its pointers to look at the calls afterwards.
struct NaturalRig {
    std::shared_ptr<NaturalRenderingTestSupport::ScriptedBackend> backend =
        std::make_shared<NaturalRenderingTestSupport::ScriptedBackend>();
    std::shared_ptr<NaturalRenderingTestSupport::ScriptedChecker> checker =
        std::make_shared<NaturalRenderingTestSupport::ScriptedChecker>();
    std::shared_ptr<NaturalRenderingTestSupport::ScriptedFallback> fallback =
        std::make_shared<NaturalRenderingTestSupport::ScriptedFallback>();
    NaturalReadingAudioRenderer renderer{std::make_shared<NaturalSpeechRenderer>(services(), testEnv())};

    NaturalSpeechRenderer::Services services() const {
        NaturalSpeechRenderer::Services services;
        services.backend = backend;
        services.checker = checker;
        services.fallback = fallback;
        // With English as the one installed pack, pocket:fr:estelle has to be refused below.
        services.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
        return services;
    }
};

TEST(NaturalReadingAudioRenderer, ChecksAndReportsNaturalVoicesAndRendersWithTheSavedSettings) {
    NaturalRig rig;
    // The routing prefix alone is enough to arrive here but names no voice, so the check refuses
    // it.
    EXPECT_EQ(thrownMessage([&] { rig.renderer.checkVoice("pocket:"); }), "Speech voice is unavailable: pocket:");
    EXPECT_NO_THROW(rig.renderer.checkVoice("pocket:en:alba"));
    // The wording is left open; thrownMessage answers "no error" when nothing was thrown, so this
    // asks just for a refusal.
    EXPECT_NE(thrownMessage([&] { rig.renderer.checkVoice("pocket:fr:estelle"); }), "no error");
    EXPECT_EQ(rig.renderer.renderSettings("flite:slt"), std::nullopt);
    const std::optional<Settings> current = rig.renderer.renderSettings("pocket:en:alba");
    ASSERT_TRUE(current);
    EXPECT_EQ(current->at("check"), "on");

    // Saved with the check off: the renderer hears nothing back.
    testsupport::TemporaryFolder folder;
    MainThread thread;
    // The current setting is on, as checked above, so the silent checker at the end shows that the
    // saved off won.
    const RenderedAudio rendered = thread.run(rig.renderer.render(
        ReadingAudioRequest{"Hello there.", "pocket:en:alba", std::nullopt, folder / "part0001.wav"},
        Settings{{"check", "off"}}));
    EXPECT_TRUE(fs::is_regular_file(rendered.url));
    EXPECT_EQ(rig.backend->callCount(), 1U);
    EXPECT_TRUE(rig.checker->calls().empty());
}

TEST(AudioBookJoiner, JoinsTwoPartsIntoARealM4AWithOneChapterEach) {
    testsupport::TemporaryFolder folder;
    // The tones last 22050 / 22050 = 1 second and 11025 / 22050 = 0.5 seconds.
    testsupport::writeToneWAV(folder / "part0001.wav", 22050, 1, 22050);
    testsupport::writeToneWAV(folder / "part0002.wav", 22050, 1, 11025);
    AudioBookJoiner joiner(testEnv());
    MainThread thread;
    const fs::path output = folder / "Book.m4a";
    const AudioBookSummary summary = thread.run(joiner.join(
        {AudioBookPart{folder / "part0001.wav", 0, "One"}, AudioBookPart{folder / "part0002.wav", 1.0, "Two"}},
        AudioBookMetadata{"Book", std::nullopt, "en", ""}, output));
    EXPECT_EQ(summary.url, output);
    // The 1.0 given with the second part adds to the tones: 1 + 0.5 + 1.0 = 2.5. Chapter Two
    // starts at 1.0, where the first tone ends.
    EXPECT_DOUBLE_EQ(summary.duration, 2.5);
    EXPECT_EQ(summary.chapters, (std::vector<AudioBookChapter>{{"One", 0.0}, {"Two", 1.0}}));
    // The titles are read back from the written file, since the summary alone would not show that
    // the chapters are really in it.
    std::vector<std::string> chapters;
    for (const std::string& line : testsupport::probeLines(output, {"-show_chapters"}))
        if (line.starts_with("TAG:title=")) chapters.push_back(line);
    EXPECT_EQ(chapters, (std::vector<std::string>{"TAG:title=One", "TAG:title=Two"}));
    EXPECT_EQ(testsupport::probeLines(output, {"-show_entries", "format=format_name"}),
              std::vector<std::string>{"format_name=mov,mp4,m4a,3gp,3g2,mj2"});

    // The writer's refusals pass unchanged.
    EXPECT_EQ(sentenceOf(thread.failure(joiner.join({}, AudioBookMetadata{}, folder / "Empty.m4a"))),
              "A reading needs at least one audio part.");
}

}  // namespace ReadingAudioRendererTests
}  // namespace auren
