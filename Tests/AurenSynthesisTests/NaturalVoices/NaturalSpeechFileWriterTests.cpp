/*
 * Checks the writer that streams speech samples into an audio file, the one-call form that writes
 * a whole array, and the sink that guards a final output path. A writer is opened on a path, takes
 * appends of samples or silence, and must be closed before the file is read back with libsndfile.
 * Its callback receives the size of each buffer, which lets the tests see the chunking and also
 * make a write fail halfway. After a close or a failed append the writer refuses further audio.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenAudio/Dictation/DictationAudioFile.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalSpeechFileWriter.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalSpeechSink.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace NaturalSpeechFileWriterTests {

using testsupport::thrownMessage;

std::vector<float> writerTestTone(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = 0.8F * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    return samples;
}

// The zeroed info matters: if the file cannot be opened, the frame count stays 0 and the caller's
// comparison fails.
struct WriterTestRead {
    SF_INFO info{};
    std::vector<float> samples;
};

WriterTestRead writerTestRead(const std::filesystem::path& path) {
    WriterTestRead read;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &read.info);
    if (file == nullptr) return read;
    // The buffer holds frames times channels, while the read below counts in frames.
    read.samples.resize(static_cast<std::size_t>(read.info.frames * read.info.channels));
    sf_readf_float(file, read.samples.data(), read.info.frames);
    sf_close(file);
    return read;
}

TEST(NaturalSpeechFileWriter, WritesInBuffersOfAtMost65536FramesAndReadsBackAs16BitPCM) {
    testsupport::TemporaryFolder folder;
    // The upper-case extension shows that the format is chosen without regard to case.
    for (const char* name : {"speech.wav", "speech.CAF"}) {
        std::vector<std::size_t> chunks;
        NaturalSpeechFileWriter writer({folder / name, 24000, &SystemEnv::host(),
                                        [&chunks](std::size_t frames) { chunks.push_back(frames); }});
        const std::vector<float> samples = writerTestTone(100000);
        writer.append(samples);
        writer.append({});
        // 100000 frames are split into 65536 and the remaining 34464. The empty append reaches the
        // callback with nothing, so it adds no entry.
        EXPECT_EQ(chunks, (std::vector<std::size_t>{65536, 34464})) << name;
        EXPECT_EQ(writer.frames(), 100000);
        // The file is complete only once closed; the reading below depends on it.
        writer.close();

        const WriterTestRead read = writerTestRead(folder / name);
        EXPECT_EQ(read.info.samplerate, 24000) << name;
        EXPECT_EQ(read.info.channels, 1) << name;
        EXPECT_EQ(read.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << name;
        EXPECT_EQ(read.info.format & SF_FORMAT_TYPEMASK,
                  std::string(name).ends_with("wav") ? SF_FORMAT_WAV : SF_FORMAT_CAF) << name;
        ASSERT_EQ(read.samples.size(), samples.size()) << name;
        float worst = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) worst = std::max(worst, std::abs(read.samples[i] - samples[i]));
        // Going through 16-bit integers may move a sample by at most one step, 1 / 32768.
        EXPECT_LE(worst, 1.0F / 32768.0F) << name;
    }
}

TEST(NaturalSpeechFileWriter, SilenceAndTheFinishedStates) {
    testsupport::TemporaryFolder folder;
    std::vector<std::size_t> chunks;
    NaturalSpeechFileWriter writer({folder / "pause.wav", 24000, &SystemEnv::host(),
                                    [&chunks](std::size_t frames) { chunks.push_back(frames); }});
    // Seconds become frames at the writer's rate: 0.6 * 24000 is 14400.
    writer.appendSilence(0.6);
    EXPECT_EQ(writer.frames(), 14400);
    // A pause of zero or negative length is no error and writes nothing, not even an empty buffer.
    for (const double none : {0.0, -1.0}) writer.appendSilence(none);
    EXPECT_EQ(writer.frames(), 14400);
    writer.appendSilence(3.0);  // 72,000 frames: two buffers
    // Each append starts a buffer of its own: the second pause is split into 65536 and 6464 and
    // does not fill up the 14400 before it.
    EXPECT_EQ(chunks, (std::vector<std::size_t>{14400, 65536, 6464}));
    writer.close();
    // Closing twice is allowed and changes nothing.
    writer.close();
    EXPECT_EQ(thrownMessage([&] { writer.append(writerTestTone(10)); }), "The speech file is already finished.");
    EXPECT_EQ(thrownMessage([&] { writer.appendSilence(1); }), "The speech file is already finished.");
    // The count, 14400 + 72000, can still be read after closing, and the refused appends have not
    // changed it.
    EXPECT_EQ(writer.frames(), 86400);
    const WriterTestRead read = writerTestRead(folder / "pause.wav");
    EXPECT_EQ(read.info.frames, 86400);
    for (const float sample : read.samples) ASSERT_EQ(sample, 0.0F);
}

TEST(NaturalSpeechFileWriter, AFailedAppendLeavesTheWriterRefusing) {
    testsupport::TemporaryFolder folder;
    int calls = 0;
    // Throws on the second of the two buffers that 100000 frames need, so the append fails after
    // part of its work.
    NaturalSpeechFileWriter writer({folder / "cut.wav", 24000, &SystemEnv::host(), [&calls](std::size_t) {
                                        if (++calls == 2) throw std::runtime_error("disk full");
                                    }});
    EXPECT_EQ(thrownMessage([&] { writer.append(writerTestTone(100000)); }), "disk full");
    // Frames are counted only when a whole append succeeds, so a failed one adds nothing, although
    // audio may have reached the file.
    EXPECT_EQ(writer.frames(), 0);
    EXPECT_EQ(thrownMessage([&] { writer.append(writerTestTone(1)); }), "The speech file is already finished.");
    writer.close();
    // Closing still works after the failure, and the file holds both buffers: the callback runs
    // after its buffer is written. The length of the file and frames() therefore differ here.
    EXPECT_EQ(writerTestRead(folder / "cut.wav").info.frames, 100000);
}

TEST(NaturalSpeechFileWriter, UnsupportedFormatsAreRefusedWithTheExtensionInLowerCase) {
    testsupport::TemporaryFolder folder;
    struct Row {
        const char* name;
        const char* message;
    };
    // The message shows the extension in lower case, and a bare dot for a name without one.
    for (const Row& row : {Row{"x.FLAC", "Unsupported speech output format .flac; use wav, caf, or m4a."},
                           Row{"x.flac", "Unsupported speech output format .flac; use wav, caf, or m4a."},
                           Row{"noextension", "Unsupported speech output format .; use wav, caf, or m4a."}}) {
        EXPECT_EQ(thrownMessage([&] { NaturalSpeechFileWriter({folder / row.name, 24000, &SystemEnv::host(), {}}); }), row.message);
        // The format is checked before the file is created, so a refusal leaves nothing on disk.
        EXPECT_FALSE(std::filesystem::exists(folder / row.name)) << row.name;
    }
}

TEST(NaturalSpeechFile, WritesAWholeArrayAsAACInM4A) {
    testsupport::TemporaryFolder folder;
    NaturalSpeechFile::write(writerTestTone(48000), 24000, folder / "check.m4a", testsupport::testEnv());
    // 48000 samples at 24 kHz are two seconds. AAC stores audio in packets of fixed size, so the
    // length is only compared to within 0.05 s.
    EXPECT_NEAR(DictationAudioFile::seconds(folder / "check.m4a"), 2.0, 0.05);
}

TEST(NaturalSpeechSink, RefusesAnExistingFinalOutputAndMakesNoTemporary) {
    testsupport::TemporaryFolder folder;
    const std::filesystem::path final = folder / "book.wav";
    const std::filesystem::path temporary = folder / ".book-temporary.wav";
    testsupport::writeFile(final, "taken");
    // The final path is checked first: the caller learns of the conflict before any audio is made,
    // and no temporary is left behind.
    EXPECT_EQ(thrownMessage([&] { NaturalSpeechSink::open(temporary, final, 24000, testsupport::testEnv()); }),
              "Speech output already exists: " + final.string());
    EXPECT_FALSE(std::filesystem::exists(temporary));

    std::filesystem::remove(final);
    const auto sink = NaturalSpeechSink::open(temporary, final, 24000, testsupport::testEnv());
    sink->use([](NaturalSpeechFileWriter& writer) {
        writer.appendSilence(0.5);
        writer.close();
    });
    // Further calls of use() reach the same writer, even a closed one, and hand back what the
    // callable returns.
    EXPECT_EQ(sink->use([](NaturalSpeechFileWriter& writer) { return writer.frames(); }), 12000);
    // The audio is in the temporary file, 0.5 * 24000 frames of it; closing the writer has not
    // moved it.
    EXPECT_EQ(writerTestRead(temporary).info.frames, 12000);
}

}  // namespace NaturalSpeechFileWriterTests
}  // namespace auren
