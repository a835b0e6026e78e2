/*
 * Runs the speech backend against a scripted engine in place of the neural one. The loader makes a
 * ScriptedEngine, whose sessions play back the frames of a Script and note in it what they were
 * asked to do. Loader, engine and session all refer to the same Script, so it must outlive the
 * backend; the tests declare it first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenPocket/Synthesis/PocketSpeechBackend.hpp"
#include "AurenPocket/Synthesis/SynthesisFilters.hpp"

namespace auren {
namespace PocketSpeechBackendTests {

// What the scripted engine saw.
struct Script {
    // Handed out in order by nextFrame(), which then ends the stream with nullopt.
    std::vector<std::vector<float>> frames;
    std::optional<std::size_t> failAtFrame;      // nextFrame throws there
    std::optional<std::size_t> stopAtFrame;      // a stop is requested when that frame is handed out
    // Must be set whenever `stopAtFrame` is, because nextFrame() then calls through it.
    std::stop_source* stop = nullptr;
    std::vector<std::string> calls;
    std::vector<PocketEngineSettings> loads;
    std::string voice;
    float temperature = 0;
    std::uint64_t seed = 0;
};

class ScriptedSession : public PocketEngineSession {
public:
    explicit ScriptedSession(Script& script) : script_(script) {}
    void speak(const std::string& text) override { script_.calls.push_back("speak " + text); }
    void endOfText() override { script_.calls.push_back("end"); }
    std::optional<std::vector<float>> nextFrame() override {
        // An empty optional never equals a number, so an unset failure or stop point never fires.
        if (script_.failAtFrame == next_) throw std::runtime_error("decoder failed");
        // Stands before the end check so that a stop can also come with the end of the stream. The
        // frame is still returned after the stop, which leaves it to the backend to notice the
        // request.
        if (script_.stopAtFrame == next_) script_.stop->request_stop();
        if (next_ >= script_.frames.size()) return std::nullopt;
        return script_.frames[next_++];
    }
    void cancel() override { script_.calls.push_back("cancel"); }

private:
    Script& script_;
    std::size_t next_ = 0;
};

class ScriptedEngine : public PocketEngine {
public:
    explicit ScriptedEngine(Script& script) : script_(script) {}
    std::unique_ptr<PocketEngineSession> session(const std::string& voice, float temperature,
                                                 std::uint64_t seed) override {
        // Each new session overwrites these, so they describe the latest one.
        script_.voice = voice;
        script_.temperature = temperature;
        script_.seed = seed;
        return std::make_unique<ScriptedSession>(script_);
    }

private:
    Script& script_;
};

PocketEngine::Loader loaderOf(Script& script) {
    return [&script](const PocketEngineSettings& settings) {
        // Noted before the engine exists, so the test can check which settings the backend derived
        // from the voice's pack.
        script.loads.push_back(settings);
        return std::make_shared<ScriptedEngine>(script);
    };
}

const NaturalVoice marius{NaturalVoicePack::english, "marius", "Marius", "voice-donations/Selfie.wav",
                          NaturalVoiceLicense::cc0};

TEST(PocketSpeechBackend, JoinsTheFramesInOrderAndFiltersThem) {
    Script script;
    script.frames = {{0.1f, 0.2f, 0.3f}, {0.4f, -0.5f}, {0.6f}};
    PocketSpeechBackend backend("/models/pocket", loaderOf(script));
    const std::vector<float> samples = backend.synthesize("Hello.", marius, 42, std::stop_token());
    std::vector<float> expected{0.1f, 0.2f, 0.3f, 0.4f, -0.5f, 0.6f};
    // The filters run over the joined samples. Applied frame by frame they would start afresh at
    // each boundary, and the single-sample frame {0.6f} would pass through unchanged.
    SynthesisFilters::apply(expected);
    EXPECT_EQ(samples, expected);
    // A stream that ends normally is not cancelled, so no "cancel" may follow.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"speak Hello.", "end"}));
    EXPECT_EQ(script.voice, "marius");
    EXPECT_EQ(script.temperature, 0.7f);
    EXPECT_EQ(script.seed, 42u);
    ASSERT_EQ(script.loads.size(), 1u);
    EXPECT_EQ(script.loads[0].defaultVoice, "alba");
    EXPECT_EQ(script.loads[0].language, "english");
    EXPECT_EQ(script.loads[0].folder, std::filesystem::path("/models/pocket/english"));
}

TEST(PocketSpeechBackend, LoadsEachPackOnceAndAgainAfterAFailedLoad) {
    Script script;
    int attempts = 0;
    PocketSpeechBackend backend("/models", [&](const PocketEngineSettings& settings) -> std::shared_ptr<PocketEngine> {
        // Counted before the throw, while `loads` gets successful loads alone. "Un." fails as
        // attempt 1, "Deux." loads French as attempt 2, "Trois." reuses it, and "Four." loads
        // English as attempt 3: three attempts, two loads.
        ++attempts;
        if (attempts == 1) throw std::runtime_error("model missing");
        script.loads.push_back(settings);
        return std::make_shared<ScriptedEngine>(script);
    });
    NaturalVoice estelle = marius;
    estelle.pack = NaturalVoicePack::french;
    estelle.name = "estelle";
    EXPECT_THROW(backend.synthesize("Un.", estelle, 1, std::stop_token()), std::runtime_error);
    backend.synthesize("Deux.", estelle, 1, std::stop_token());
    backend.synthesize("Trois.", estelle, 1, std::stop_token());
    backend.synthesize("Four.", marius, 1, std::stop_token());
    EXPECT_EQ(attempts, 3);
    ASSERT_EQ(script.loads.size(), 2u);
    EXPECT_EQ(script.loads[0].language, "french_24l");
    EXPECT_EQ(script.loads[0].defaultVoice, "estelle");
    EXPECT_EQ(script.loads[1].language, "english");
}

TEST(PocketSpeechBackend, AStopOrAFailedFrameCancelsTheSessionAndReturnsNothing) {
    struct Case {
        const char* what;
        std::optional<std::size_t> stopAt;
        std::optional<std::size_t> failAt;
        bool cancellation;
    };
    // With two frames, stopping at 1 comes with the second frame, and stopping at 2 comes with the
    // nullopt that ends the stream. In the latter case all the audio has been delivered, yet the
    // call must still throw and not return it.
    for (const Case& each : {Case{"stop mid-stream", 1, std::nullopt, true},
                             Case{"stop after the last frame", 2, std::nullopt, true},
                             Case{"failed frame", std::nullopt, 1, false}}) {
        Script script;
        std::stop_source stop;
        script.frames = {{0.1f}, {0.2f}};
        script.stop = &stop;
        script.stopAtFrame = each.stopAt;
        script.failAtFrame = each.failAt;
        PocketSpeechBackend backend("/models", loaderOf(script));
        bool cancelled = false;
        bool failed = false;
        try {
            backend.synthesize("Text.", marius, 7, stop.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (const std::runtime_error& error) {
            // Comparing the message shows that the engine's own error reaches the caller and not
            // some other runtime_error.
            failed = std::string(error.what()) == "decoder failed";
        }
        EXPECT_EQ(cancelled, each.cancellation) << each.what;
        EXPECT_EQ(failed, !each.cancellation) << each.what;
        // Cancelling must be the last thing the session hears, for a failure as well as for a
        // stop.
        EXPECT_EQ(script.calls.back(), "cancel") << each.what;
    }
}

TEST(PocketSpeechBackend, EmptyEngineOutputStaysEmpty) {
    Script script;
    PocketSpeechBackend backend("/models", loaderOf(script));
    // No frames are scripted, so a session would end at its first nextFrame() and leave nothing to
    // join or filter.
    EXPECT_TRUE(backend.synthesize("", marius, 1, std::stop_token()).empty());
}

}  // namespace PocketSpeechBackendTests
}  // namespace auren
