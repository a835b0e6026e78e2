/*
 * Writes PCM files whose samples count up and down, then checks that the reader returns those
 * frames, its progress and whether a file was cut off. A reader moves forward only: repeated reads
 * fill a vector with up to a given number of frames until one returns 0, and readBlocks must
 * deliver the same frames through a callback. Because the value of a sample follows from its frame
 * number, lost, repeated or shifted frames show up as wrong values. The truncation test copies a
 * prefix of a whole file and reads it to the end.
 */
#include "AurenAudio/Files/AudioFileReader.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace AudioFileReaderTests {

namespace fs = std::filesystem;

// A 16-bit stereo WAV (or file of another `format`) of `frames` frames
// counting up (left) and down (right).
void writeCountingWAV(const fs::path& path, int frames, int format = SF_FORMAT_WAV) {
    std::vector<short> samples;
    for (int frame = 0; frame < frames; ++frame) {
        // The remainder keeps values inside the 16-bit range: frame 29999 gives 29999 and frame
        // 30000 starts again at 0.
        samples.push_back(static_cast<short>(frame % 30000));
        samples.push_back(static_cast<short>(-(frame % 30000)));
    }
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
}

TEST(AudioFileReader, ReadsWholeFramesInBlocksOfAnySizeWithHowFarItGot) {
    testsupport::TemporaryFolder folder;
    writeCountingWAV(folder / "counting.wav", 20000);
    // The 20000 frames come as 20 full blocks of 1000, as four of 4096 and a rest of 3616, or as
    // one block smaller than the capacity of 30000.
    for (const std::size_t capacity : {std::size_t{1000}, std::size_t{4096}, std::size_t{30000}}) {
        SCOPED_TRACE(capacity);
        const auto reader = AudioFileReader::open(folder / "counting.wav");
        EXPECT_EQ(reader->sampleRate(), 8000);
        EXPECT_EQ(reader->channels(), 2);
        EXPECT_EQ(reader->lengthFrames(), 20000);
        EXPECT_TRUE(reader->hasFrames());
        EXPECT_EQ(reader->fractionRead(), 0.0);
        std::vector<float> samples;
        std::size_t total = 0;
        double fraction = 0;
        while (const std::size_t frames = reader->read(samples, capacity)) {
            ASSERT_LE(frames, capacity);
            // The vector holds just this block, two samples a frame, so each read replaces what
            // the last one left.
            ASSERT_EQ(samples.size(), 2 * frames);
            for (std::size_t frame = 0; frame < frames; frame += 997) {
                // A 16-bit value divided by 32768 is exact in a float, as 16384 gives 0.5, so the
                // comparison needs no tolerance. At frame 0 the right channel's expected -0.0
                // still equals 0.0.
                const auto expected = static_cast<float>(static_cast<int>((total + frame) % 30000)) / 32768.0F;
                ASSERT_EQ(samples[2 * frame], expected) << total + frame;
                ASSERT_EQ(samples[2 * frame + 1], -expected) << total + frame;
            }
            total += frames;
            EXPECT_GT(reader->fractionRead(), fraction);
            fraction = reader->fractionRead();
            // Only the last block may be shorter than the capacity.
            if (total < 20000) EXPECT_EQ(frames, capacity);
        }
        EXPECT_EQ(total, 20000U);
        EXPECT_EQ(reader->fractionRead(), 1.0);
        // Reading again after the end has been reached stays harmless: it returns 0 and leaves the
        // vector empty.
        EXPECT_EQ(reader->read(samples, capacity), 0U);
        EXPECT_TRUE(samples.empty());
    }
}

TEST(AudioFileReader, HandsTheSameFramesInBlocksAsItReads) {
    testsupport::TemporaryFolder folder;
    writeCountingWAV(folder / "counting.wav", 20000);
    for (const std::size_t capacity : {std::size_t{1000}, std::size_t{4096}, std::size_t{30000}}) {
        SCOPED_TRACE(capacity);
        const auto copying = AudioFileReader::open(folder / "counting.wav");
        // A second reader on the same file keeps its own position, so the two can advance in step
        // and be compared after each call.
        const auto handing = AudioFileReader::open(folder / "counting.wav");
        std::vector<float> read;
        for (;;) {
            const std::size_t frames = copying->read(read, capacity);
            std::vector<float> handed;
            // One call may hand over several blocks, so they are joined before the comparison.
            // Each must be non-empty and hold whole stereo frames.
            const std::size_t handedFrames = handing->readBlocks(capacity, [&](std::span<const float> block) {
                EXPECT_FALSE(block.empty());
                EXPECT_EQ(block.size() % 2, 0U);
                handed.insert(handed.end(), block.begin(), block.end());
            });
            ASSERT_EQ(handedFrames, frames);
            ASSERT_EQ(handed, read);
            EXPECT_EQ(handing->fractionRead(), copying->fractionRead());
            // Leaves only after the comparisons, so the call at the end is checked too: no frames,
            // nothing handed over and equal progress.
            if (frames == 0) break;
        }
    }
}

TEST(AudioFileReader, AnEmptyFileHasNoFrames) {
    testsupport::TemporaryFolder folder;
    writeCountingWAV(folder / "empty.wav", 0);
    const auto reader = AudioFileReader::open(folder / "empty.wav");
    EXPECT_FALSE(reader->hasFrames());
    // Starts with one sample, so an empty vector afterwards proves that read cleared it.
    std::vector<float> samples{1.0F};
    EXPECT_EQ(reader->read(samples, 4096), 0U);
    EXPECT_TRUE(samples.empty());
}

TEST(AudioFileReader, TellsAFileCutOffFromAWholeOne) {
    testsupport::TemporaryFolder folder;
    writeCountingWAV(folder / "counting.wav", 20000);
    writeCountingWAV(folder / "counting.aiff", 20000, SF_FORMAT_AIFF);
    writeCountingWAV(folder / "counting.flac", 20000, SF_FORMAT_FLAC);
    writeCountingWAV(folder / "ten.aiff", 10, SF_FORMAT_AIFF);
    const auto bytesOf = [&](const std::string& name) { return testsupport::readFile(folder / name).size(); };
    // A WAV: the 44-byte header, then 4 bytes a frame; its header's length is
    // not kept by the container, which marks the block it could not read
    // whole. The others' headers state their length.
    const struct {
        std::string what;
        std::string file;
        std::size_t bytes;
        // Left empty where the number of frames that survive the cut is not foreseen, as for a
        // FLAC cut in half.
        std::optional<std::size_t> frames;
        bool cutShort;
        // Expected only where the cut falls within the first block. A file cut later has cutShort
        // alone.
        bool cutBeforeAudio;
    } cases[] = {
        {"whole", "counting.wav", bytesOf("counting.wav"), 20000, false, false},
        {"cut off after 12345 frames and half a frame", "counting.wav", 44 + 4 * 12345 + 2, 12345, true, false},
        {"cut off within its first block", "counting.wav", 44 + 4 * 10, 10, true, true},
        {"an AIFF whole", "counting.aiff", bytesOf("counting.aiff"), 20000, false, false},
        {"an AIFF cut off half way", "counting.aiff", bytesOf("counting.aiff") / 2, std::nullopt, true, false},
        {"an AIFF cut off within its first block", "counting.aiff", 200, std::nullopt, true, true},
        {"an AIFF of ten frames", "ten.aiff", bytesOf("ten.aiff"), 10, false, false},
        {"a FLAC whole", "counting.flac", bytesOf("counting.flac"), 20000, false, false},
        {"a FLAC cut off half way", "counting.flac", bytesOf("counting.flac") / 2, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The prefix goes to a copy under another name, since later cases still need the whole
        // file, and the extension is kept.
        const fs::path copy = folder / ("copy-" + c.file);
        testsupport::writeFile(copy, testsupport::readFile(folder / c.file).substr(0, c.bytes));
        const auto reader = AudioFileReader::open(copy);
        ASSERT_TRUE(reader->hasFrames());
        // The first block tells a file cut off within it.
        EXPECT_EQ(reader->cutBeforeAudio(), c.cutBeforeAudio);
        std::vector<float> samples;
        std::size_t total = 0;
        while (const std::size_t frames = reader->read(samples, 4096)) total += frames;
        if (c.frames) EXPECT_EQ(total, *c.frames);
        // Asked only after reading to the end, because a cut beyond the first block need not be
        // known before.
        EXPECT_EQ(reader->cutShort(), c.cutShort) << total << " frames";
        EXPECT_EQ(reader->cutBeforeAudio(), c.cutBeforeAudio);
    }
}

}  // namespace AudioFileReaderTests
}  // namespace auren
