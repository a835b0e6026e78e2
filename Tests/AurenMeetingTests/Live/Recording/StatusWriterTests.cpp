/*
 * Checks how StatusWriter keeps a session's status.json current through updates, a heartbeat and
 * one final exit record. Most tests share a fixture with a hand-moved timer and a write function
 * that can be made to fail, so beats run inside the call that advances the time. Making a writer
 * already writes status number 1; updates and beats then continue the numbering until finish
 * writes the exited phase. The later tests cover hanging writes, beats that run late, retries of
 * the exit record and full disks, the last on a small file system mounted in a child process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenMeeting/Live/Recording/StatusWriter.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "RecordingTestSupport.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace StatusWriterTests {

using namespace testsupport;

// The order of the members matters: the archive is created inside root, and the folder takes its
// path from the archive. The writer's callbacks point back into the fixture, so the fixture must
// outlive the writer; the tests declare it first for that reason.
struct WriterFixture {
    TemporaryFolder root;
    std::shared_ptr<SessionArchive> archive =
        SessionArchive::create(root.path(), {.name = "Standup",
                                             .source = AudioSource::microphone,
                                             .locale = "en-CA",
                                             .backend = SpeechBackend::speech,
                                             .env = testsupport::testEnv()});
    // Wraps the session directory so that tests can call path() on it, as they do on a
    // TemporaryFolder.
    struct {
        std::filesystem::path p;
        const std::filesystem::path& path() const { return p; }
    } folder{archive->directory()};
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    // Sequence numbers of the writes that succeeded, in order. A failed write leaves no entry.
    std::vector<std::int64_t> written;
    bool failing = false;
    // Used only to date the statuses. Beats follow the timer, so moving one does not move the
    // other.
    Date wallClock = dateFromUnixSeconds(1700000000);
    // The beats run at once, on the hand-moved timer's thread.
    StatusWriter::SendOff sendOff = [](std::function<void()> beat) {
        beat();
        return true;
    };

    // The callbacks and the current sendOff are handed over here, so a test that wants another
    // sendOff must set it before this call.
    std::shared_ptr<StatusWriter> make() {
        RecorderStatus initial;
        initial.sessionID = "SESSION";
        initial.name = "Standup";
        return StatusWriter::make({.session = folder.path(),
                                   .initial = initial,
                                   .heartbeat = 1s,
                                   .timer = timer,
                                   .workers = WorkerPool::current(),
                                   .write =
                                       [this](const RecorderStatus& status, const std::filesystem::path& url) {
                                           // Thrown before the number is noted and before the file
                                           // is touched, so a failed write changes neither.
                                           if (failing) throw AurenError::io("The disk is full.");
                                           written.push_back(status.sequence);
                                           AtomicFile::writeJSON(status, url, 0600, testsupport::testEnv());
                                       },
                                   .now = [this] { return wallClock; },
                                   .env = testsupport::testEnv(),
                                   .sendOff = sendOff});
    }
};

TEST(StatusWriter, NumbersEveryBeatAndReusesTheNumberOfAFailedWrite) {
    WriterFixture f;
    auto writer = f.make();
    // No time has passed yet: this write comes from making the writer.
    EXPECT_EQ(f.written, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(statusFile(f.folder.path()).updatedAt, dateFromUnixSeconds(1700000000));
    f.timer->advance(1s);
    f.wallClock = dateFromUnixSeconds(1700000002);
    f.timer->advance(1s);
    EXPECT_EQ(f.written, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(statusFile(f.folder.path()).updatedAt, dateFromUnixSeconds(1700000002));  // each write dated anew

    f.failing = true;
    // The writes so far are 1, 2 and 3, so this one tries number 4 and fails. The error reaches
    // the caller, but the new marker count stays in the writer's status and the number stays
    // unused, so the next beat writes both.
    EXPECT_THROW(writer->update([](RecorderStatus& status) { status.markers = 4; }), AurenError);
    f.failing = false;
    f.timer->advance(1s);  // the heartbeat carries the change with the number the failure would have had
    EXPECT_EQ(f.written.back(), 4);
    const auto file = statusFile(f.folder.path());
    EXPECT_EQ(file.sequence, 4);
    EXPECT_EQ(file.markers, 4);
}

// Traced from the start: the change at 0.5 s is written as number 2, and the beat due at 1.0 s is
// dropped because that change is still fresh. By 1.75 s, which is 1.25 s after the change, the
// beat has come as number 3, and number 4 follows one second later.
TEST(StatusWriter, APublishedChangeStandsForABeat) {
    WriterFixture f;
    auto writer = f.make();
    f.timer->advance(500ms);
    writer->update([](RecorderStatus& status) { status.markers = 1; });
    f.timer->advance(500ms);  // the beat due now is put off: a change was written 0.5 s ago
    EXPECT_EQ(f.written, (std::vector<std::int64_t>{1, 2}));
    f.timer->advance(700ms);  // 1.25 s after the change
    f.timer->advance(50ms);
    EXPECT_EQ(f.written, (std::vector<std::int64_t>{1, 2, 3}));
    f.timer->advance(1s);  // with no change, one beat an interval
    EXPECT_EQ(f.written, (std::vector<std::int64_t>{1, 2, 3, 4}));
    // Changes every tick: the heartbeat adds nothing.
    for (int tick = 0; tick < 5; ++tick) {
        writer->update([tick](RecorderStatus& status) { status.markers = tick; });
        f.timer->advance(1s);
    }
    // Four writes from before plus five updates make nine. Each update is followed by one second,
    // less than the 1.25 s after which a put-off beat comes, so the next update puts it off again.
    EXPECT_EQ(f.written.size(), 9u);
}

// Only finish may write the exited phase. An update that sets it keeps the phase it had, while its
// other changes still go through: here the marker count becomes 2 and the phase remains recording.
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
        // The lock is held by another process until this block ends, so the first finish runs with
        // the lock taken and the second with it free.
        LockHolderProcess holder(f.folder.path() / ".speakers.lock");
        LogCapture log;
        EXPECT_THROW(writer->finish(exit), std::exception);
        int failures = 0;
        for (const auto& message : log.messages("recorder")) {
            // Other recorder messages may be logged as well, so only those naming an attempt at
            // the exited status are counted.
            if (message.find("cannot write the exited status (attempt") != std::string::npos) ++failures;
        }
        EXPECT_EQ(failures, 3);
        // Giving up must leave the writer usable: not finished, its heartbeat beating again, and a
        // later finish still possible.
        EXPECT_FALSE(writer->isFinished());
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
    f.timer->advance(5s);
    // An update after the end is ignored without an error, so late callers need no check of their
    // own.
    writer->update([](RecorderStatus& status) { status.markers = 9; });
    EXPECT_EQ(f.written.size(), after);  // nothing is written once finished
}

// A write that hangs (a disk taking seconds to flush) while an update holds
// the writer, with the heartbeat on a worker pool's timer: the heartbeat
// falling due meanwhile leaves the timer free for the process's other calls,
// and beats again once the disk is back.
TEST(StatusWriter, AHeartbeatDueDuringAHangingWriteLeavesItsTimerFree) {
    // Shared by the test's thread, the updating thread and the pool's threads, with one mutex
    // guarding every field. It is declared first so that it outlives the pool whose threads use
    // it.
    struct Disk {
        std::mutex mutex;
        std::condition_variable changed;
        bool hanging = false;   // the update's write has begun and waits
        bool released = false;  // the disk is back
        std::vector<std::int64_t> written;
        bool probed = false;
    } disk;
    WriterFixture f;
    WorkerPool workers;
    // Makes this pool the current one, so that WorkerPool::current() below gives the writer the
    // same pool that owns the timer.
    const WorkerPool::ProcessScope usingWorkers(workers);
    const auto timer = workers.timer();
    RecorderStatus initial;
    initial.sessionID = "SESSION";
    auto writer = StatusWriter::make({
        .session = f.folder.path(),
        .initial = initial,
        .heartbeat = 200ms,
        .timer = timer,
        .workers = WorkerPool::current(),
        .write = [&disk](const RecorderStatus& status, const std::filesystem::path& url) {
            std::unique_lock lock(disk.mutex);
            // The marker count picks out the update: the first status does not carry it, so making
            // the writer does not hang. Later beats do carry it, and the second condition lets
            // them pass once the disk is back.
            if (status.markers == 1 && !disk.released) {
                disk.hanging = true;
                disk.changed.notify_all();
                // Waiting gives up the mutex, so the probe and the test's thread can take it while
                // the write hangs.
                disk.changed.wait(lock, [&] { return disk.released; });
            }
            AtomicFile::writeJSON(status, url, 0600, testsupport::testEnv());
            disk.written.push_back(status.sequence);
            disk.changed.notify_all();
        },
        .now = [&f] { return f.wallClock; },
        .env = testsupport::testEnv(),
        .pause = [](BootClock::duration) {},
    });
    // Due 50 ms after the heartbeat's first beat, which falls due while the
    // update's write hangs.
    timer->schedule(timer->now() + 250ms, [&disk] {
        std::lock_guard lock(disk.mutex);
        disk.probed = true;
        disk.changed.notify_all();
    });
    // The update blocks until the disk is released, and it is the test's thread that releases it,
    // so the update needs a thread of its own.
    std::thread updating([&writer] { writer->update([](RecorderStatus& status) { status.markers = 1; }); });
    {
        std::unique_lock lock(disk.mutex);
        // Expectations and not assertions: returning early would destroy a thread that has not
        // been joined, which ends the whole process.
        EXPECT_TRUE(disk.changed.wait_for(lock, 30s, [&] { return disk.hanging; }));
        // If the due heartbeat waited for the writer on the timer's thread, the probe behind it
        // could not run and these five seconds would pass in vain.
        EXPECT_TRUE(disk.changed.wait_for(lock, 5s, [&] { return disk.probed; }));  // the write still hangs
        // Set whether or not the waits above succeeded, as otherwise the update would never
        // return.
        disk.released = true;
        disk.changed.notify_all();
    }
    // Joined after the block has released the mutex, because the hanging write needs the mutex to
    // go on.
    updating.join();
    // Held to the end of the test, so no further beat can add to the list while it is read.
    // Declared after the writer and the pool, it is released before they are destroyed.
    std::unique_lock lock(disk.mutex);
    // The update's write (2), then at least one beat after it.
    EXPECT_TRUE(disk.changed.wait_for(lock, 30s, [&] { return disk.written.size() >= 3; }));
    ASSERT_GE(disk.written.size(), 2u);
    EXPECT_EQ(disk.written[0], 1);
    EXPECT_EQ(disk.written[1], 2);
    // The numbers must rise by exactly one: the beat that fell due during the hang may neither use
    // up a number nor repeat one.
    for (std::size_t i = 1; i < disk.written.size(); ++i) EXPECT_EQ(disk.written[i], disk.written[i - 1] + 1);
}

RecorderExit completeExit() {
    RecorderExit exit;
    exit.archiveStatus = "complete";
    exit.reason = StopReason::requested;
    return exit;
}

// The beat is caught after the timer has sent it off and run only after something else has
// happened to the writer. It therefore has to look again at whether it is still wanted when it
// runs.
TEST(StatusWriter, ABeatSentOffWritesNothingOnceItsWriterIsGoneFinishedOrPutOff) {
    const struct {
        const char* name;
        // Takes the pointer by reference so that the first case can drop the test's only hold on
        // the writer.
        std::function<void(std::shared_ptr<StatusWriter>&)> meanwhile;
        std::size_t writes;  // after the first status, by the time the held beat runs
    } cases[] = {
        {"the writer is gone", [](std::shared_ptr<StatusWriter>& writer) { writer.reset(); }, 0},
        {"the writer finished", [](std::shared_ptr<StatusWriter>& writer) { writer->finish(completeExit()); }, 1},
        {"an update put the beat off",
         [](std::shared_ptr<StatusWriter>& writer) {
             writer->update([](RecorderStatus& status) { status.markers = 1; });
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriterFixture f;
        std::vector<std::function<void()>> held;
        // Keeps the beats instead of running them, so the test decides when a beat that was sent
        // off really runs.
        f.sendOff = [&held](std::function<void()> beat) {
            held.push_back(std::move(beat));
            return true;
        };
        auto writer = f.make();
        f.timer->advance(1s);
        ASSERT_EQ(held.size(), 1u);
        c.meanwhile(writer);
        const auto before = f.written.size();
        held.front()();
        EXPECT_EQ(f.written.size(), before);
        // The 1 is the first status from making the writer. Finishing or updating adds one more
        // write, and dropping the writer adds none.
        EXPECT_EQ(before, 1 + c.writes);
        if (writer && !writer->isFinished()) {
            // Only the updated writer gets here. Its beat was put off, not lost: 1.25 s after the
            // change it is sent off again, as the second one held.
            f.timer->advance(1250ms);  // the put-off beat, once
            EXPECT_EQ(held.size(), 2u);
        }
    }
}


TEST(StatusWriter, TheWaitsBetweenExitAttemptsGoThroughItsPause) {
    struct Case {
        int failures;  // exit writes that fail before one succeeds
        std::vector<std::int64_t> pausesMs;
        bool finished;
    };
    // Three attempts leave two gaps, so there are at most two waits, of 100 and then 200 ms. The
    // last row has the same waits as the one before it, since no wait follows the final failure.
    const Case cases[] = {
        {0, {}, true},
        {1, {100}, true},
        {2, {100, 200}, true},
        {3, {100, 200}, false},  // three attempts, then the error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        WriterFixture f;
        int failuresLeft = c.failures;
        std::vector<std::int64_t> pauses;
        RecorderStatus initial;
        initial.sessionID = "SESSION";
        // With a heartbeat of an hour and a timer that is never moved, the only writes are the
        // first status and the attempts to exit. The pause only notes its length, so the test does
        // not really wait.
        auto writer = StatusWriter::make({
            .session = f.folder.path(),
            .initial = initial,
            .heartbeat = 1h,
            .timer = f.timer,
            .workers = WorkerPool::current(),
            .write = [&](const RecorderStatus& status, const std::filesystem::path& url) {
                // The counter goes down only for exited statuses, because the phase is tested
                // first. With one failure planned, the first attempt sees 1 and throws, and the
                // second sees 0 and writes.
                if (status.phase == RecorderPhase::exited && failuresLeft-- > 0) {
                    throw AurenError::io("Cannot save status.json: Input/output error.");
                }
                AtomicFile::writeJSON(status, url, 0600, testsupport::testEnv());
            },
            .now = [&f] { return f.wallClock; },
            .env = testsupport::testEnv(),
            .pause = [&](BootClock::duration wait) {
                pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
            },
        });
        if (c.finished) {
            writer->finish(completeExit());
        } else {
            EXPECT_THROW(writer->finish(completeExit()), AurenError);
        }
        EXPECT_EQ(pauses, c.pausesMs);
        EXPECT_EQ(writer->isFinished(), c.finished);
    }
}

// status.json written by the writer itself, on a disk that counts as full
// (ENOSPC for one call of the replacing write) while the writer's reserve
// still holds its bytes.
TEST(StatusWriter, TheExitRecordLandsWhenTheDiskFilledUpDuringTheRecording) {
    // Replacing a file means creating a temporary one, writing it and renaming it. The disk can
    // run out at each of these steps, so each gets its turn to fail.
    for (const std::string call : {"create status.json", "write status.json", "rename status.json"}) {
        SCOPED_TRACE(call);
        WriterFixture f;
        RecorderStatus initial;
        initial.sessionID = "SESSION";
        initial.phase = RecorderPhase::recording;
        const auto reserve = f.folder.path() / StatusWriter::reserveName;
        // The disk fills up once the recording is under way.
        bool diskFilled = false;
        AtomicFile::Hooks hooks;
        hooks.failCall = [&](const std::string& made) {
            // The size is asked for only if the file exists, as file_size throws for a missing
            // one. Once the reserve has been emptied or removed the disk no longer counts as full,
            // and the same call goes through.
            const bool full = std::filesystem::exists(reserve) && std::filesystem::file_size(reserve) > 0;
            return diskFilled && made == call && full ? ENOSPC : 0;
        };
        // The hook refers to diskFilled itself and not to a copy, so setting it later takes effect
        // in the environment made here.
        const SystemEnv env = testsupport::envWithHooks(hooks);
        auto writer = StatusWriter::make({.session = f.folder.path(),
                                          .initial = initial,
                                          .heartbeat = 1h,
                                          .timer = f.timer,
                                          .workers = WorkerPool::current(),
                                          .now = [&f] { return f.wallClock; },
                                          .env = env,
                                          .pause = [](BootClock::duration) {}});
        ASSERT_TRUE(std::filesystem::is_regular_file(reserve));
        // The reserve must have its full size before the disk fills up, since afterwards there
        // would be no room to make it.
        EXPECT_EQ(std::filesystem::file_size(reserve), static_cast<std::uintmax_t>(StatusWriter::reserveBytes));

        diskFilled = true;
        // An ordinary update fails rather than spend the reserve, which is kept for the exit
        // record.
        EXPECT_THROW(writer->update([](RecorderStatus& status) { status.phase = RecorderPhase::stopping; }),
                     AurenError);  // the disk is full

        writer->finish(completeExit());
        const auto file = statusFile(f.folder.path());
        EXPECT_EQ(file.phase, RecorderPhase::exited);
        ASSERT_TRUE(file.exit.has_value());
        EXPECT_EQ(file.exit->archiveStatus, "complete");
        // The reserve has served its purpose once the exit is written, and no trace of it may stay
        // in the session folder.
        EXPECT_FALSE(std::filesystem::exists(reserve));
    }
}

// Where the test may mount a small file system of its own (a mount namespace
// of a child process), the test binary runs the test below in such a child,
// with the file system at AUREN_FULL_DISK_FOLDER.
constexpr const char* fullDiskVariable = "AUREN_FULL_DISK_FOLDER";

TEST(StatusWriterOnAFullDisk, TheExitRecordLandsOnAFileSystemWithNoByteLeft) {
    const char* mounted = std::getenv(fullDiskVariable);
    // Without the variable the test skips itself, so a plain run of the binary never fills a real
    // disk.
    if (mounted == nullptr) GTEST_SKIP() << "runs inside StatusWriter.TheExitRecordLandsOnARealFullFileSystem";
    const std::filesystem::path disk(mounted);
    // The session and its writer are made while there is still room, because both have to create
    // files on the small file system.
    auto archive = SessionArchive::create(disk, {.name = "Standup",
                                                 .source = AudioSource::microphone,
                                                 .locale = "en-CA",
                                                 .backend = SpeechBackend::speech,
                                                 .env = testsupport::testEnv()});
    const auto folder = archive->directory();
    auto timer = std::make_shared<ManualTimer>();
    RecorderStatus initial;
    initial.sessionID = archive->id();
    initial.phase = RecorderPhase::recording;
    auto writer = StatusWriter::make(
        {.session = folder,
         .initial = initial,
         .heartbeat = 1h,
         .timer = timer,
         .workers = WorkerPool::current(),
         .env = testsupport::testEnv(),
         .pause = [](BootClock::duration) {}});

    // Every byte of the file system taken.
    const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::vector<char> block(4096, 'x');
    for (;;) {
        // A write that fits only in part returns a positive count and the loop goes on, so it ends
        // only when not one more byte is taken. An error other than ENOSPC fails the test.
        if (::write(filler, block.data(), block.size()) < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
    }
    ::close(filler);
    EXPECT_THROW(writer->update([](RecorderStatus& status) { status.phase = RecorderPhase::stopping; }), AurenError);

    // The filler file is still in place, so the room for this record has to come from what the
    // writer itself gives back.
    writer->finish(completeExit());
    const auto file = statusFile(folder);
    EXPECT_EQ(file.phase, RecorderPhase::exited);
    ASSERT_TRUE(file.exit.has_value());
    EXPECT_EQ(file.exit->archiveStatus, "complete");
}

// Runs the test above in a child with a 2 MB tmpfs mounted in a mount
// namespace of its own; 77 from the child: no such namespace or mount here.
TEST(StatusWriter, TheExitRecordLandsOnARealFullFileSystem) {
    TemporaryFolder root;
    const std::filesystem::path disk = root.path() / "disk";
    std::filesystem::create_directory(disk);
    const std::filesystem::path output = root.path() / "output.txt";
    // The running binary starts itself again, so its real path is needed, whatever name it was
    // called by.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=StatusWriterOnAFullDisk.*";
    const std::string variable = std::string(fullDiskVariable) + "=" + disk.string();
    // Everything the child needs is built before the fork, because building strings or vectors
    // afterwards would allocate memory. Both lists end in a null pointer, as execve requires.
    std::vector<char*> arguments{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    // One line of an ID map: first ID inside, first ID outside, how many. For user 1000 it reads
    // "0 1000 1", which makes that user root inside the namespace and maps nobody else.
    const std::string uidMap = "0 " + std::to_string(::geteuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(::getegid()) + " 1";
    // Without privileges, the kernel accepts a group map only after setgroups has been denied, so
    // this is written before gid_map.
    const std::string deny = "deny";
    const bool isRoot = ::geteuid() == 0;
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on: the parent has other threads.
        const auto writeFile = [](const char* path, const std::string& text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            // The text has to go out in a single write, since the ID maps can be written only
            // once. A short write therefore counts as a failure.
            const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return written;
        };
        // Root may mount in a new mount namespace directly. Other users need a user namespace as
        // well, which gives them the right to mount inside it.
        if (isRoot) {
            if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeFile("/proc/self/setgroups", deny) ||
                   !writeFile("/proc/self/uid_map", uidMap) || !writeFile("/proc/self/gid_map", gidMap)) {
            ::_exit(77);
        }
        // Marks every mount as private first, so that the file system mounted next does not spread
        // back to the parent's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0) ::_exit(77);
        // The log file closes itself on exec, but copies made by dup2 do not inherit that flag, so
        // the new program's output still reaches it.
        if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(77);
        ::execve(self.c_str(), arguments.data(), environment.data());
        ::_exit(77);
    }
    ::close(out);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::ifstream stream(output);
    std::stringstream text;
    text << stream.rdbuf();
    // A child ended by a signal has no exit code, so that case fails here together with its
    // output.
    ASSERT_TRUE(WIFEXITED(status)) << text.str();
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small file system of our own can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << text.str();
    // An exit code of 0 is not enough: it also comes from a run in which the test was skipped or
    // the filter matched nothing. Only this line proves that the one test ran and passed.
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test."), std::string::npos) << text.str();
}

}  // namespace StatusWriterTests
}  // namespace auren
