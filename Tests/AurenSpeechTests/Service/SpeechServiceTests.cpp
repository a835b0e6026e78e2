/*
 * Calls the service over a fake engine and checks that each answer comes from that engine, then
 * runs one session from audio to final segment. The fake's state object gives the test access to
 * the analyzer that the session made.
 */
#include "AurenSpeech/Service/SpeechService.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "FakeSpeechPlatform.hpp"
#include "SpeechTestSupport.hpp"

namespace auren {
namespace SpeechServiceTests {

using namespace std::chrono_literals;

TEST(SpeechService, CallsReachTheEngineItWasMadeOver) {
    auto fake = std::make_shared<testsupport::FakeEngine>();
    const auto& state = fake->state;
    // This shared pointer points at the engine inside the fake but shares ownership of the whole
    // fake, so the engine cannot outlive the object that contains it.
    const SpeechService service = SpeechService::over(std::shared_ptr<const LocalSpeechEngine>(fake, &fake->engine));
    EXPECT_EQ(service.assetStatus("en-US", SpeechBackend::speech, {}), "installed");
    EXPECT_EQ(service.assetStatusOrUnknown("xx", SpeechBackend::speech, {}), "unknown");
    EXPECT_EQ(service.capabilities(SpeechBackend::dictation, {}).supportedLocales.size(), 2u);
    EXPECT_EQ(service.recognizerLocales({}).speech.size(), 2u);

    std::vector<TranscriptUpdate> updates;
    auto session = service.makeSession("en-US", SpeechBackend::speech, {"Murmel"}, false,
                                       [&](const TranscriptUpdate& update) { updates.push_back(update); }, {});
    session->append(testsupport::silence(0, 0.1));
    // The result must be queued before finish, which collects what the analyzer delivered.
    state->lastAnalyzer()->results.push(SpeechResult{{{{"ok", TimeRange{0, 0.1}, std::nullopt}}}, {0, 0.1}, 0, true});
    EXPECT_EQ(session->finish().size(), 1u);
    EXPECT_EQ(updates.size(), 1u);
    // The one contextual string was passed on, in a single call.
    EXPECT_EQ(state->lastAnalyzer()->contexts().size(), 1u);
}

}  // namespace SpeechServiceTests
}  // namespace auren
