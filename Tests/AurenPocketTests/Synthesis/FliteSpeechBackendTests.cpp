#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "FliteSpeechBackend.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace FliteSpeechBackendTests {

const NaturalVoice alba{NaturalVoicePack::english, "alba", "Alba", "test", NaturalVoiceLicense::cc0};

double rootMeanSquare(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float value : samples) sum += double(value) * value;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// Through the backend's interface: flite's 16 kHz speech comes back as 24 kHz
// whole frames, one and a half times as many samples at the same level.
TEST(FliteSpeechBackend, SpeaksTwentyFourKilohertzWholeFrames) {
    const std::string text = "the voice reads the text aloud.";
    const testsupport::TemporaryFolder folder;
    const std::vector<float> source = testsupport::fliteSpeech(folder / "source.wav", text);
    ASSERT_FALSE(source.empty());
    FliteSpeechBackend flite;
    NaturalSpeechBackend& backend = flite;
    const std::vector<float> samples = backend.synthesize(text, alba, NaturalSpeechFormat::seed, std::stop_token());
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.size() % FliteSpeechBackend::frameSamples, 0u);
    const double expected = double(source.size()) * 1.5;
    EXPECT_GE(double(samples.size()), expected - 2.0);
    EXPECT_LT(double(samples.size()), expected + double(FliteSpeechBackend::frameSamples) + 2.0);
    const std::vector<float> speech(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(expected));
    EXPECT_NEAR(rootMeanSquare(speech), rootMeanSquare(source), 0.05 * rootMeanSquare(source));
}

// Texts that must come back as speech, none, or a cancellation.
TEST(FliteSpeechBackend, EmptyTextsStopsAndOptionLikeTexts) {
    FliteSpeechBackend backend;
    EXPECT_TRUE(backend.synthesize("", alba, 1, std::stop_token()).empty());
    EXPECT_TRUE(backend.synthesize(" \n", alba, 1, std::stop_token()).empty());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(backend.synthesize("hello.", alba, 1, stop.get_token()), CancellationError);
    // Spoken, never taken as one of flite's options.
    EXPECT_FALSE(backend.synthesize("-voice kal", alba, 1, std::stop_token()).empty());
}

}  // namespace FliteSpeechBackendTests
}  // namespace auren
