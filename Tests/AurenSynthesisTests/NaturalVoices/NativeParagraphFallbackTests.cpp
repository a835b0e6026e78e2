/*
 * Checks the conversion of audio files to mono samples at an asked rate, and the reading of a
 * paragraph by a system voice that builds on it. Generated tones give the conversion a known
 * length, pitch and peak, while the fallback tests let real flite voices speak. FallbackRig
 * supplies a temporary folder as the fallback's root, and listing that folder after a call shows
 * whether scratch files were cleaned up, on success as well as after a failure.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/NaturalVoices/AudioSamples.hpp"
#include "AurenSynthesis/NaturalVoices/NativeParagraphFallback.hpp"
#include "AurenSynthesis/SystemVoices/EspeakSpeechEngine.hpp"
#include "AurenSynthesis/SystemVoices/FliteSpeechEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace NativeParagraphFallbackTests {

namespace fs = std::filesystem;
using testsupport::thrownMessage;

// A 440 Hz tone of `frames` frames written as 16-bit WAV, the same in every channel.
void fallbackTestTone(const fs::path& path, int rate, int channels, int frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion returns from this helper alone, which is why it must be void; the calling
    // test carries on and fails on the file it cannot read.
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Samples are interleaved: in stereo, frame 1 fills indexes 2 and 3. The product
            // starts with a double, so dividing by the integer rate loses nothing.
            samples[static_cast<std::size_t>(i * channels + c)] = 0.5F * static_cast<float>(std::sin(2 * M_PI * 440 * i / rate));
        }
    }
    // This call counts frames, not single samples, so the channel count must not be multiplied in.
    sf_writef_float(file, samples.data(), frames);
    // Closing completes the file, so it has to happen before the test reads it back.
    sf_close(file);
}

// Zero crossings per second of a signal at `rate`: twice its frequency for a tone.
double fallbackTestCrossingsPerSecond(const std::vector<float>& samples, double rate) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // Zero counts as positive, so a wave passing exactly through a zero sample is counted
        // once, not twice.
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    // Empty input gives 0 / 0, a NaN, which fails the EXPECT_NEAR of the caller instead of passing
    // for silence.
    return crossings * rate / static_cast<double>(samples.size());
}

TEST(AudioSamples, MonoAtTheAskedRateFromOtherRatesAndStereo) {
    testsupport::TemporaryFolder folder;
    struct Row {
        const char* name;
        int rate;
        int channels;
    };
    // One rate has to be raised, one lowered with two channels to merge, and one is already right.
    for (const Row& row : {Row{"flite-rate.wav", 22050, 1}, Row{"stereo.wav", 44100, 2}, Row{"same.wav", 24000, 1}}) {
        fallbackTestTone(folder / row.name, row.rate, row.channels, row.rate);  // one second
        const std::vector<float> samples = AudioSamples::mono(folder / row.name, 24000);
        EXPECT_NEAR(static_cast<double>(samples.size()), 24000.0, 2.0) << row.name;
        // A 440 Hz tone crosses zero 880 times a second. Samples at 22050 Hz passed on without
        // resampling would measure about 958.
        EXPECT_NEAR(fallbackTestCrossingsPerSecond(samples, 24000), 880.0, 8.0) << row.name;
        float peak = 0;
        for (const float sample : samples) peak = std::max(peak, std::abs(sample));
        // Two equal channels must be averaged: added up, they would peak at 1.0 instead of 0.5.
        EXPECT_NEAR(peak, 0.5F, 0.02F) << row.name;
    }
    EXPECT_NE(thrownMessage([&] { AudioSamples::mono(folder / "missing.wav", 24000); }), "no error");
}

// Owns the root folder, so it has to outlive the fallback built on it; the tests declare it first.
struct FallbackRig {
    testsupport::TemporaryFolder folder;

    // Builds a new set of services on each call, so a test can replace one operation without
    // affecting another fallback.
    NativeParagraphFallback::Services services() const {
        NativeParagraphFallback::Services services = NativeParagraphFallback::Services::system(testsupport::testEnv());
        services.renderer.engines = {FliteSpeechEngine::shared(), EspeakSpeechEngine::shared()};
        services.renderer.environment = {{"LANG", "en_US.UTF-8"}};
        return services;
    }

    // Lists the names directly in the root. An empty list after a call means that its scratch
    // folder is gone.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST(NativeParagraphFallback, ReadsAParagraphAs24kHzMonoWithTheVoicesDisplayName) {
    FallbackRig rig;
    const NativeParagraphFallback fallback(rig.folder.path(), rig.services());
    // Fatal, because the next read passes no voice and expects this default to speak.
    ASSERT_EQ(fallback.defaultVoice("en-US"), "flite:slt");
    const NativeParagraphFallback::Read read = fallback.samples("The river was quiet that morning.", std::nullopt, "en-US", 24000);
    // The result carries the display name, without the engine prefix that the identifier has.
    EXPECT_EQ(read.voice, "slt");
    // flite speaks at its own rate: about two seconds of speech come back at 24 kHz.
    EXPECT_GT(read.samples.size(), 24000u);
    // The bounds of one to six seconds leave room for differences between flite builds, yet catch
    // a wrong rate or a cut reading.
    EXPECT_LT(read.samples.size(), 24000u * 6);
    float peak = 0;
    for (const float sample : read.samples) peak = std::max(peak, std::abs(sample));
    // A buffer of the right length could still be silent; this peak shows that there is sound in
    // it.
    EXPECT_GT(peak, 0.05F);
    EXPECT_TRUE(rig.leftovers().empty());

    const NativeParagraphFallback::Read named = fallback.samples("Hello there.", "flite:awb", "en-US", 24000);
    EXPECT_FALSE(named.samples.empty());
    EXPECT_EQ(named.voice, "awb");
    EXPECT_TRUE(rig.leftovers().empty());
}

TEST(NativeParagraphFallback, FailuresNameTheVoiceOrLanguageAndLeaveNoScratchFolder) {
    FallbackRig rig;
    NativeParagraphFallback::Services failing = rig.services();
    // Stands in for the conversion and fails at a point where the spoken file already exists, so
    // there is something to clean up. Its message must reach the caller unchanged.
    failing.convert = [](const fs::path& file, double) -> std::vector<float> {
        EXPECT_TRUE(fs::exists(file));
        throw AurenError::io("Could not convert speech.caf.");
    };
    const NativeParagraphFallback broken(rig.folder.path(), failing);
    EXPECT_EQ(thrownMessage([&] { broken.samples("Hello there.", std::nullopt, "en-US", 24000); }),
              "Could not convert speech.caf.");
    EXPECT_TRUE(rig.leftovers().empty());

    const NativeParagraphFallback fallback(rig.folder.path(), rig.services());
    // A voice asked for by name is not replaced by the default one: the error names the full
    // identifier and how to install it.
    EXPECT_EQ(thrownMessage([&] { fallback.samples("Hello.", "flite:gone", "en-US", 24000); }),
              "A paragraph the natural voice could not read needs the system voice flite:gone, which is not "
              "installed any more. Install it again with the system's package manager (espeak-ng or flite voices).");
    EXPECT_EQ(thrownMessage([&] { fallback.samples("Hello.", std::nullopt, "zz", 24000); }),
              "No system voice speaks zz to read a paragraph the natural voice could not.");
    // Asking for a default voice reports an unknown language with an empty result; only reading a
    // paragraph in it throws.
    EXPECT_EQ(fallback.defaultVoice("zz"), std::nullopt);
    EXPECT_TRUE(rig.leftovers().empty());

    // The root must exist beforehand. The fallback fails on an absent one and does not create it
    // on the way.
    const NativeParagraphFallback missingRoot(rig.folder / "gone", rig.services());
    EXPECT_NE(thrownMessage([&] { missingRoot.samples("Hello.", std::nullopt, "en-US", 24000); }), "no error");
    EXPECT_FALSE(fs::exists(rig.folder / "gone"));
}

}  // namespace NativeParagraphFallbackTests
}  // namespace auren
