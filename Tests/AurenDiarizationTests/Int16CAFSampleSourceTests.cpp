/*
 * Opens audio files made on the spot in a temporary folder and checks what the sample source reads
 * and what it refuses. Valid tracks come from writeRenderedTrack; faulty ones are such a track
 * changed at byte level, sound files of another format, or paths that are no plain file. Refusals
 * are compared by their full sentence, which errorOpening collects from the constructor, before
 * any sample is read.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Int16CAFSampleSource.hpp"
#include "DiarizationTestSupport.hpp"

namespace auren {
namespace Int16CAFSampleSourceTests {

using namespace auren::testsupport;

std::string errorOpening(const fs::path& path) {
    return thrownMessage([&] { Int16CAFSampleSource source(path); });
}

// Overwrites big-endian bytes of a fixture at `offset`.
void patch(const fs::path& path, std::size_t offset, std::uint64_t value, std::size_t width) {
    // The whole file is read, changed in place and written back, so it must already hold offset +
    // width bytes. The highest byte goes first: value 12 with width 8 becomes seven zero bytes and
    // then 12.
    std::string bytes = readFile(path);
    for (std::size_t i = 0; i < width; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
    }
    writeFile(path, bytes);
}

// A CAF file opens with an 8-byte header, and each chunk with 12 bytes, a 4-byte type and an
// 8-byte size. The rate is the first field of the description, at byte 20.
constexpr std::size_t descRateOffset = 8 + 12;                // the sample rate in the description chunk
// Past the description's 32 bytes and the data chunk's 4-byte type, at byte 56. The size counts a
// 4-byte edit count as well as the samples.
constexpr std::size_t dataSizeOffset = 8 + 12 + 32 + 4;       // the data chunk's size

TEST(Int16CAFSampleSource, ARenderedTrackIsReadSampleBySample) {
    TemporaryFolder folder;
    const fs::path track = folder / "mic.caf";
    writeRenderedTrack(track, {-32768, -1, 0, 1, 32767});
    const Int16CAFSampleSource source(track);
    EXPECT_EQ(source.sampleCount(), 5);
    EXPECT_EQ(source.dataOffset(), Int16CAFWriter::headerBytes);

    std::vector<float> samples(20, 9.0f);
    // The request runs from 10 samples before the track to 5 past its end. Positions outside the
    // track are written as zeros, so none of the 9s may remain.
    source.copySamples(samples.data(), -10, 20);
    std::vector<float> expected(10, 0.0f);
    // Dividing by 32768 maps -32768 to exactly -1 and leaves 32767 just below 1.
    for (const float value : {-1.0f, -1.0f / 32768, 0.0f, 1.0f / 32768, 32767.0f / 32768}) expected.push_back(value);
    expected.resize(20, 0.0f);
    EXPECT_EQ(samples, expected);

    std::vector<float> past(4, 9.0f);
    source.copySamples(past.data(), 5, 4);
    EXPECT_EQ(past, std::vector<float>(4, 0.0f));
    std::vector<float> untouched(2, 9.0f);
    source.copySamples(untouched.data(), 0, 0);
    EXPECT_EQ(untouched, std::vector<float>(2, 9.0f));
}

TEST(Int16CAFSampleSource, AnEmptyDataChunkGivesNoSamples) {
    TemporaryFolder folder;
    const fs::path track = folder / "silent.caf";
    // A header with no samples is a valid track, unlike the file of no bytes refused further down.
    writeRenderedTrack(track, {});
    EXPECT_EQ(Int16CAFSampleSource(track).sampleCount(), 0);
}

TEST(Int16CAFSampleSource, ADataChunkOfUnknownSizeRunsToTheEndAndAnOddByteIsDropped) {
    TemporaryFolder folder;
    const fs::path track = folder / "open.caf";
    writeRenderedTrack(track, {1, 2, 3});
    // All ones is -1 in the signed size field, CAF's mark for a data chunk that runs to the end of
    // the file.
    patch(track, dataSizeOffset, ~std::uint64_t{0}, 8);
    // Three samples take 6 bytes and the added one makes 7, which holds 3 whole samples.
    writeFile(track, readFile(track) + "\x01");
    EXPECT_EQ(Int16CAFSampleSource(track).sampleCount(), 3);
}

struct RefusedCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    // Built from the path, since the temporary folder, and with it the expected text, changes from
    // case to case.
    std::string (*sentence)(const fs::path&);
};

TEST(Int16CAFSampleSource, FilesThatAreNotTheRenderedFormatAreRefusedWithTheirSentence) {
    const std::vector<RefusedCase> cases{
        {"48 kHz stereo float",
         [](const fs::path& p) { writeSoundFile(p, SF_FORMAT_CAF | SF_FORMAT_FLOAT | SF_ENDIAN_LITTLE, 48000, 2); },
         [](const fs::path& p) {
             return "Speaker labelling needs 16 kHz mono 16-bit little-endian integer PCM; " + p.string() +
                    " is 48000 Hz, 2 channel(s), 32-bit float.";
         }},
        {"16 kHz mono big-endian 16-bit",
         [](const fs::path& p) { writeSoundFile(p, SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 16000, 1); },
         [](const fs::path& p) {
             return "Speaker labelling needs 16 kHz mono 16-bit little-endian integer PCM; " + p.string() +
                    " is 16000 Hz, 1 channel(s), 16-bit integer big-endian.";
         }},
        {"a WAV file", [](const fs::path& p) { writeSoundFile(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1); },
         [](const fs::path& p) { return "The rendered audio " + p.string() + " is not a readable CAF file."; }},
        {"a rate that is not finite",
         [](const fs::path& p) {
             writeRenderedTrack(p, {1, 2});
             patch(p, descRateOffset, std::bit_cast<std::uint64_t>(std::nan("")), 8);
         },
         [](const fs::path& p) { return "The rendered audio " + p.string() + " is not a readable CAF file."; }},
        {"a rate with a fraction",
         [](const fs::path& p) {
             writeRenderedTrack(p, {1, 2});
             patch(p, descRateOffset, std::bit_cast<std::uint64_t>(16000.5), 8);
         },
         [](const fs::path& p) {
             // The rate is judged with its fraction: 16000.5 is refused although the sentence
             // shows 16000 Hz.
             return "Speaker labelling needs 16 kHz mono 16-bit little-endian integer PCM; " + p.string() +
                    " is 16000 Hz, 1 channel(s), 16-bit integer.";
         }},
        {"audio data past the end",
         [](const fs::path& p) {
             writeRenderedTrack(p, {1, 2, 3});
             // The edit count and four samples make 12 bytes, but the file holds three samples, so
             // the declared chunk ends 2 bytes past the file.
             patch(p, dataSizeOffset, 4 + 2 * 4, 8);
         },
         [](const fs::path& p) { return "The rendered audio " + p.string() + " ends before its declared length."; }},
        {"a header cut short",
         [](const fs::path& p) {
             writeRenderedTrack(p, {1, 2, 3});
             // 30 bytes end inside the description, whose fields run from byte 20 to 52.
             writeFile(p, readFile(p).substr(0, 30));
         },
         [](const fs::path& p) { return "The rendered audio " + p.string() + " is not a readable CAF file."; }},
        {"an empty file", [](const fs::path& p) { writeFile(p, ""); },
         [](const fs::path& p) { return "The rendered audio " + p.string() + " is empty or not a regular file."; }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         [](const fs::path& p) { return "The rendered audio " + p.string() + " is empty or not a regular file."; }},
        {"a symbolic link",
         [](const fs::path& p) {
             writeRenderedTrack(p.string() + ".real", {1});
             // The target is a valid track, so it is the link itself that is refused. The wording
             // is the system's text for ELOOP, which open gives for a link under O_NOFOLLOW.
             fs::create_symlink(p.string() + ".real", p);
         },
         [](const fs::path& p) {
             return "Cannot open the rendered audio " + p.string() + ": Too many levels of symbolic links.";
         }},
        {"a missing file", [](const fs::path&) {},
         [](const fs::path& p) { return "Cannot open the rendered audio " + p.string() + ": No such file or directory."; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, because they share the name track.caf and one of them needs
        // it to be absent.
        TemporaryFolder folder;
        const fs::path path = folder / "track.caf";
        c.make(path);
        EXPECT_EQ(errorOpening(path), c.sentence(path));
    }
}

}  // namespace Int16CAFSampleSourceTests
}  // namespace auren
