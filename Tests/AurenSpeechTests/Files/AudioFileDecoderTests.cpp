/*
 * Decodes files that each test writes into its own temporary folder, and checks samples, rate,
 * early stopping and error messages.
 */
#include "AurenSpeech/Files/AudioFileDecoder.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "SpeechTestSupport.hpp"

namespace auren {
namespace {

using testsupport::messageOf;
// Collects all blocks; returning true asks for the next one. The decoder moves forward only, so a
// second call on the same file gives an empty vector.
std::vector<float> decodeAll(AudioFileDecoder& file, double rate) {
    std::vector<float> samples;
    file.decode(rate, [&](std::span<const float> block) {
        samples.insert(samples.end(), block.begin(), block.end());
        return true;
    });
    return samples;
}

TEST(AudioFileDecoder, DecodesWAVAndM4AToMonoAtTheRateAskedFor) {
    testsupport::TemporaryFolder folder;
    testsupport::writeSpeech(folder / "speech.wav", "testing one two three");
    testsupport::writeM4A(folder / "speech.wav", folder / "speech.m4a");
    const testsupport::Sound original = testsupport::readSound(folder / "speech.wav");

    auto wav = AudioFileDecoder::open(folder / "speech.wav");
    EXPECT_EQ(wav->sampleRate(), 16000);
    EXPECT_EQ(wav->channels(), 1);
    const std::vector<float> same = decodeAll(*wav, 16000);
    ASSERT_EQ(same.size(), original.samples.size());
    // Equal sizes are already asserted, so every 997th sample is enough to reveal a shift or a
    // wrong scale.
    for (std::size_t index = 0; index < same.size(); index += 997) EXPECT_NEAR(same[index], original.samples[index], 1e-4);
    EXPECT_TRUE(decodeAll(*wav, 16000).empty());  // decoded once

    auto m4a = AudioFileDecoder::open(folder / "speech.m4a");
    // 8000 is half the WAV's 16000, hence the halved length. The 1200 samples of slack below
    // amount to 0.15 s at this rate.
    const std::vector<float> resampled = decodeAll(*m4a, 8000);
    // AAC adds a little priming and padding; the length is half the original's.
    EXPECT_NEAR(static_cast<double>(resampled.size()), static_cast<double>(original.samples.size()) / 2, 1200);
}

TEST(AudioFileDecoder, AConsumerCanStopTheDecoding) {
    testsupport::TemporaryFolder folder;
    testsupport::writeSpeech(folder / "speech.wav", "one two three four five six");
    auto file = AudioFileDecoder::open(folder / "speech.wav");
    int blocks = 0;
    // Returns true for block 1 and false for block 2; a count of 3 would mean that decoding went
    // on after the refusal.
    file->decode(16000, [&](std::span<const float>) { return ++blocks < 2; });
    EXPECT_EQ(blocks, 2);
}

TEST(AudioFileDecoder, FilesThatCannotBeReadNameThemselves) {
    testsupport::TemporaryFolder folder;
    // The message gives the file name alone, without its folder.
    EXPECT_EQ(messageOf([&] { AudioFileDecoder::open(folder / "missing.wav"); }),
              "Cannot open missing.wav: No such file or directory.");
    testsupport::writeFile(folder / "notes.wav", "these are not sounds, only words in a text file\n");
    // Finding the prefix at position 0 tests how the message starts; the reason after it is left
    // open.
    EXPECT_EQ(messageOf([&] { AudioFileDecoder::open(folder / "notes.wav"); }).rfind("Cannot open notes.wav: ", 0), 0u);
}

}  // namespace
}  // namespace auren
