/*
 * Runs a natural-voice preview from a fake rendering tool through to Qt's real media player, which
 * plays into a private sound server. The server is asked for before the test application, because
 * the same step picks the media backend in the environment. After that the test follows
 * VoicePreview through its callbacks alone, and keeps Qt's events turning while it waits for the
 * sample to end and the helper folders to go.
 */
#include "AurenApp/Reading/Preview/VoicePreview.hpp"

#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenAppModelTests/Reading/NaturalVoices/NaturalVoicesHarness.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AUREN_PREVIEW_LSAN 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace auren {
namespace PreviewMediaPlaybackTests {

// Qt 6.4's FFmpeg media plugin leaks a codec option dictionary each time
// its player opens a sound; what this thread allocates meanwhile is not
// reported.
struct PreviewOpenLeaks {
#ifdef AUREN_PREVIEW_LSAN
    // LeakSanitizer counts these calls per thread, so the guard has to end on the thread that made
    // it.
    PreviewOpenLeaks() { __lsan_disable(); }
    ~PreviewOpenLeaks() { __lsan_enable(); }
#else
    PreviewOpenLeaks() {}  // without LeakSanitizer, nothing to hold
#endif
    // A copy would enable reporting a second time without a matching disable, which LeakSanitizer
    // treats as a fatal error.
    PreviewOpenLeaks(const PreviewOpenLeaks&) = delete;
    PreviewOpenLeaks& operator=(const PreviewOpenLeaks&) = delete;
};

testsupport::PrivatePulseServer& previewSoundServer() {
    // The initializer runs once, on the first call. The 0 given to setenv keeps a backend already
    // chosen in the environment.
    static testsupport::PrivatePulseServer* server = [] {
        ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
        return &testsupport::PrivatePulseServer::forTheProgram();
    }();
    return *server;
}

// A natural sample rendered by the fake tool, then played by the media
// player from memory while its folder is already gone, to its end.
TEST(PreviewMediaPlaybackTests, aRenderedSampleIsPlayedToItsEndAfterItsFolderWent) {
    previewSoundServer();
    apptests::testApplication();
    NaturalVoicesHarness::Rig rig;
    rig.tool.writesAudio(12000, 24000);
    auto main = std::make_shared<QtMainExecutor>(&rig.loop.workers);
    const std::shared_ptr<MaintenanceLauncher> launcher = MaintenanceLauncher::make(rig.tool.path(), main, rig.loop.workers.timer());
    HelperNaturalRenderer::Request request = rig.request();
    request.launcher = launcher;
    VoicePreview::Services services{.env = testsupport::testEnv()};
    services.main = main;
    services.makeSpeaker = [](SystemSpeaker::Ended) -> std::shared_ptr<SystemSpeaker> { return nullptr; };
    services.systemVoices = [] { return std::vector<VoiceDescriptor>{}; };
    services.bestSystemVoice = [](std::string_view) { return std::optional<VoiceDescriptor>(); };
    services.installedPacks = [] { return std::set<NaturalVoicePack>{NaturalVoicePack::english}; };
    // With the English pack installed and en-US preferred, naming no voice leads to a natural one,
    // so the null speaker above is never needed.
    services.preferredLanguage = [] { return std::string("en-US"); };
    services.helpers = &rig.helpers;
    services.environment = rig.scratch.environment();
    const auto preview = VoicePreview::make(std::move(services));
    // startPlayback is left as make() set it, so the sample goes to the real player.
    preview->renderNatural = VoicePreview::renderedBy(std::make_shared<HelperNaturalRenderer>(request));
    std::vector<bool> busy;
    std::vector<std::string> errors;
    preview->onChange = [&] { busy.push_back(preview->isBusy()); };
    preview->onError = [&](const std::string& problem) { errors.push_back(problem); };
    {
        const PreviewOpenLeaks leaks;
        preview->speak(std::nullopt, 1.0);
        // Two changes mean into busy and out again; an error also ends the wait, so a failure does
        // not take the full minute.
        ASSERT_TRUE(QTest::qWaitFor([&] { return busy.size() >= 2 || !errors.empty(); }, 60000));
    }
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.helpers.folders().empty(); }, 60000));
    // Stopping an idle preview must not tell another change.
    preview->stop();
    EXPECT_EQ(busy.size(), 2u);
}

}  // namespace PreviewMediaPlaybackTests
}  // namespace auren
