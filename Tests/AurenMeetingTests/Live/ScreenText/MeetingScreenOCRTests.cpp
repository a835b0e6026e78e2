/*
 * Runs keyframe text recognition against real session folders in temporary directories.
 * ImageMagick draws the pictures, the session helper stores them as keyframes with a screen
 * context record, a batch runs over them, and the checks then read the record back from disk. Most
 * batch tests pass a scripted recogniser, so that counting, takeover and timeouts don't depend on
 * real recognition; two tests run the real one. The record's lines show which keyframes are done,
 * and its ocrID shows who holds the claim while a batch runs.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenMeeting/Live/ScreenText/KeyframeImage.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "LiveSpeechFakes.hpp"
#include "Live/ScreenText/ScreenKeyframes.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingScreenOCRTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

// Makes a JPEG with ImageMagick: a white picture of `size` ("800x400"),
// optionally with one line of black text whose baseline is at `at` ("+40+80").
std::string jpeg(const TemporaryFolder& folder, const std::string& size, const std::string& text = "",
                 const std::string& at = "+40+80") {
    // The name holds only the size and the text's length, so 23 characters on "800x400" give
    // picture-800x40023.jpg. A later call with the same two overwrites the file, which does no
    // harm because callers get the bytes and not the path.
    const auto path = folder / ("picture-" + size + std::to_string(text.size()) + ".jpg");
    std::vector<std::string> arguments{"-size", size, "xc:white"};
    if (!text.empty()) {
        arguments.insert(arguments.end(), {"-font", "DejaVu-Sans", "-pointsize", "40", "-fill", "black",
                                           "-annotate", at, text});
    }
    arguments.push_back(path.string());
    if (ChildProcess::run("/usr/bin/convert", arguments) != 0) throw std::runtime_error("convert failed");
    return readFile(path);
}

// A white slide of `size` with a line of black text every 100 pixels.
std::string slideJPEG(const TemporaryFolder& folder, const std::string& size, const std::vector<std::string>& lines) {
    const auto path = folder / ("slide-" + size + ".jpg");
    std::vector<std::string> arguments{"-size", size, "xc:white", "-font", "DejaVu-Sans", "-pointsize", "40",
                                       "-fill", "black"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Baselines fall at 80, 180, 280 and so on, so four lines end at 380 and need a picture
        // somewhat taller than that for the descenders.
        arguments.insert(arguments.end(), {"-annotate", "+60+" + std::to_string(80 + 100 * i), lines[i]});
    }
    arguments.push_back(path.string());
    if (ChildProcess::run("/usr/bin/convert", arguments) != 0) throw std::runtime_error("convert failed");
    return readFile(path);
}

// The threads of this process whose name is `name`.
int threadsNamed(const std::string& name) {
    int count = 0;
    // Linux lists one directory per thread here, and its comm file holds the thread's name, cut to
    // 15 characters; a longer `name` would never match.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string read;
        // A thread that ends during the walk leaves a file that can't be read, and it is then not
        // counted.
        if (std::getline(comm, read) && read == name) ++count;
    }
    return count;
}

// A session folder with a screen context of keyframes.
class ScreenSession {
public:
    ScreenSession() {
        archive_ = SessionArchive::create(root_.path(), {.name = "Review",
                                                         .source = AudioSource::microphone,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()});
    }
    // The archive holds the session's lock for the whole life of the fixture, so batches in these
    // tests work on a session that is still locked.
    ~ScreenSession() { archive_->releaseLock(); }

    const std::filesystem::path& folder() const { return archive_->directory(); }
    const std::string& id() const { return archive_->id(); }
    const TemporaryFolder& scratch() const { return scratch_; }

    // Adds keyframes (each with `image` as its JPEG unless it is empty) and
    // stores the record; returns their ids.
    std::vector<std::string> keyframes(const std::vector<std::string>& images) {
        return storeScreenKeyframes(folder(), id(), images);
    }

    ScreenContextRecord record() const {
        // value() throws when there is no record, so call this only after keyframes() has stored
        // one.
        return ScreenContextStore::read(folder(), id(), testsupport::testEnv()).value();
    }

    // How many keyframes have lines.
    std::size_t recognised() const {
        std::size_t count = 0;
        // Counts lines that are present even if the list is empty: a keyframe that is done without
        // text counts as recognised.
        for (const auto& frame : record().frames) count += frame.lines ? 1 : 0;
        return count;
    }

private:
    TemporaryFolder root_;
    TemporaryFolder scratch_;
    // Declared last and so destroyed first, while the folder under root_ still exists.
    std::shared_ptr<SessionArchive> archive_;
};

// A recogniser that finds one line, "seen <n>", in every picture.
MeetingScreenOCR::Recognizer counting(std::atomic<int>& calls) {
    return [&calls](const ScreenImage&, const std::vector<std::string>&) {
        // Numbering starts at "seen 1" and goes on across batches that share `calls`, so a line's
        // text tells in which order its picture was read. The counter is held by reference and
        // must outlive the recogniser.
        return std::vector<ScreenTextLine>{{"seen " + std::to_string(++calls), 0.1, 0.2, 0.5, 0.1, 0.9F}};
    };
}

// One bounded batch of at most 8 keyframes in 5 s, in English, on the
// current pool.
bool bounded(const ScreenSession& session, MeetingScreenOCR::Recognizer recognizer,
             MeetingScreenOCR::Options options = {}) {
    return MeetingScreenOCR::processBounded({.session = session.folder(),
                                             .sessionID = session.id(),
                                             .languages = {"en"},
                                             .env = testsupport::testEnv(),
                                             .timeout = 5s,
                                             .maximumFrames = 8,
                                             .recognizer = std::move(recognizer),
                                             .options = std::move(options)},
                                            WorkerPool::current());
}

TEST(MeetingScreenOCR, ReadsTheTextOfAKeyframeWithItsBoxMeasuredFromTheBottom) {
    ScreenSession session;
    // The JPEG is drawn in the scratch folder, so the session folder receives only what the helper
    // stores there.
    session.keyframes({jpeg(session.scratch(), "800x400", "Quarterly budget review", "+40+80")});

    // No recogniser is passed, so the text is really read; six times the usual batch timeout
    // leaves room for a slow machine.
    EXPECT_TRUE(MeetingScreenOCR::processBounded({.session = session.folder(),
                                                  .sessionID = session.id(),
                                                  .languages = {"en-US", "fr"},
                                                  .env = testsupport::testEnv(),
                                                  .timeout = MeetingScreenOCR::batchTimeout * 6,
                                                  .maximumFrames = MeetingScreenOCR::batchFrames},
                                                 WorkerPool::current()));

    const auto record = session.record();
    ASSERT_TRUE(record.frames[0].lines);
    const auto& lines = *record.frames[0].lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Quarterly budget review");
    // The text sits near the top of the picture: far from the bottom edge.
    EXPECT_GT(lines[0].y, 0.7);
    EXPECT_LE(lines[0].y + lines[0].height, 1.0);
    // The text starts 40 pixels in on a width of 800, which is 0.05.
    EXPECT_LT(lines[0].x, 0.1);
    EXPECT_GT(lines[0].width, 0.5);
    EXPECT_LT(lines[0].width, 1.0);
    EXPECT_GT(lines[0].confidence, 0.5F);
    EXPECT_LE(lines[0].confidence, 1.0F);
    // A finished batch gives up its own claim, and the capture's mark from the stored record is
    // gone too.
    EXPECT_EQ(record.ocrID, std::nullopt);
    EXPECT_EQ(record.captureID, std::nullopt);
}

// Tesseract's OpenMP teams (threads the recognising thread starts, which
// take its name) spin while they wait for each other and made one keyframe
// take many times as long on a busy machine: recognition runs on the calling
// thread alone, and still reads every line as tesseract does.
TEST(MeetingScreenOCR, ReadsEveryLineOfASlideOnTheCallingThreadAlone) {
    TemporaryFolder folder;
    const std::vector<std::string> texts{"Quarterly planning review", "Budget for the next quarter",
                                         "Report draft by Sarah", "Questions and other topics"};
    const auto image = KeyframeImage::decode(slideJPEG(folder, "1000x420", texts));
    ASSERT_TRUE(image);

    const std::string probe = "ocr-probe";
    std::vector<ScreenTextLine> lines;
    int namedAfter = 0;
    std::thread reader([&] {
        // On Linux a new thread inherits the name of the thread that starts it, so naming this one
        // first makes any helper threads countable.
        pthread_setname_np(pthread_self(), probe.c_str());
        lines = MeetingScreenOCR::recognize(*image, {"en-US", "fr"});
        // Counted from inside the reader while it still runs, so the expected count is 1, the
        // reader itself. After the join it would no longer be listed.
        namedAfter = threadsNamed(probe);
    });
    // `lines` and `namedAfter` are plain variables written by the reader; the join makes it valid
    // to read them here.
    reader.join();

    EXPECT_EQ(namedAfter, 1) << "recognition started threads of its own";
    std::vector<std::string> read;
    for (const auto& line : lines) read.push_back(line.text);
    EXPECT_EQ(read, texts);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Top to bottom: each line lower (a smaller y from the bottom) than the one before.
        EXPECT_LT(lines[i].y, lines[i - 1].y) << i;
    }
}

TEST(MeetingScreenOCR, BoundedBatchesFillTheKeyframesInRecordOrder) {
    ScreenSession session;
    std::atomic<int> calls{0};
    // Without a record there is nothing to do, and nothing is written.
    EXPECT_TRUE(bounded(session, counting(calls)));
    EXPECT_FALSE(std::filesystem::exists(ScreenContextStore::manifest(session.folder())));

    const std::string picture = jpeg(session.scratch(), "64x48");
    // Ten keyframes against a maximum of eight per batch need two batches: 8, then 2.
    session.keyframes(std::vector<std::string>(10, picture));
    std::atomic<int> batchesEnded{0};
    MeetingScreenOCR::Options options;
    options.onBatchEnd = [&] { ++batchesEnded; };

    // False because two keyframes still have no lines after the full batch.
    EXPECT_FALSE(bounded(session, counting(calls), options));
    auto record = session.record();
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(record.frames[i].lines.has_value(), i < 8) << i;
    // The eighth call filled the eighth keyframe, which shows that pictures are read in record
    // order.
    EXPECT_EQ(record.frames[7].lines->at(0).text, "seen 8");
    EXPECT_EQ(record.captureID, std::nullopt);  // the claim ended the capture's hold
    EXPECT_EQ(record.ocrID, std::nullopt);

    EXPECT_TRUE(bounded(session, counting(calls), options));
    EXPECT_EQ(session.recognised(), 10u);
    EXPECT_EQ(calls, 10);
    // The first call, made without a record, had no options and so isn't counted here.
    EXPECT_EQ(batchesEnded, 2);
}

TEST(MeetingScreenOCR, UnusableImagesAreMarkedAndAMissingOneIsDoneWithoutText) {
    ScreenSession session;
    const auto ids = session.keyframes({
        jpeg(session.scratch(), "3000x2000"),  // too large a picture
        "",                                    // no image file at all
        "not a picture",                       // not a JPEG
        jpeg(session.scratch(), "64x48"),
    });
    std::filesystem::remove(ScreenContextStore::image(ids[1], session.folder()));
    writeFile(ScreenContextStore::image(ids[2], session.folder()), "not a picture");
    std::atomic<int> calls{0};

    // The second round shows that the outcome is stable: unusable pictures still give false and
    // the same failure, and finished keyframes are not read again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(bounded(session, counting(calls)));
        const auto record = session.record();
        EXPECT_EQ(record.failure, "imageUnavailable");
        EXPECT_FALSE(record.frames[0].lines);
        // An empty list means done without text, unlike absent lines, which mean the keyframe is
        // not done.
        EXPECT_EQ(record.frames[1].lines, std::vector<ScreenTextLine>{});
        EXPECT_FALSE(record.frames[2].lines);
        ASSERT_TRUE(record.frames[3].lines);
        EXPECT_EQ(record.frames[3].lines->size(), 1u);
    }
    // Only the last picture ever reaches the recogniser, and only in the first round.
    EXPECT_EQ(calls, 1);
}

TEST(MeetingScreenOCR, ANewerClaimEndsTheOlderBatchWhichStoresNothingMore) {
    ScreenSession session;
    const std::string picture = jpeg(session.scratch(), "64x48");
    session.keyframes({picture, picture});
    const auto takeOver = [&](const ScreenImage&, const std::vector<std::string>&) {
        // Replaces the claim in the stored record in the middle of recognition, after the batch
        // made its own claim and before it can store the line returned below.
        ScreenContextStore::update(session.folder(), session.id(),
                                   [](ScreenContextRecord& record) { record.ocrID = "NEWER"; }, testsupport::testEnv());
        return std::vector<ScreenTextLine>{{"late", 0, 0, 1, 1, 1}};
    };

    EXPECT_THROW(MeetingScreenOCR::process({.session = session.folder(),
                                            .sessionID = session.id(),
                                            .languages = {"en"},
                                            .env = testsupport::testEnv(),
                                            .recognizer = takeOver}),
                 CancellationError);

    const auto record = session.record();
    // The batch that lost must not clear a claim that is no longer its own.
    EXPECT_EQ(record.ocrID, "NEWER");
    EXPECT_EQ(session.recognised(), 0u);
}

TEST(MeetingScreenOCR, ABatchPastItsTimeLimitLeavesNoClaimAndStoresNothing) {
    ScreenSession session;
    session.keyframes({jpeg(session.scratch(), "64x48")});
    Door door;
    door.close();
    std::atomic<bool> ended{false};
    MeetingScreenOCR::Options options;
    // Far shorter than the 5 s timeout that bounded() passes, so this limit is the one that ends
    // the wait.
    options.timeLimit = 100ms;
    options.onBatchEnd = [&] { ended = true; };
    const auto stalled = [&](const ScreenImage&, const std::vector<std::string>&) {
        // An empty stop token can't be stopped, so the recogniser stays blocked until the door
        // opens, whatever the batch's limit does.
        door.pass({});
        return std::vector<ScreenTextLine>{{"too late", 0, 0, 1, 1, 1}};
    };

    EXPECT_FALSE(bounded(session, stalled, options));
    // Checked while the recogniser is still held: the claim is gone without waiting for it to
    // return.
    EXPECT_EQ(session.record().ocrID, std::nullopt);

    door.open();
    // Only after the batch has ended can the checks below show that its late line was dropped. The
    // wait also keeps the door and flag, which the callbacks hold by reference, alive until then.
    ASSERT_TRUE(waitUntil([&] { return ended.load(); }));
    EXPECT_EQ(session.record().ocrID, std::nullopt);
    EXPECT_EQ(session.recognised(), 0u);
}

TEST(KeyframeImage, DecodesJPEGsWithinTheSizeLimitOnly) {
    TemporaryFolder folder;
    const auto picture = KeyframeImage::decode(jpeg(folder, "64x48"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 64);
    EXPECT_EQ(picture->height, 48);
    EXPECT_TRUE(picture->isValid());
    EXPECT_EQ(picture->pixel(10, 10)[0], 255);  // white
    // The width limit is inclusive: 2560 pixels decode and 2561 do not.
    EXPECT_TRUE(KeyframeImage::decode(jpeg(folder, "2560x1")));
    EXPECT_FALSE(KeyframeImage::decode(jpeg(folder, "2561x1")));
    EXPECT_FALSE(KeyframeImage::decode("not a picture"));
    EXPECT_FALSE(KeyframeImage::decode(""));
}

}  // namespace MeetingScreenOCRTests
}  // namespace auren
