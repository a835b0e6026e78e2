/*
 * Writes small audio files, some damaged or misleading, and compares what the decoder yields with
 * the samples written or with what the ffmpeg tool decodes. Decoding takes two stages,
 * constructing the decoder on a path and then running it with a callback that receives blocks of
 * interleaved floats. Either stage may throw, so the refusal tests wrap both in one try block. Log
 * capture starts just before the decoder is built where the number of reported lines matters. The
 * tests need /usr/bin/ffmpeg with its AAC, libvorbis and libmp3lame encoders.
 */
#include "AurenAudio/Files/AudioFileDecoder.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace AudioFileDecoderTests {

namespace fs = std::filesystem;

// One second of a stereo tone (left 440 Hz, right silent) as a 16-bit WAV;
// returns the samples written, channels side by side.
std::vector<float> writeStereoWAV(const fs::path& path, int rate) {
    // Holds two floats a frame, left then right, so a rate of 44100 gives 88200 samples. The
    // silent right channel makes swapped or mixed channels show up.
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
    // The count is in frames, not samples: rate frames are taken from twice as many floats.
    sf_writef_float(file, samples.data(), rate);
    // Closing completes the header and flushes the data, so the file must not be read before this.
    sf_close(file);
    return samples;
}

std::vector<float> decodeAll(AudioFileDecoder& decoder) {
    std::vector<float> samples;
    // A span owns nothing, so each block is copied while the callback runs.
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
    // The stride is odd, so the checks alternate between channels: index 0 is left, 331 right, 662
    // left. One 16-bit step is about 0.00003, so the tolerance covers some three steps of
    // rounding.
    for (std::size_t index = 0; index < decoded.size(); index += 331) EXPECT_NEAR(decoded[index], written[index], 1e-4);

    ASSERT_EQ(testsupport::ChildProcess::run("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-i",
                                                                  (folder / "tone.wav").string(), "-c:a", "aac",
                                                                  (folder / "tone.m4a").string()}),
              0);
    // The size check below allows 2 * 2048 samples, that is 2048 frames for two channels or two
    // AAC frames of 1024, about 46 ms.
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
    // Puts a click on the left channel at frames 0, 3001 and so on up to 42014, which makes 15 in
    // the second.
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
    // Each sample takes four bytes in the raw file, which has no header, so the file's size alone
    // gives the count.
    std::vector<float> expected(raw.size() / sizeof(float));
    // Copies the bytes instead of casting the pointer, which would break the aliasing rules. The
    // raw floats are little-endian, so this counts on a host of the same order.
    std::memcpy(expected.data(), raw.data(), expected.size() * sizeof(float));

    AudioFileDecoder ogg(folder / "clicks.ogg");
    std::vector<std::size_t> sizes;
    std::vector<float> decoded;
    ogg.run([&](std::span<const float> block) {
        sizes.push_back(block.size());
        decoded.insert(decoded.end(), block.begin(), block.end());
    });
    // unique drops only neighbouring duplicates, so the sizes are sorted first: 256, 2048, 256
    // would count as three unsorted and as two sorted. More than one distinct size proves that the
    // stream did switch blocks.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_GT(std::unique(sizes.begin(), sizes.end()) - sizes.begin(), 1);
    ASSERT_EQ(decoded.size(), expected.size());
    // Exact equality is fair although Vorbis is lossy, because both sides decode the same ogg
    // file.
    EXPECT_EQ(decoded, expected);
}

// A 16-bit stereo WAV's audio starts right after its "data" chunk header.
std::size_t wavDataStart(const std::string& bytes) { return bytes.find("data") + 8; }

TEST(AudioFileDecoder, SkipsDamagedDataAndDecodesTheRest) {
    struct Case {
        const char* name;
        // Makes the file; returns the samples of the whole frames it still
        // holds, or the least number that must decode from a lossy one.
        std::function<std::size_t(const fs::path&)> make;
        bool exact;  // the decoded samples are the ones left in the file
    };
    testsupport::TemporaryFolder folder;
    // Each WAV case overwrites this with the samples it wrote, and the comparison in the loop
    // reads it right after make has run.
    std::vector<float> written;
    const auto cutWAV = [&](std::size_t cut) {
        // The cut is captured by value because the parameter is gone by the time the returned
        // function runs. The folder's neighbours in the capture outlive it and go by reference.
        return [&, cut](const fs::path& path) {
            written = writeStereoWAV(path, 8000);
            // A recording cut off partway through a frame.
            std::string bytes = testsupport::readFile(path);
            bytes.resize(bytes.size() - cut);
            testsupport::writeFile(path, bytes);
            // A frame is 4 bytes and 2 samples, and the integer division drops a partial frame. Of
            // 32000 audio bytes, cutting 1 or 3 leaves 7999 whole frames or 15998 samples, and
            // cutting 5 leaves 7998 frames or 15996 samples.
            return (bytes.size() - wavDataStart(bytes)) / 4 * 2;
        };
    };
    const std::vector<Case> cases{
        {"cut1.wav", cutWAV(1), true},
        {"cut3.wav", cutWAV(3), true},
        {"cut5.wav", cutWAV(5), true},
        {"damaged.mp3",
         [&](const fs::path& path) {
             writeStereoWAV(folder / "tone.wav", 44100);
             // An ASSERT would return without a value, which a function that returns a count
             // cannot do, so this is an EXPECT.
             EXPECT_EQ(testsupport::ChildProcess::run("/usr/bin/ffmpeg",
                                                      {"-nostdin", "-loglevel", "error", "-y", "-i",
                                                       (folder / "tone.wav").string(), "-c:a", "libmp3lame",
                                                       path.string()}),
                       0);
             // Garbage over a few frames in the middle.
             std::string bytes = testsupport::readFile(path);
             // Overwrites 700 bytes from the middle on with values from 0xF9 to 0xFF, leaving the
             // start of the file intact.
             for (std::size_t index = bytes.size() / 2; index < bytes.size() / 2 + 700; ++index) {
                 bytes[index] = static_cast<char>(0xFF - index % 7);
             }
             testsupport::writeFile(path, bytes);
             // 79380 of the 88200 samples must survive, so the damage may cost at most a tenth of
             // the second.
             return std::size_t{2 * 44100 * 9 / 10};
         },
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path path = folder / test.name;
        const std::size_t expected = test.make(path);
        // Starts after the file is made and before the decoder exists, so the lines counted below
        // belong to this one decoding.
        LogCapture capture;
        AudioFileDecoder decoder(path);
        std::vector<float> decoded;
        try {
            decoded = decodeAll(decoder);
        } catch (const AurenError& error) {
            ADD_FAILURE() << error.what();
            // Moves on to the next case, since there are no samples to compare.
            continue;
        }
        if (test.exact) {
            EXPECT_EQ(decoded.size(), expected);
            // The surplus is already reported, and comparing it would go beyond the samples the
            // cut file holds.
            if (decoded.size() > expected) continue;
            for (std::size_t index = 0; index < decoded.size(); ++index) {
                // Stops at the first mismatch instead of reporting thousands of them.
                ASSERT_NEAR(decoded[index], written[index], 1e-4) << index;
            }
        } else {
            EXPECT_GE(decoded.size(), expected);
            // The room above the original length is two MP3 frames of 1152 samples in each
            // channel, 4608 samples in all, so damage may not be padded out at length.
            EXPECT_LE(decoded.size(), 2 * 44100 + 2 * 2 * 1152);
        }
        // Skipped damage is told once, however many packets it spans.
        std::size_t told = 0;
        for (const std::string& message : capture.messages("ffmpeg")) {
            if (message.find("has damaged data") != std::string::npos) ++told;
        }
        // Holds for the cut WAVs as well: the partial frame at the end counts as damage and is
        // reported.
        EXPECT_EQ(told, 1U);
    }
}

TEST(AudioFileDecoder, AFileOfNothingButDamageStillFails) {
    testsupport::TemporaryFolder folder;
    writeStereoWAV(folder / "tone.wav", 8000);
    const std::string wav = testsupport::readFile(folder / "tone.wav");
    std::string garbage(4000, '\0');
    // A fixed formula gives the same bytes on each run, with values from 0 to 250.
    for (std::size_t index = 0; index < garbage.size(); ++index) garbage[index] = static_cast<char>(index * 37 % 251);
    // The two cases fail for different causes, no recognisable container and a valid header with 3
    // of the 4 bytes of a frame, yet must give the same message.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"garbage.wav", garbage},
        // A header and less than one frame of audio.
        {"sliver.wav", wav.substr(0, wavDataStart(wav) + 3)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        testsupport::writeFile(folder / name, bytes);
        try {
            AudioFileDecoder decoder(folder / name);
            decodeAll(decoder);
            ADD_FAILURE() << "decoded";
        } catch (const AurenError& error) {
            // The message names the file without its folder.
            EXPECT_EQ(std::string(error.what()),
                      "Cannot read the audio file " + name + ": Invalid data found when processing input.");
        }
    }
}

// A file that holds an image and no sound is refused before any image
// decoder looks into it, so none of their lines reach the log.
TEST(AudioFileDecoder, AnImageIsRefusedWithoutStartingItsDecoder) {
    testsupport::TemporaryFolder folder;
    // The explicit lengths keep the zero bytes, at which a plain C string would end. Both begin
    // with the 8-byte PNG signature, one followed by zeros and the other by the start of an IHDR
    // chunk, under names that claim to be audio.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"note.wav", std::string("\x89PNG\r\n\x1a\n\0\0\0\0\0", 13)},
        {"cover.mp3", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        testsupport::writeFile(folder / name, bytes);
        LogCapture capture;
        try {
            AudioFileDecoder decoder(folder / name);
            decodeAll(decoder);
            ADD_FAILURE() << "decoded";
        } catch (const AurenError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot read the audio file " + name + ": Stream not found.");
        }
        // Not a single line may appear, not even a harmless one, since a decoder that looked at
        // the image might log something.
        EXPECT_EQ(capture.messages("ffmpeg"), std::vector<std::string>{});
    }
}

// A file that names other files (an HLS playlist, an FFmpeg concatenation
// list), whatever its name, is not followed to them: only the named file is
// ever read.
TEST(AudioFileDecoder, AFileThatNamesOtherFilesIsRefusedNotFollowed) {
    testsupport::TemporaryFolder folder;
    fs::create_directories(folder / "elsewhere");
    // The files named by the lists are real and decodable, so a refusal cannot be put down to a
    // missing target.
    writeStereoWAV(folder / "elsewhere" / "private.wav", 8000);
    ASSERT_EQ(testsupport::ChildProcess::run("/usr/bin/ffmpeg",
                                             {"-nostdin", "-loglevel", "error", "-i",
                                              (folder / "elsewhere" / "private.wav").string(), "-c:a", "aac",
                                              (folder / "elsewhere" / "private.m4a").string()}),
              0);
    fs::create_directories(folder / "inbox");
    // The playlist gives an absolute path into another folder, while the concatenation list gives
    // a relative name beside itself, so both ways of reaching a second file are tried.
    const std::vector<std::pair<fs::path, std::string>> cases{
        {folder / "inbox" / "meeting.flac",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\n" + (folder / "elsewhere" / "private.m4a").string() +
             "\n#EXT-X-ENDLIST\n"},
        {folder / "elsewhere" / "notes.mp3", "ffconcat version 1.0\nfile private.wav\n"},
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(path.filename().string());
        testsupport::writeFile(path, text);
        std::size_t decoded = 0;
        try {
            AudioFileDecoder decoder(path);
            decoded = decodeAll(decoder).size();
            ADD_FAILURE() << "decoded " << decoded << " samples";
        } catch (const AurenError& error) {
            // Only the beginning is compared, so the reason after the colon may differ between the
            // two formats.
            EXPECT_TRUE(std::string(error.what()).starts_with("Cannot read the audio file " +
                                                               path.filename().string() + ": "))
                << error.what();
        }
    }
}

}  // namespace AudioFileDecoderTests
}  // namespace auren
