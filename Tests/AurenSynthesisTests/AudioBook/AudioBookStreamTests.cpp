/*
 * Checks the steps between measured parts and the joined audio: the layout of pauses and parts on
 * one timeline, the chapter samples and marks, the stream of buffers, and the temporary names
 * beside the output. The stream tests write real WAV files, measure them, take the start positions
 * from the layout and then record what the stream hands to its callbacks. Positions are counted in
 * frames of the parts' own sample rate. Each stream test has its own temporary folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AudioBookTestSupport.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/AudioBook/AudioBookAudioStream.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapterTrack.hpp"
#include "AurenSynthesis/AudioBook/AudioBookLayout.hpp"
#include "AurenSynthesis/AudioBook/AudioBookTemporaryName.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace AudioBookStreamTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeToneWAV;

TEST(AudioBookLayout, PlacesEachPartAfterItsPause) {
    // The half second pause is 0.5 * 24000 = 12000 frames, so the second part starts at 48000 +
    // 12000 = 60000 and the total is 60000 + 24000 = 84000.
    const AudioBookLayout layout = AudioBookLayout::make({48000, 24000}, {0, 0.5}, 24000);
    EXPECT_EQ(layout.silences, (std::vector<std::int64_t>{0, 12000}));
    EXPECT_EQ(layout.starts, (std::vector<std::int64_t>{0, 60000}));
    EXPECT_EQ(layout.total, 84000);
    // A chapter begins where the pause before its part begins.
    const auto entries = layout.chapterEntries({"Intro", "Second"});
    // An assertion that ends the test, because the next lines index both entries.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].position, 0);
    EXPECT_EQ(entries[1].position, 48000);
    // Even the first part's pause belongs to the first chapter.
    EXPECT_EQ(AudioBookLayout::make({10}, {1}, 24000).chapterEntries({"A"})[0].position, 0);
}

TEST(AudioBookLayout, RefusesTimelinesPast64Bits) {
    // This is 2^62, so two such lengths add up to 2^63, one more than a signed 64-bit integer
    // holds.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2 + 1;
    EXPECT_EQ(thrownMessage([&] { AudioBookLayout::make({huge, huge}, {0, 0}, 24000); }),
              "Reading parts are too long to join.");
    // A negative length is refused with the same message as an overflow.
    EXPECT_EQ(thrownMessage([&] { AudioBookLayout::make({-1}, {0}, 24000); }), "Reading parts are too long to join.");
}

TEST(AudioBookChapterTrack, ChapterSampleIsTheLengthThenTheTitle) {
    // The length takes two bytes, high byte first, and counts the title's bytes.
    const std::vector<std::uint8_t> intro = AudioBookWriter::chapterSample("Intro");
    EXPECT_EQ(intro, (std::vector<std::uint8_t>{0x00, 0x05, 'I', 'n', 't', 'r', 'o'}));
    // 65535 is the largest length two bytes can state, which gives FF FF and 65537 bytes in all;
    // one byte more is refused, not cut.
    const auto longest = AudioBookWriter::chapterSample(std::string(65535, 'x'));
    EXPECT_EQ(longest.size(), 65537U);
    EXPECT_EQ(longest[0], 0xFF);
    EXPECT_EQ(longest[1], 0xFF);
    const auto error = testsupport::errorOf([] { AudioBookWriter::chapterSample(std::string(65536, 'x')); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    EXPECT_EQ(std::string(error->what()), "A chapter title is too long.");
}

TEST(AudioBookChapterTrack, ChaptersEndWhereTheNextBeginsAndLastAtLeastOneFrame) {
    using Mark = AudioBookChapterPlan::Mark<std::int64_t>;
    // The second argument is the end of the audio and closes the last chapter. C begins at that
    // very end, so its range is empty and its duration is raised to 1.
    const auto marks = AudioBookWriter::chapterMarks({Mark{"A", 0}, Mark{"B", 500}, Mark{"C", 900}}, 900);
    EXPECT_EQ(marks, (std::vector<AudioBookWriter::ChapterMark>{{"A", 0, 500}, {"B", 500, 900}, {"C", 900, 900}}));
    EXPECT_EQ(marks[0].duration(), 500);
    EXPECT_EQ(marks[2].duration(), 1);
    EXPECT_EQ(AudioBookWriter::timeScale(22050), 22050);
    // A fractional rate is rounded to a whole time scale.
    EXPECT_EQ(AudioBookWriter::timeScale(22050.5), 22051);
}

// What a stream handed on: each buffer's position and frames, and the
// positions the fault callback saw, in order.
struct StreamRecord {
    std::vector<std::pair<std::int64_t, std::int64_t>> buffers;
    // Both callbacks write to this one list, which is what makes their relative order visible.
    std::vector<std::string> events;
};

// Runs the whole stream and returns the record only if nothing throws; a cancelled run ends with
// the exception and no record.
StreamRecord streamOf(const AudioBookWriter::AudioStream& stream, const std::stop_token& stop = {}) {
    StreamRecord record;
    AudioBookWriter::appendAudio(
        stream,
        [&](const AudioSampleBuffer& buffer) {
            record.buffers.emplace_back(buffer.position, buffer.frames());
            record.events.push_back("append " + std::to_string(buffer.position));
        },
        [&](std::int64_t position) { record.events.push_back("fault " + std::to_string(position)); }, stop);
    return record;
}

// Builds a stream the way the tests need it: each part is measured first, because the layout needs
// all lengths. The format is taken from the first part, so the list must not be empty. The start
// positions follow the pauses argument, not the pause stored in a part, so callers pass the same
// values in both.
AudioBookWriter::AudioStream streamFor(const std::vector<AudioBookPart>& parts, const std::vector<double>& pauses) {
    AudioBookWriter::AudioStream stream;
    std::vector<std::int64_t> lengths;
    for (const auto& part : parts) {
        stream.measured.push_back(AudioBookWriter::measurePart(part.url, {}));
        lengths.push_back(stream.measured.back().frames);
    }
    stream.parts = parts;
    stream.format = stream.measured.front().format;
    stream.starts = AudioBookLayout::make(lengths, pauses, stream.format.sampleRate).starts;
    return stream;
}

TEST(AudioBookAudioStream, PausesAndPartsComeInBuffersOf8192Frames) {
    TemporaryFolder folder;
    writeToneWAV(folder / "a.wav", 24000, 1, 100);
    writeToneWAV(folder / "b.wav", 24000, 1, 20000);
    // The first part ends at frame 100 and the second starts at 100 + 12000 = 12100; the gap
    // between them is the pause.
    const auto stream = streamFor({{folder / "a.wav", 0, {}}, {folder / "b.wav", 0.5, {}}}, {0, 0.5});
    EXPECT_EQ(stream.measured[1].frames, 20000);
    // A buffer does not run across the border of a pause and a part. The pause splits into 8192 +
    // 3808 and the second part into 8192 + 8192 + 3616, so the last buffer ends at 28484 + 3616 =
    // 32100.
    const StreamRecord record = streamOf(stream);
    // The part of 100 frames, a pause of 12000 frames, then 20000 frames.
    EXPECT_EQ(record.buffers, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 100},
                                                                                   {100, 8192},
                                                                                   {8292, 3808},
                                                                                   {12100, 8192},
                                                                                   {20292, 8192},
                                                                                   {28484, 3616}}));
    // Each position reaches the callback before its buffer is appended.
    ASSERT_EQ(record.events.size(), 12U);
    // Events come in pairs, the callback at the even index and its append right after it.
    for (std::size_t index = 0; index < record.buffers.size(); ++index) {
        const std::string position = std::to_string(record.buffers[index].first);
        EXPECT_EQ(record.events[2 * index], "fault " + position);
        EXPECT_EQ(record.events[2 * index + 1], "append " + position);
    }
}

TEST(AudioBookAudioStream, StopsBeforeTheNextBufferOnceCancelled) {
    TemporaryFolder folder;
    writeToneWAV(folder / "a.wav", 24000, 1, 20000);
    const auto stream = streamFor({{folder / "a.wav", 0, {}}}, {0});
    std::stop_source stop;
    std::int64_t appended = 0;
    EXPECT_EQ(thrownMessage([&] {
                  AudioBookWriter::appendAudio(
                      stream,
                      [&](const AudioSampleBuffer&) {
                          ++appended;
                          // The stop is requested inside the first append. The 20000 frames would
                          // need three buffers, so a count of 1 shows that the token is looked at
                          // again before the second.
                          stop.request_stop();
                      },
                      {}, stop.get_token());
              }),
              "cancelled");
    EXPECT_EQ(appended, 1);
}

TEST(AudioBookTemporaryName, IsAHiddenUniqueNameBesideTheOutput) {
    // Prefix and suffix are pieces of a regular expression, so their dots are escaped. The whole
    // name has to match, with a UUID in capital hex digits between them.
    const auto matches = [&](const std::string& name, const std::string& prefix, const std::string& suffix) {
        return std::regex_match(name, std::regex(prefix + "-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}" + suffix));
    };
    EXPECT_TRUE(matches(AudioBookWriter::temporaryName("Book.m4a"), "\\.Book", "\\.m4a"));
    EXPECT_NE(AudioBookWriter::temporaryName("Book.m4a"), AudioBookWriter::temporaryName("Book.m4a"));
    // A name that already starts with a dot does not get a second one.
    EXPECT_TRUE(matches(AudioBookWriter::temporaryName(".hidden.m4a"), "\\.hidden", "\\.m4a"));
    EXPECT_TRUE(matches(AudioBookWriter::temporaryName("Book"), "\\.Book", ""));
    // Only the last extension is split off; the rest stays in the stem.
    EXPECT_TRUE(matches(AudioBookWriter::temporaryName("a.tar.m4a"), "\\.a\\.tar", "\\.m4a"));
    // The dot, 213 letters, a hyphen, the 36 characters of the UUID and ".m4a" make 1 + 213 + 1 +
    // 36 + 4 = 255 bytes, the usual limit for one file name.
    const std::string fits = std::string(213, 'x') + ".m4a";
    EXPECT_EQ(AudioBookWriter::temporaryName(fits).size(), 255U);
    // One letter more would make 256, so a fixed short stem replaces the name while the extension
    // is kept.
    EXPECT_TRUE(matches(AudioBookWriter::temporaryName(std::string(214, 'x') + ".m4a"), "\\.auren-book", "\\.m4a"));
    EXPECT_TRUE(matches(AudioBookWriter::temporaryName(std::string(246, 'x') + ".m4a"), "\\.auren-book", "\\.m4a"));
    const fs::path temporary = AudioBookWriter::temporaryURL("/some/folder/Book.m4a");
    EXPECT_EQ(temporary.parent_path(), fs::path("/some/folder"));
    EXPECT_TRUE(matches(temporary.filename().string(), "\\.Book", "\\.m4a"));
}

TEST(AudioBookTemporaryName, CleanupTokenFitsOneName) {
    EXPECT_EQ(AudioBookWriter::cleanupToken("Book.m4a"), ".auren-delete-Book.m4a");
    // The prefix has 14 characters, and 14 + 241 = 255. With 242 there is no token at all rather
    // than a shortened one, so callers must handle the empty result.
    EXPECT_EQ(AudioBookWriter::cleanupToken(std::string(241, 'x'))->size(), 255U);
    EXPECT_EQ(AudioBookWriter::cleanupToken(std::string(242, 'x')), std::nullopt);
}

}  // namespace AudioBookStreamTests
}  // namespace auren
