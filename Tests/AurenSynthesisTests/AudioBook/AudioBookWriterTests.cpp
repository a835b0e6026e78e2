/*
 * Runs the whole writer on real files and looks at the result from outside, through ffprobe, the
 * raw bytes and the folder's contents. A small fixture writes tone files as parts and names the
 * output; each test then joins them and checks the summary or the error. Failures are brought
 * about through the fault callbacks, a stop token or a replaced system call, and the tests then
 * check that no output is left. The last tests cover the metadata items and the track language
 * without writing a book.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <latch>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestEnv.hpp"
#include "AudioBookTestSupport.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/FileURL.hpp"
#include "AurenSynthesis/AudioBook/AudioBookWriter.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace AudioBookWriterTests {

using testsupport::testEnv;

namespace fs = std::filesystem;
using testsupport::namesIn;
using testsupport::probeLines;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeToneWAV;
using ::testing::Contains;
using ::testing::IsSupersetOf;

// A folder of parts to join into "Book.m4a".
struct Reading {
    TemporaryFolder folder;
    // Built from the folder, so it has to be declared after it.
    fs::path output = folder / "Book.m4a";

    // Writes the tone file at once and returns the part that refers to it. A name used twice in
    // one folder overwrites the earlier file.
    AudioBookPart part(const std::string& name, std::int64_t frames, double pause = 0,
                       std::optional<std::string> chapter = std::nullopt, int rate = 24000, int channels = 1) {
        writeToneWAV(folder / name, rate, channels, frames);
        return AudioBookPart{folder / name, pause, std::move(chapter)};
    }

    // What the folder holds besides the parts.
    std::vector<std::string> written() const {
        // Parts are recognized by their ".wav" ending alone. Whatever else is listed counts as
        // written, so an empty result also speaks against leftovers under another name.
        std::vector<std::string> names;
        for (const auto& name : namesIn(folder.path())) {
            if (!name.ends_with(".wav")) names.push_back(name);
        }
        return names;
    }
};

// Each chapter's start time and title as ffprobe reads them.
std::vector<std::string> chapterLines(const fs::path& file) {
    std::vector<std::string> lines;
    for (auto& line : probeLines(file, {"-show_chapters"})) {
        if (line.starts_with("start_time=") || line.starts_with("TAG:title=")) lines.push_back(std::move(line));
    }
    return lines;
}

TEST(AudioBookWriter, JoinsPartsWithPausesChaptersAndMetadata) {
    Reading reading;
    // The first part lasts 48000 / 24000 = 2 s and the second 1 s after a pause of 0.5 s, so the
    // book lasts 3.5 s. The second chapter starts at 2.0, where the pause begins, not at 2.5.
    const std::vector<AudioBookPart> parts{reading.part("one.wav", 48000, 0, "Intro"),
                                           reading.part("two.wav", 24000, 0.5, "Second part")};
    const AudioBookMetadata metadata{"My Book", "An Author", " en_us ", "A comment"};

    const AudioBookSummary summary = AudioBookWriter::write(parts, metadata, reading.output, testEnv());

    EXPECT_EQ(summary.url, reading.output);
    EXPECT_DOUBLE_EQ(summary.duration, 3.5);
    EXPECT_EQ(summary.chapters, (std::vector<AudioBookChapter>{{"Intro", 0.0}, {"Second part", 2.0}}));
    // Nothing but the finished book remains beside the parts.
    EXPECT_EQ(reading.written(), std::vector<std::string>{"Book.m4a"});
    // Only the owner may read and write the book.
    EXPECT_EQ(testsupport::permissionsOf(reading.output), 0600);
    EXPECT_EQ(chapterLines(reading.output),
              (std::vector<std::string>{"start_time=0.000000", "TAG:title=Intro", "start_time=2.000000",
                                        "TAG:title=Second part"}));
    // The parts come in at 24000 Hz and the book is encoded at 22050 Hz, yet the duration stays
    // exact. The language " en_us " ends up as the three-letter track code "eng".
    EXPECT_THAT(probeLines(reading.output, {"-select_streams", "a:0", "-show_entries",
                                            "stream=codec_name,sample_rate,channels,duration:stream_tags=language"}),
                IsSupersetOf({"codec_name=aac", "sample_rate=22050", "channels=1", "duration=3.500000",
                              "TAG:language=eng"}));
    EXPECT_THAT(probeLines(reading.output, {"-show_entries", "format_tags"}),
                IsSupersetOf({"TAG:title=My Book", "TAG:artist=An Author", "TAG:encoder=Murmel",
                              "TAG:comment=A comment", "TAG:major_brand=M4A "}));
    // Players find the chapters through the audio track's chapter reference
    // and the Nero chapter list; each text sample is the chapter sample and
    // FFmpeg's encoding box.
    const std::string bytes = testsupport::readFile(reading.output);
    EXPECT_NE(bytes.find("chap"), std::string::npos);
    EXPECT_NE(bytes.find("chpl"), std::string::npos);
    const std::vector<std::uint8_t> sample = AudioBookWriter::chapterSample("Intro");
    // The length 12 is given because the bytes contain zeros, at which a plain C string would end.
    // The literal is split before "encd" because the hex escape would otherwise take the letter
    // "e" as another digit.
    const std::string encd("\x00\x00\x00\x0c" "encd\x00\x00\x01\x00", 12);
    EXPECT_NE(bytes.find(std::string(sample.begin(), sample.end()) + encd), std::string::npos);
    // The chapter track is a disabled text track.
    EXPECT_THAT(probeLines(reading.output, {"-show_entries", "stream=codec_type,codec_tag_string:stream_disposition=default"}),
                IsSupersetOf({"codec_type=data", "codec_tag_string=text", "DISPOSITION:default=0"}));
}

TEST(AudioBookWriter, ChapterTrackFollowsTheChapterPlan) {
    struct Case {
        const char* name;
        std::optional<std::string> first;
        std::optional<std::string> second;
        std::optional<std::string> bookTitle;
        std::vector<AudioBookChapter> chapters;
    };
    // A single titled part yields no chapters. With only the second part titled, the start is
    // filled by the book title, or by "Beginning" when there is none.
    const std::vector<Case> cases{
        {"one titled part", "Only", std::nullopt, "Book", {}},
        {"only the second titled", std::nullopt, "Later", "The Book", {{"The Book", 0.0}, {"Later", 1.0}}},
        {"no book title", std::nullopt, "Later", std::nullopt, {{"Beginning", 0.0}, {"Later", 1.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reading reading;
        const std::vector<AudioBookPart> parts{reading.part("a.wav", 24000, 0, c.first),
                                               reading.part("b.wav", 24000, 0, c.second)};
        const auto summary = AudioBookWriter::write(parts, AudioBookMetadata{c.bookTitle, {}, {}, ""}, reading.output, testEnv());
        EXPECT_EQ(summary.chapters, c.chapters);
        const auto streams = probeLines(reading.output, {"-show_entries", "stream=codec_type"});
        // Without chapters there is no text track, so the audio stream stands alone.
        EXPECT_EQ(streams.size(), c.chapters.empty() ? 1U : 2U);
        // The expected titles come from the same table as the summary, so the file and the summary
        // are held to one list.
        std::vector<std::string> expected;
        for (const auto& chapter : c.chapters) expected.push_back("TAG:title=" + chapter.title);
        std::vector<std::string> titles;
        for (const auto& line : chapterLines(reading.output)) {
            if (line.starts_with("TAG:")) titles.push_back(line);
        }
        EXPECT_EQ(titles, expected);
    }
}

TEST(AudioBookWriter, RefusesBeforeTouchingTheOutputOrTheParts) {
    Reading reading;
    const AudioBookPart missing{reading.folder / "missing.wav", 0, std::nullopt};
    // The calls show the order of the checks: an empty list is reported although the output is a
    // web address too, and the web address is reported although the part is missing.
    EXPECT_EQ(thrownMessage([&] { AudioBookWriter::write({}, {}, "https://example.com/book.m4a", testEnv()); }),
              "A reading needs at least one audio part.");
    EXPECT_EQ(thrownMessage([&] { AudioBookWriter::write({missing}, {}, "https://example.com/book.m4a", testEnv()); }),
              "Reading output must be a file URL.");
    testsupport::writeFile(reading.output, "someone else's");
    // The part is missing here as well, so this error shows that the existing output is noticed
    // before any part is opened.
    const auto error = testsupport::errorOf([&] { AudioBookWriter::write({missing}, {}, reading.output, testEnv()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    EXPECT_EQ(std::string(error->what()), "Reading output already exists: " + reading.output.string());
    // The file that was there keeps its contents.
    EXPECT_EQ(testsupport::readFile(reading.output), "someone else's");
}

TEST(AudioBookWriter, TakesAFileURLAsOutput) {
    Reading reading;
    // The space and the "#" have to be escaped in a URL, so the writer must decode them to arrive
    // at this path again.
    const fs::path output = reading.folder / "A book #1.m4a";
    const auto summary =
        AudioBookWriter::write({reading.part("a.wav", 2400)}, {}, fs::path(fileURLString(output, false)), testEnv());
    EXPECT_EQ(summary.url, output);
    EXPECT_TRUE(fs::exists(output));
}

TEST(AudioBookWriter, AnM4APartLastsItsAudioWithoutTheEncodersPriming) {
    Reading reading;
    const fs::path first = reading.folder / "first.m4a";
    // The first book lasts 2 + 0.5 + 1 = 3.5 s and then serves as both parts of the second one.
    AudioBookWriter::write({reading.part("a.wav", 48000), reading.part("b.wav", 24000, 0.5)}, {}, first, testEnv());
    const AudioBookSummary summary =
        AudioBookWriter::write({AudioBookPart{first, 0, std::nullopt}, AudioBookPart{first, 1, std::nullopt}}, {},
                               reading.output, testEnv());
    // Each part decodes to its 3.5 s and the padding of its last AAC frame;
    // the 1024 frames of priming before its audio are not counted.
    const double frame = 1024 / 22050.0;
    // The audio and the pause make 8 s. 3.5 s are 77175 frames, which fill 75 AAC frames and part
    // of a 76th, so the padding is 76 * 1024 - 77175 = 649 frames for each part. Counting the
    // priming too would add 1024 frames twice and reach the upper bound, which is why the
    // comparison is strict.
    EXPECT_GE(summary.duration, 3.5 + 1 + 3.5);
    EXPECT_LT(summary.duration, 3.5 + 1 + 3.5 + 2 * frame);
}

TEST(AudioBookWriter, PauseMustLieBetweenZeroAndAnHour) {
    // An accepted pause gets as far as the first buffer, where the writing
    // is cancelled.
    const std::string accepted = "cancelled";
    const std::string refused = "Silence before a part must be between 0 and 3600 seconds.";
    const struct {
        double pause;
        std::string message;
    } cases[] = {{3600, accepted},
                 {-0.0, accepted},
                 {0.25, accepted},
                 {3600.5, refused},
                 {-1, refused},
                 {std::numeric_limits<double>::quiet_NaN(), refused},
                 {std::numeric_limits<double>::infinity(), refused}};
    // Minus zero equals zero and passes. NaN compares false with both limits, so it is refused
    // only by a check that asks whether the pause lies inside the range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause);
        Reading reading;
        const std::vector<AudioBookPart> parts{reading.part("a.wav", 10), reading.part("b.wav", 10, c.pause)};
        std::stop_source stop;
        AudioBookWriter::Faults faults;
        // The callback runs before the first buffer is appended, so an accepted pause ends quickly
        // without encoding the hour of silence.
        faults.audio = [&](std::int64_t) { stop.request_stop(); };
        EXPECT_EQ(thrownMessage([&] { AudioBookWriter::write(parts, {}, reading.output, faults, testEnv(), stop.get_token()); }),
                  c.message);
        // Holds for both outcomes, a refused pause and a cancelled writing.
        EXPECT_TRUE(reading.written().empty());
    }
}

TEST(AudioBookWriter, PausesAreCheckedAsEachPartIsOpened) {
    Reading reading;
    const AudioBookPart missing{reading.folder / "missing.wav", 0, std::nullopt};
    // Both parts are faulty in their own way. The error names the first one's file, so the second
    // one's pause had not been looked at yet.
    const AudioBookPart badPause = reading.part("b.wav", 10, -1);
    const std::string message = thrownMessage([&] { AudioBookWriter::write({missing, badPause}, {}, reading.output, testEnv()); });
    EXPECT_THAT(message, ::testing::HasSubstr("missing.wav"));
}

TEST(AudioBookWriter, PartsShareOneFormat) {
    Reading reading;
    // Two parts agree and the third differs in its sample rate, so comparing the first two is not
    // enough.
    const std::vector<AudioBookPart> mixed{reading.part("a.wav", 2400), reading.part("b.wav", 2400),
                                           reading.part("c.wav", 2205, 0, {}, 22050)};
    const auto error = testsupport::errorOf([&] { AudioBookWriter::write(mixed, {}, reading.output, testEnv()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::io);
    EXPECT_EQ(std::string(error->what()), "Reading parts do not share one audio format.");
    EXPECT_TRUE(reading.written().empty());

    const std::vector<AudioBookPart> stereo{reading.part("d.wav", 24000, 0, {}, 24000, 2),
                                            reading.part("e.wav", 12000, 1, {}, 24000, 2)};
    // The output name can be used again because the refused attempt left nothing there. The
    // duration is 1 + 1 + 0.5 = 2.5 s, and two channels are mixed down to one.
    EXPECT_DOUBLE_EQ(AudioBookWriter::write(stereo, {}, reading.output, testEnv()).duration, 2.5);
    EXPECT_THAT(probeLines(reading.output, {"-show_entries", "stream=channels,duration"}),
                IsSupersetOf({"channels=1", "duration=2.500000"}));
}

TEST(AudioBookWriter, PartChangedWhileJoiningFailsAndLeavesNothing) {
    const std::string changed = "Reading part changed while it was being joined: two.wav";
    struct Case {
        const char* name;
        // The output position at which the second part (ten seconds from
        // frame 48000) is changed, and how.
        std::int64_t at;
        // Gets the path of the second part and changes the file in place while the writer is
        // running.
        std::function<void(const fs::path&)> change;
        std::string message;
        AurenError::Kind kind;
    };
    // Position 0 is the first buffer of the first part: the second part has been measured by then
    // but not yet joined. The rate case keeps the 240000 frames, so only the rate gives the change
    // away. In the last case 20000 frames of 2 bytes remain behind the 44 header bytes, and the
    // error kind differs because the part was already being read.
    const std::vector<Case> cases{
        {"rewritten shorter", 0, [](const fs::path& two) { writeToneWAV(two, 24000, 1, 12000); }, changed,
         AurenError::Kind::io},
        {"rewritten longer", 0, [](const fs::path& two) { writeToneWAV(two, 24000, 1, 300000); }, changed,
         AurenError::Kind::io},
        {"rewritten at another rate", 0, [](const fs::path& two) { writeToneWAV(two, 16000, 1, 240000); }, changed,
         AurenError::Kind::io},
        // Cut while it is being read (past what FFmpeg read ahead of the
        // first buffer): it ends before its declared length.
        {"cut short while read", 48000 + 8192,
         [](const fs::path& two) { fs::resize_file(two, 44 + 2 * 20000); },
         "Reading part ended before its declared length: two.wav", AurenError::Kind::incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reading reading;
        // The second part starts at 24000 frames of audio plus a pause of 24000, which is frame
        // 48000.
        const std::vector<AudioBookPart> parts{reading.part("one.wav", 24000, 0, "One"),
                                               reading.part("two.wav", 240000, 1, "Two")};
        AudioBookWriter::Faults faults;
        faults.audio = [&](std::int64_t position) {
            // The test is for equality, so each position in the table has to be the exact start of
            // a buffer. 48000 + 8192 is one, because buffers are counted anew from the start of a
            // part.
            if (position == c.at) c.change(reading.folder / "two.wav");
        };
        const auto error = testsupport::errorOf([&] { AudioBookWriter::write(parts, {}, reading.output, faults, testEnv()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(std::string(error->what()), c.message);
        EXPECT_EQ(error->kind(), c.kind);
        // The output already being written when the part changed must be gone too.
        EXPECT_TRUE(reading.written().empty());
    }
}

TEST(AudioBookWriter, FaultsEndTheWritingAndLeaveNothing) {
    Reading reading;
    const std::vector<AudioBookPart> parts{reading.part("one.wav", 24000, 0, "One"),
                                           reading.part("two.wav", 24000, 1, "Two")};
    std::vector<std::int64_t> chapterIndexes;
    AudioBookWriter::Faults chapterFault;
    // Lets the first chapter pass and refuses the second, so the failure comes with a chapter
    // already handled. The exception reaches the caller with its message unchanged.
    chapterFault.chapter = [&](std::int64_t index) {
        chapterIndexes.push_back(index);
        if (index == 1) throw AurenError::io("chapter refused");
    };
    EXPECT_EQ(thrownMessage([&] { AudioBookWriter::write(parts, {}, reading.output, chapterFault, testEnv()); }), "chapter refused");
    // Each chapter is announced once and in order.
    EXPECT_EQ(chapterIndexes, (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(reading.written().empty());

    std::stop_source stopped;
    // The stop is requested before the writer starts, so it must be noticed without help from a
    // callback.
    stopped.request_stop();
    EXPECT_EQ(thrownMessage([&] { AudioBookWriter::write(parts, {}, reading.output, testEnv(), stopped.get_token()); }),
              "cancelled");
    EXPECT_TRUE(reading.written().empty());

    std::stop_source stop;
    AudioBookWriter::Faults cancelling;
    cancelling.audio = [&](std::int64_t position) {
        // The first position that meets this is 24000, the start of the pause; the buffers at 0,
        // 8192 and 16384 go through before it. The cancellation thus falls into the middle of the
        // book.
        if (position >= 24000) stop.request_stop();
    };
    EXPECT_EQ(thrownMessage([&] { AudioBookWriter::write(parts, {}, reading.output, cancelling, testEnv(), stop.get_token()); }),
              "cancelled");
    EXPECT_TRUE(reading.written().empty());
}

TEST(AudioBookWriter, AFailedFileWriteFailsTheBookAndLeavesNothing) {
    Reading reading;
    const std::vector<AudioBookPart> parts{reading.part("one.wav", 48000)};
    // A copy of the real system calls in which only the write is replaced, so everything else the
    // writer does still reaches the disk.
    SystemEnv full = SystemEnv::system();
    full.files.write = [](int, const void*, std::size_t) -> ssize_t {
        // The caller reads errno after a result of -1, and the system's text for this value is
        // what the message is searched for below.
        errno = ENOSPC;
        return -1;
    };
    const auto error = testsupport::errorOf([&] { AudioBookWriter::write(parts, {}, reading.output, full); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::io);
    EXPECT_THAT(std::string(error->what()), ::testing::StartsWith("Could not write the reading audio: "));
    EXPECT_THAT(std::string(error->what()), ::testing::HasSubstr("No space left on device"));
    EXPECT_TRUE(reading.written().empty());
}

TEST(AudioBookWriter, OfTwoWritersToOneOutputOneWins) {
    Reading reading;
    const std::vector<AudioBookPart> parts{reading.part("one.wav", 24000)};
    // Both pass the output's check before either publishes.
    std::latch bothStreaming(2);
    // Sized before the threads start, so each writes to an element of its own and no lock is
    // needed.
    std::vector<std::string> outcomes(2);
    {
        // The threads are joined when this vector is destroyed at the end of the block. Only after
        // that may the outcomes be read.
        std::vector<std::jthread> writers;
        for (std::size_t index = 0; index < 2; ++index) {
            // The index is captured by value because the loop goes on while the thread runs.
            // Everything else is shared by reference and outlives the block.
            writers.emplace_back([&, index] {
                AudioBookWriter::Faults faults;
                bool first = true;
                faults.audio = [&](std::int64_t) {
                    // The callback runs for every buffer, but a latch of two may be counted down
                    // only once by each writer. Both writers have to reach their first buffer, or
                    // the one that came first would wait on.
                    if (std::exchange(first, false)) bothStreaming.arrive_and_wait();
                };
                outcomes[index] = thrownMessage([&] { AudioBookWriter::write(parts, {}, reading.output, faults, testEnv()); });
            });
        }
    }
    // Which writer wins is left open, so the outcomes are not checked by index. With two elements,
    // the two matches mean one success and one refusal.
    EXPECT_THAT(outcomes, Contains("no error"));
    EXPECT_THAT(outcomes, Contains("Reading output already exists: " + reading.output.string()));
    // The loser removes neither the winner's book nor leaves anything of its own.
    EXPECT_EQ(reading.written(), std::vector<std::string>{"Book.m4a"});
}

TEST(AudioBookWriter, MetadataItemsLeaveOutEmptyValues) {
    using Item = AudioBookMetadataItem;
    // Blank values are trimmed to nothing and their items disappear, while the encoding tool is
    // written even for empty metadata.
    EXPECT_EQ(AudioBookWriter::metadataItems(AudioBookMetadata{" \n", "\t", {}, "  "}),
              (std::vector<Item>{{"encoding_tool", "Murmel"}}));
    // The order is fixed and part of the comparison. The language "fr" yields no item here.
    EXPECT_EQ(AudioBookWriter::metadataItems(AudioBookMetadata{" Title ", "Author", "fr", "Note"}),
              (std::vector<Item>{{"title", "Title"}, {"artist", "Author"}, {"encoding_tool", "Murmel"}, {"comment", "Note"}}));
}

TEST(AudioBookWriter, TrackLanguageIsTheThreeLetterCode) {
    // The region plays no part in the code. German becomes "deu", not the older "ger", and a
    // language that already has three letters passes through unchanged.
    EXPECT_EQ(AudioBookEncoder::trackLanguage("en-US"), "eng");
    EXPECT_EQ(AudioBookEncoder::trackLanguage("fr"), "fra");
    EXPECT_EQ(AudioBookEncoder::trackLanguage("de-DE"), "deu");
    EXPECT_EQ(AudioBookEncoder::trackLanguage("haw"), "haw");
}

}  // namespace AudioBookWriterTests
}  // namespace auren
