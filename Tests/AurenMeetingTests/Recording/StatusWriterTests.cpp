/*
 * These tests run a StatusWriter on a hand-moved timer and a settable wall clock, so a heartbeat
 * happens just when a test advances the timer. Writes go through a function of the fixture that
 * notes each sequence number and can be told to fail, and the results are read back from the real
 * status file. Together they fix how numbers are given out, what an update may change, and how
 * finishing fails, is tried again and ends all writing.
 */
#include <gtest/gtest.h>

#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenMeeting/Recording/StatusWriter.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"

namespace auren {
namespace StatusWriterTests {

using namespace testsupport;

// The writer made here calls back into this object through captured this, so the fixture must
// outlive the writer and must not be copied or moved meanwhile. Declaring it before the writer in
// each test gives that order.
struct WriterFixture {
    TemporaryFolder root;
    std::shared_ptr<SessionArchive> archive =
        SessionArchive::create(root.path(), "Standup", AudioSource::microphone, "en-CA", SpeechBackend::speech, std::nullopt);
    // Gives the session's directory the same path() call a TemporaryFolder has.
    struct {
        std::filesystem::path p;
        const std::filesystem::path& path() const { return p; }
    } folder{archive->directory()};
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::vector<std::int64_t> written;
    bool failing = false;
    // Separate from the timer: advancing the timer does not change the date that writes carry.
    Date wallClock = dateFromUnixSeconds(1700000000);

    std::shared_ptr<StatusWriter> make() {
        RecorderStatus initial;
        initial.sessionID = "SESSION";
        initial.name = "Standup";
        return StatusWriter::make(folder.path(), initial, 1s, timer, nullptr,
                                  [this](const RecorderStatus& status, const std::filesystem::path& url) {
                                      // Throws before the number is noted, so written lists no
                                      // write that failed this way.
                                      if (failing) throw AurenError::io("The disk is full.");
                                      written.push_back(status.sequence);
                                      AtomicFile::writeJSON(status, url, 0600);
                                  },
                                  [this] { return wallClock; });
    }
};

TEST(StatusWriter, NumbersEveryBeatAndReusesTheNumberOfAFailedWrite) {
    WriterFixture f;
    auto writer = f.make();
    // Making the writer already writes the file once, with number 1, before any beat.
    EXPECT_EQ(f.written, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(statusFile(f.folder.path()).updatedAt, dateFromUnixSeconds(1700000000));
    f.timer->advance(1s);
    f.wallClock = dateFromUnixSeconds(1700000002);
    f.timer->advance(1s);
    EXPECT_EQ(f.written, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(statusFile(f.folder.path()).updatedAt, dateFromUnixSeconds(1700000002));  // each write dated anew

    f.failing = true;
    // The caller sees the error, but the change to markers stays in the writer's status and the
    // number 4 is not used up.
    EXPECT_THROW(writer->update([](RecorderStatus& status) { status.markers = 4; }), AurenError);
    f.failing = false;
    f.timer->advance(1s);  // the heartbeat carries the change with the number the failure would have had
    EXPECT_EQ(f.written.back(), 4);
    const auto file = statusFile(f.folder.path());
    EXPECT_EQ(file.sequence, 4);
    EXPECT_EQ(file.markers, 4);
}

// Just the phase of such a change is dropped: the second update still brings markers to 2 while
// the phase stays recording. The exited phase gets into the file through finish, as the next test
// shows.
TEST(StatusWriter, AChangeCannotWriteTheExitedPhase) {
    WriterFixture f;
    auto writer = f.make();
    writer->update([](RecorderStatus& status) {
        status.phase = RecorderPhase::recording;
        status.markers = 1;
    });
    writer->update([](RecorderStatus& status) {
        status.phase = RecorderPhase::exited;
        status.markers = 2;
    });
    const auto file = statusFile(f.folder.path());
    EXPECT_EQ(file.phase, RecorderPhase::recording);
    EXPECT_EQ(file.markers, 2);
}

TEST(StatusWriter, FinishUnderAHeldSpeakerLockFailsThreeTimesThenSucceedsOnceItIsFree) {
    WriterFixture f;
    auto writer = f.make();
    RecorderExit exit;
    exit.archiveStatus = "complete";
    exit.reason = StopReason::requested;
    {
        // Another process holds the lock until the end of this block, which is what makes finish
        // fail.
        LockHolderProcess holder(f.folder.path() / ".speakers.lock");
        LogCapture log;
        EXPECT_THROW(writer->finish(exit), std::exception);
        int failures = 0;
        for (const auto& message : log.messages("recorder")) {
            if (message.find("cannot write the exited status (attempt") != std::string::npos) ++failures;
        }
        EXPECT_EQ(failures, 3);
        EXPECT_FALSE(writer->isFinished());
        // Counted after the failed finish, so the difference below is the heartbeat's write alone.
        // That beat succeeds while the speaker lock is still held.
        const auto before = f.written.size();
        f.timer->advance(1s);  // the heartbeat runs again
        EXPECT_EQ(f.written.size(), before + 1);
    }
    writer->finish(exit);
    const auto file = statusFile(f.folder.path());
    EXPECT_EQ(file.phase, RecorderPhase::exited);
    ASSERT_TRUE(file.exit.has_value());
    EXPECT_EQ(file.exit->archiveStatus, "complete");
    const auto after = f.written.size();
    // Five beats' worth of time and then an update: neither may write over the exited status, and
    // the update does not throw.
    f.timer->advance(5s);
    writer->update([](RecorderStatus& status) { status.markers = 9; });
    EXPECT_EQ(f.written.size(), after);  // nothing is written once finished
}

}  // namespace StatusWriterTests
}  // namespace auren
