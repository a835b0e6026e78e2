/*
 * Exercises the code that splits a finished audio book into one file per chapter plus a playlist.
 * The first tests feed literal marks and tracks to the pure steps, tracks, playlist and oneLine.
 * The later ones build a real book from generated tones with the Book fixture, pass its request to
 * make or makeOffMain, and judge the result by the folder's entries, the error text and what
 * libavformat reads back. The expected tracks come from the same tracks function that the first
 * tests check on its own, so a fault there shows up in both places.
 */
#include "AurenContent/ReadingChapters/ReadingChapterFiles.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "AurenSynthesis/AudioBook/AudioBookWriter.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReadingChapterFilesTests {

namespace fs = std::filesystem;
using ReadingChapterFiles::Track;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::testEnv;
using testsupport::writeFile;

// One AAC frame of the audio book's format.
constexpr double aacFrame = 1024.0 / 22050.0;

// Titles count from 1, so the mark at index 0 is "Mark 1" and the file name tests can predict both
// the number and the title. The starts are passed on unsorted and unchecked, which lets a test
// hand over marks that go backwards.
std::vector<AudioBookChapter> marks(const std::vector<double>& starts) {
    std::vector<AudioBookChapter> chapters;
    for (std::size_t i = 0; i < starts.size(); ++i) chapters.push_back({"Mark " + std::to_string(i + 1), starts[i]});
    return chapters;
}

// A mark counts when it lies past the last kept one and before the end of the audio, and a track
// runs to the next kept mark or to the end. With starts 0, 20, 15, 25 and 30 s of audio, 15 is
// dropped because it is not past 20, leaving 0-20, 20-25 and 25-30. A first mark at 5 still gives
// a track from 0, so no audio is lost. Fewer than two usable marks give no tracks.
TEST(ReadingChapterFiles, TracksKeepTheMarksThatMoveForwardWithinTheAudio) {
    struct Case {
        const char* name;
        std::vector<double> starts;
        double duration;
        // (start, end) of each track; empty: no tracks.
        std::vector<std::pair<double, double>> expected;
    };
    const std::vector<Case> cases{
        {"a repeated mark", {0, 10, 10}, 30, {{0, 10}, {10, 30}}},
        {"a first mark after the start", {5, 10}, 30, {{0, 10}, {10, 30}}},
        {"a mark going back", {0, 20, 15, 25}, 30, {{0, 20}, {20, 25}, {25, 30}}},
        {"a mark at the end", {0, 10, 30}, 30, {{0, 10}, {10, 30}}},
        {"one usable mark", {0, 30, 40}, 30, {}},
        {"no marks", {}, 30, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto made = ReadingChapterFiles::tracks(marks(test.starts), test.duration);
        // No tracks means an empty optional, not an optional holding an empty vector, so callers
        // can test the result itself.
        if (test.expected.empty()) {
            EXPECT_FALSE(made);
            continue;
        }
        ASSERT_TRUE(made);
        std::vector<std::pair<double, double>> ranges;
        for (const Track& track : *made) ranges.emplace_back(track.start, track.end);
        EXPECT_EQ(ranges, test.expected);
    }
}

// Numbers are padded to at least two digits and to more when the count needs it: 9 tracks start at
// "01", 100 tracks at "001". Equal widths keep the files in playing order when a player sorts them
// by name.
TEST(ReadingChapterFiles, TrackFilesAreNumberedAsWideAsTheirCountNeeds) {
    const auto named = [](std::size_t count) {
        std::vector<double> starts;
        // Starts 0, 1, 2 and so on with a duration equal to the count make each track one second
        // long, so no mark is dropped and the count of names equals the count asked for.
        for (std::size_t i = 0; i < count; ++i) starts.push_back(static_cast<double>(i));
        std::vector<std::string> names;
        const auto made = ReadingChapterFiles::tracks(marks(starts), static_cast<double>(count));
        for (const Track& track : *made) names.push_back(track.fileName);
        return names;
    };
    const std::vector<std::string> nine = named(9);
    EXPECT_EQ(nine.front(), "01 Mark 1.m4a");
    EXPECT_EQ(nine.back(), "09 Mark 9.m4a");
    const std::vector<std::string> hundred = named(100);
    EXPECT_EQ(hundred.front(), "001 Mark 1.m4a");
    EXPECT_EQ(hundred.back(), "100 Mark 100.m4a");

    // A chapter without a title still becomes a track, and its title stays empty instead of being
    // replaced by a made-up one.
    const auto made = ReadingChapterFiles::tracks({{"Storm", 0}, {"", 4}}, 8);
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)[0], (Track{"Storm", 0, 4, "01 Storm.m4a"}));
    EXPECT_EQ((*made)[1].title, "");
}

TEST(ReadingChapterFiles, ThePlaylistListsEachTrackOnTwoLinesWithItsRoundedLength) {
    const std::vector<Track> tracks{
        {"Storm", 0, 12.5, "01 Storm.m4a"},
        {"The\r\n\nKeeper\u2028Returns", 12.5, 24.9, "02 The Keeper Returns.m4a"},
        {"Dawn", 24.9, 26.4, "03 Dawn.m4a"},
    };
    // Lengths are rounded to the nearest second with halves going up: 12.5 gives 13, 24.9 - 12.5 =
    // 12.4 gives 12, and 26.4 - 24.9 = 1.5 gives 2. The format is line based, so a line break
    // inside a title would split its entry; the run \r\n\n and the separator U+2028 each become
    // one space.
    EXPECT_EQ(ReadingChapterFiles::playlist("The\nLighthouse", tracks),
              "#EXTM3U\n"
              "#PLAYLIST:The Lighthouse\n"
              "#EXTINF:13,Storm\n"
              "01 Storm.m4a\n"
              "#EXTINF:12,The Keeper Returns\n"
              "02 The Keeper Returns.m4a\n"
              "#EXTINF:2,Dawn\n"
              "03 Dawn.m4a\n");
    // Breaks at either end vanish, while a run of them in the middle becomes one space. Ordinary
    // spaces are kept: the one after "a" and the one made from U+0085 and U+2029 stand side by
    // side in the result.
    EXPECT_EQ(ReadingChapterFiles::oneLine("\n a \u0085\u2029b\r"), " a  b");
}

// A mono 22050 Hz 16-bit CAF file of `seconds`.
void writeTone(const std::string& path, double seconds) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion leaves just this helper, not the test that called it, so a caller goes on
    // without the file and fails again later.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Rounded to whole frames: 1.5 s gives 33075 samples. With one channel, a sample and a frame
    // are the same count.
    std::vector<short> samples(static_cast<std::size_t>(std::lround(seconds * 22050)));
    for (std::size_t frame = 0; frame < samples.size(); ++frame)
        samples[frame] = static_cast<short>(6000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(frame) / 22050));
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing completes the file, so it has to happen before the book writer reads it.
    sf_close(file);
}

// What libavformat reads of a chapter file.
struct ReadBack {
    // Stays at -1 when the file cannot be opened, which no expected length matches, so a missing
    // or broken file fails the duration check.
    double duration = -1;
    std::map<std::string, std::string> tags;
    unsigned chapters = 0;

    std::string tag(const std::string& key) const {
        const auto found = tags.find(key);
        return found == tags.end() ? "<none>" : found->second;
    }
};

ReadBack readBack(const std::string& path) {
    ReadBack found;
    AVFormatContext* context = nullptr;
    // On failure libavformat frees the context itself and sets the pointer to null, so the early
    // return has nothing to close.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0) return found;
    avformat_find_stream_info(context, nullptr);
    // The container's duration is counted in units of 1/AV_TIME_BASE, that is microseconds:
    // 1500000 becomes 1.5 s.
    found.duration = static_cast<double>(context->duration) / AV_TIME_BASE;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with the ignore-suffix flag matches each entry, and handing the previous entry
    // back in continues the walk from there. The strings belong to the context, so they are copied
    // into the map before it is closed.
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        found.tags[entry->key] = entry->value;
    found.chapters = context->nb_chapters;
    avformat_close_input(&context);
    return found;
}

// An audio book of three chapters (1.5 s, 2.2 s and 1.0 s of tone, with the
// writer's pauses) in Books/, as the reading pipeline publishes it.
struct Book {
    // The order of the members matters: they are initialised from top to bottom, base from root,
    // books from base and path from books. Being first, the folder is also destroyed last.
    TemporaryFolder root;
    // Links in the temporary path are resolved once here, so the paths built from it can be
    // compared as plain strings with those that make returns.
    std::string base = fs::canonical(root.path()).string();
    std::string books = base + "/Books";
    std::string path = books + "/The Lighthouse.m4a";
    AudioBookSummary summary;

    Book() {
        fs::create_directories(books);
        // The parts lie beside Books/ and not in it, so a listing of the destination shows the
        // book and what make put there.
        fs::create_directories(base + "/parts");
        std::vector<AudioBookPart> parts;
        const std::vector<std::pair<std::string, double>> chapters{{"Storm", 1.5}, {"Keeper", 2.2}, {"Dawn", 1.0}};
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            const std::string part = base + "/parts/part" + std::to_string(i) + ".caf";
            writeTone(part, chapters[i].second);
            parts.push_back({part, i == 0 ? 0.0 : 1.0, chapters[i].first});
        }
        summary = AudioBookWriter::write(parts, AudioBookMetadata{"The Lighthouse", "A. Writer", "en", ""}, path,
                                         testEnv());
    }

    // Each call builds a new request, so a test can change its copy without touching the next one.
    // Chapters and duration come from the writer's summary, since the pauses make the tracks
    // differ from the bare tone lengths.
    ReadingChapterFiles::Request request() const {
        ReadingChapterFiles::Request request;
        request.book = path;
        request.title = "The Lighthouse";
        request.author = "A. Writer";
        request.chapters = summary.chapters;
        request.duration = summary.duration;
        request.destination = books;
        return request;
    }

    std::vector<std::string> entries(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting makes them comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The callback that asks whether to stop answers no, so the hash runs to the end of the book.
    std::string digest() const { return ReadingFileIO::fileSHA256(path, [] { return false; }); }
};

TEST(ReadingChapterFiles, EachChapterBecomesATaggedFileOfItsLengthListedInThePlaylist) {
    Book book;
    ASSERT_EQ(book.summary.chapters.size(), 3u);
    const std::string before = book.digest();
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    ReadingChapterFiles::Request request = book.request();
    // Recorded as (done, total) pairs, which lets the test check the order and the number of
    // reports and not just the last one.
    request.done = [&progress](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };

    const std::string folder = ReadingChapterFiles::make(testEnv(), request);
    EXPECT_EQ(folder, book.books + "/The Lighthouse");
    EXPECT_EQ(book.entries(book.books), (std::vector<std::string>{"The Lighthouse", "The Lighthouse.m4a"}));
    EXPECT_EQ(book.entries(folder),
              (std::vector<std::string>{"01 Storm.m4a", "02 Keeper.m4a", "03 Dawn.m4a", "Playlist.m3u8"}));
    EXPECT_EQ(book.digest(), before) << "the audio book is left as it was";
    EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 3}, {2, 3}, {3, 3}}));

    const std::vector<Track> tracks = *ReadingChapterFiles::tracks(book.summary.chapters, book.summary.duration);
    for (const Track& track : tracks) {
        SCOPED_TRACE(track.fileName);
        const ReadBack file = readBack(folder + "/" + track.fileName);
        // AAC is cut at whole frames of 1024 samples, about 0.046 s at 22050 Hz, so a file may
        // differ from its marks by up to one frame. The extra millisecond absorbs rounding in the
        // stored duration.
        EXPECT_NEAR(file.duration, track.end - track.start, aacFrame + 0.001);
        EXPECT_EQ(file.tag("title"), track.title);
        EXPECT_EQ(file.tag("album"), "The Lighthouse");
        EXPECT_EQ(file.tag("artist"), "A. Writer");
        // The muxer normally adds a tag naming itself; a chapter file must carry none.
        EXPECT_EQ(file.tags.count("encoder"), 0u);
        // The book's own chapter list must not travel into a file that holds a single chapter.
        EXPECT_EQ(file.chapters, 0u);
    }
    EXPECT_EQ(readFile(folder + "/Playlist.m3u8"), ReadingChapterFiles::playlist("The Lighthouse", tracks));
    EXPECT_TRUE(readFile(folder + "/Playlist.m3u8").starts_with("#EXTM3U\n#PLAYLIST:The Lighthouse\n#EXTINF:"));
}

TEST(ReadingChapterFiles, ATakenFolderNameGetsTheNextFreeNumber) {
    Book book;
    // Even an empty folder counts as taken: it must be neither filled nor replaced, and numbering
    // starts at 2.
    fs::create_directories(book.books + "/The Lighthouse");
    EXPECT_EQ(ReadingChapterFiles::make(testEnv(), book.request()), book.books + "/The Lighthouse 2");
    EXPECT_TRUE(fs::is_empty(book.books + "/The Lighthouse"));

    ReadingChapterFiles::Request request = book.request();
    // By now the plain name and number 2 are both in use, so this run lands on 3.
    request.author.reset();
    const std::string folder = ReadingChapterFiles::make(testEnv(), request);
    EXPECT_EQ(folder, book.books + "/The Lighthouse 3");
    const ReadBack file = readBack(folder + "/02 Keeper.m4a");
    EXPECT_EQ(file.tag("title"), "Keeper");
    EXPECT_EQ(file.tag("album"), "The Lighthouse");
    EXPECT_EQ(file.tags.count("artist"), 0u) << "no author, no artist item";

    // Takes the remaining names up to and including the last allowed suffix, so the next run has
    // nowhere to go and must give up instead of counting on.
    for (int number = 4; number <= ReadingChapterFiles::lastNameSuffix; ++number)
        fs::create_directory(book.books + "/The Lighthouse " + std::to_string(number));
    try {
        ReadingChapterFiles::make(testEnv(), request);
        ADD_FAILURE() << "made with every name taken";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::io);
        EXPECT_EQ(std::string(error.what()), "No free name for the chapter files in " + book.books + ".");
    }
    // The failed run and the ones before it must leave no hidden working folder next to the books.
    for (const std::string& name : book.entries(book.books)) EXPECT_FALSE(name.starts_with(".auren-")) << name;
}

TEST(ReadingChapterFiles, AResumedReadingFindsTheChapterFilesItMadeBefore) {
    Book book;
    const std::string first = ReadingChapterFiles::make(testEnv(), book.request());
    ReadingChapterFiles::Request resumed = book.request();
    // With this set, make may return an existing folder whose contents match the request instead
    // of making the files again.
    resumed.reuseMade = true;
    EXPECT_EQ(ReadingChapterFiles::make(testEnv(), resumed), first);
    EXPECT_EQ(book.entries(book.books), (std::vector<std::string>{"The Lighthouse", "The Lighthouse.m4a"}));

    // A folder of that name with another playlist, or a track missing, is
    // someone else's: the files are made under the next free name.
    writeFile(first + "/Playlist.m3u8", "#EXTM3U\n");
    // The changed playlist rules out the first folder, so number 2 is made; the next step removes
    // a track from that one, which rules it out as well and leads to 3.
    EXPECT_EQ(ReadingChapterFiles::make(testEnv(), resumed), book.books + "/The Lighthouse 2");
    fs::remove(book.books + "/The Lighthouse 2/02 Keeper.m4a");
    EXPECT_EQ(ReadingChapterFiles::make(testEnv(), resumed), book.books + "/The Lighthouse 3");
    // The second identical call finds folder 3 intact and returns it. The search therefore goes on
    // past folders that do not match instead of stopping at the first.
    EXPECT_EQ(ReadingChapterFiles::make(testEnv(), resumed), book.books + "/The Lighthouse 3");
    // Without a resume, a new folder each time, as before.
    EXPECT_EQ(ReadingChapterFiles::make(testEnv(), book.request()), book.books + "/The Lighthouse 4");
}

// Each case changes a valid request in one way, or stops the run midway, then expects a given
// error text and a destination that holds nothing but the book.
TEST(ReadingChapterFiles, AFailedRunLeavesNoFolderBehind) {
    struct Case {
        const char* name;
        std::function<void(ReadingChapterFiles::Request&, Book&)> change;
        std::string error;
        // Asked to stop once this many chapters are copied.
        std::optional<std::int64_t> stopAfter{};
    };
    const std::vector<Case> cases{
        {"a book with no chapters",
         [](ReadingChapterFiles::Request& request, Book&) { request.chapters.resize(1); },
         "This reading has no chapters to make files of."},
        {"a copy past its time limit",
         [](ReadingChapterFiles::Request& request, Book&) { request.timeout = BootClock::duration::zero(); },
         "Copying a chapter did not finish in time."},
        {"a book that is no audio",
         [](ReadingChapterFiles::Request& request, Book& book) {
             request.book = book.base + "/notes.m4a";
             writeFile(request.book, "not audio at all");
         },
         "The audio could not be copied."},
        {"a stop after the first copy", [](ReadingChapterFiles::Request&, Book&) {},
         errorDescription(std::make_exception_ptr(CancellationError())), 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Book book;
        ReadingChapterFiles::Request request = book.request();
        test.change(request, book);
        std::stop_source stop;
        if (test.stopAfter) {
            // The count is captured by value, the stop source by reference; that source lives in
            // the loop body and so outlasts the call to make. With a count of 1, the stop is
            // requested while two chapters are still to be copied.
            request.done = [&stop, after = *test.stopAfter](std::int64_t done, std::int64_t) {
                if (done == after) stop.request_stop();
            };
        }
        // Left empty when nothing is thrown, so a run that wrongly succeeds fails the comparison
        // below.
        std::string error;
        try {
            ReadingChapterFiles::make(testEnv(), request, stop.get_token());
        } catch (...) {
            error = errorDescription(std::current_exception());
        }
        EXPECT_EQ(error, test.error);
        EXPECT_EQ(book.entries(book.books), std::vector<std::string>{"The Lighthouse.m4a"});
    }
}

TEST(ReadingChapterFiles, AStagingFolderThatCannotBeRemovedIsNamedInTheError) {
    Book book;
    SystemEnv env = testEnv();
    // The removal's last step, saving the destination folder, fails.
    env.files.fsync = [](int) {
        // Follows the convention of the system call it replaces: -1 for failure, with the reason
        // in errno.
        errno = EIO;
        return -1;
    };
    ReadingChapterFiles::Request request = book.request();
    // A zero time limit makes the copy fail, and that failure is what sets off the removal under
    // test.
    request.timeout = BootClock::duration::zero();
    std::string error;
    try {
        ReadingChapterFiles::make(env, request);
    } catch (const AurenError& failure) {
        EXPECT_EQ(failure.kind(), AurenError::Kind::io);
        error = failure.what();
    }
    // The message keeps the first failure in front, then names the folder left behind, then gives
    // the reason the removal failed. The end of the folder's name is not known here, so the start
    // is compared and the reason is searched for.
    const std::string start = "Copying a chapter did not finish in time. Its unfinished folder is left at " + book.books +
                              "/" + std::string(ReadingChapterFiles::stagingPrefix);
    EXPECT_TRUE(error.starts_with(start)) << error;
    EXPECT_NE(error.find(": Cannot save the folder holding .auren-chapters-"), std::string::npos) << error;
}

TEST(ReadingChapterFiles, MadeOffTheAwaitingExecutorAndStoppedByCancellingItsTask) {
    struct Case {
        const char* name;
        bool cancelled;
    };
    for (const Case& test : {Case{"made", false}, Case{"cancelled", true}}) {
        SCOPED_TRACE(test.name);
        Book book;
        WorkerPool workers;
        const auto main = std::make_shared<ManualExecutor>(workers);
        auto making = launch(main, ReadingChapterFiles::makeOffMain(testEnv(), book.request()));
        // The main executor has not been pumped yet, so the cancellation is in place before the
        // task takes its first step.
        if (test.cancelled) making.cancel();
        // Nothing runs on the manual executor until it is pumped, so the result can be asked for
        // only after this loop has driven the task to its end.
        ASSERT_TRUE(testsupport::pumpUntil(*main, [&] { return making.isFinished(); }));
        if (test.cancelled) {
            EXPECT_THROW(making.get(), CancellationError);
            EXPECT_EQ(book.entries(book.books), std::vector<std::string>{"The Lighthouse.m4a"});
        } else {
            EXPECT_EQ(making.get(), book.books + "/The Lighthouse");
        }
    }
}

}  // namespace ReadingChapterFilesTests
}  // namespace auren
