#include "AurenAudio/Files/AudioFileDecoder.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace AudioFileDecoderTests {

namespace fs = std::filesystem;

// One second of a stereo tone (left 440 Hz, right silent) as a 16-bit WAV;
// returns the samples written, channels side by side.
std::vector<float> writeStereoWAV(const fs::path& path, int rate) {
    std::vector<float> samples;
    for (int frame = 0; frame < rate; ++frame) {
        samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * frame / rate)));
        samples.push_back(0.0F);
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(file, samples.data(), rate);
    sf_close(file);
    return samples;
}

std::vector<float> decodeAll(AudioFileDecoder& decoder) {
    std::vector<float> samples;
    decoder.run([&](std::span<const float> block) { samples.insert(samples.end(), block.begin(), block.end()); });
    return samples;
}

TEST(AudioFileDecoder, DecodesAtTheFilesOwnRateAndChannels) {
    testsupport::TemporaryFolder folder;
    const std::vector<float> written = writeStereoWAV(folder / "tone.wav", 44100);
    AudioFileDecoder wav(folder / "tone.wav");
    EXPECT_EQ(wav.sampleRate(), 44100);
    EXPECT_EQ(wav.channels(), 2);
    const std::vector<float> decoded = decodeAll(wav);
    ASSERT_EQ(decoded.size(), written.size());
    for (std::size_t index = 0; index < decoded.size(); index += 331) EXPECT_NEAR(decoded[index], written[index], 1e-4);

    ASSERT_EQ(testsupport::ChildProcess::run("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-i",
                                                                  (folder / "tone.wav").string(), "-c:a", "aac",
                                                                  (folder / "tone.m4a").string()}),
              0);
    AudioFileDecoder m4a(folder / "tone.m4a");
    EXPECT_EQ(m4a.sampleRate(), 44100);
    EXPECT_EQ(m4a.channels(), 2);
    // AAC adds a little priming and padding.
    EXPECT_NEAR(static_cast<double>(decodeAll(m4a).size()), static_cast<double>(written.size()), 2 * 2048);
}

TEST(AudioFileDecoder, GivesEveryBlockOfACodecWhoseBlocksChangeSize) {
    // Clicks in silence make the Vorbis encoder switch between short and
    // long blocks, so that decoded blocks come in several sizes.
    testsupport::TemporaryFolder folder;
    constexpr int rate = 44100;
    std::vector<float> clicks(2 * rate, 0.0F);
    for (std::size_t frame = 0; frame < clicks.size() / 2; frame += 3001) clicks[2 * frame] = 0.9F;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((folder / "clicks.wav").c_str(), SFM_WRITE, &info);
    sf_writef_float(file, clicks.data(), rate);
    sf_close(file);
    ASSERT_EQ(testsupport::ChildProcess::run("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-i",
                                                                  (folder / "clicks.wav").string(), "-c:a",
                                                                  "libvorbis", (folder / "clicks.ogg").string()}),
              0);
    // The same stream decoded by FFmpeg's own tool, as 32-bit floats.
    ASSERT_EQ(testsupport::ChildProcess::run("/usr/bin/ffmpeg",
                                             {"-nostdin", "-loglevel", "error", "-i", (folder / "clicks.ogg").string(),
                                              "-f", "f32le", "-c:a", "pcm_f32le", (folder / "clicks.raw").string()}),
              0);
    const std::string raw = testsupport::readFile(folder / "clicks.raw");
    std::vector<float> expected(raw.size() / sizeof(float));
    std::memcpy(expected.data(), raw.data(), expected.size() * sizeof(float));

    AudioFileDecoder ogg(folder / "clicks.ogg");
    std::vector<std::size_t> sizes;
    std::vector<float> decoded;
    ogg.run([&](std::span<const float> block) {
        sizes.push_back(block.size());
        decoded.insert(decoded.end(), block.begin(), block.end());
    });
    std::sort(sizes.begin(), sizes.end());
    EXPECT_GT(std::unique(sizes.begin(), sizes.end()) - sizes.begin(), 1);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_EQ(decoded, expected);
}

}  // namespace AudioFileDecoderTests
}  // namespace auren
