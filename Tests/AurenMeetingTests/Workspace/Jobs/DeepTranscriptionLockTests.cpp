/*
 * Exercises a lock made of two parts: a system file lock that says whether a job runs, and a JSON
 * record in the same file that says which one. state() probes the lock and reads the record,
 * take() locks, writes the record and returns an object that gives the lock back. Real contention
 * comes from helper processes that hold the file. Waiting and failures come from replaced calls
 * and environments, where a fake clock moves on with each pause. The record outlives the lock, so
 * its presence alone proves nothing.
 */
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLockCalls.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/LockContention.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DeepTranscriptionLockTests {

using DeepTranscriptionLock::Holder;
using DeepTranscriptionLock::State;
using testsupport::errorOf;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::writeFile;
using std::chrono::milliseconds;

// The fixed values match the records written in the tests below, pid 4242 and session A1B2 with
// force set, so just the kind varies. No kind stands for a final transcript.
Holder holder(std::optional<std::string> kind) { return Holder{4242, "A1B2", true, std::move(kind)}; }

TEST(DeepTranscriptionLock, AHeldLockGivesItsRecordedHolder) {
    struct Case {
        std::string name;
        std::string contents;
        State expected;
    };
    // A record that is empty, malformed or out of reach still gives a held state, just without a
    // holder. In the last case 4096 spaces fill the whole read, so the valid record behind them is
    // not seen.
    const Case cases[] = {
        {"summary", R"({"force":true,"kind":"summary","pid":4242,"sessionID":"A1B2"})",
         State::heldBy(holder("summary"))},
        {"final transcript (no kind)", R"({"force":true,"pid":4242,"sessionID":"A1B2"})",
         State::heldBy(holder(std::nullopt))},
        {"empty file", "", State::heldBy(std::nullopt)},
        {"not a record", R"({"pid":"many"})", State::heldBy(std::nullopt)},
        // The holder's record is read from the first 4096 bytes only.
        {"record past the read limit", std::string(4096, ' ') + R"({"force":true,"pid":1,"sessionID":"X"})",
         State::heldBy(std::nullopt)},
    };
    for (const auto& c : cases) {
        TemporaryFolder support;
        const auto file = support / "deep-transcription.lock";
        writeFile(file, c.contents);
        // The helper has to be a named object that lives past the probe, since the lock is held
        // for its lifetime. The contents are written before it starts.
        const testsupport::LockHolderProcess child(file);
        EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), c.expected) << c.name;
    }
}

TEST(DeepTranscriptionLock, IsFreeWhenNobodyHoldsIt) {
    TemporaryFolder support;
    const auto file = support / "deep-transcription.lock";
    EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::free()) << "missing file";

    // The last holder's record stays behind after its release.
    writeFile(file, R"({"force":false,"pid":1,"sessionID":"X"})");
    // The system lock decides, not the text in the file: a valid record with nobody holding the
    // lock still means free.
    EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::free()) << "record without a lock";
    { const testsupport::LockHolderProcess child(file); }
    EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::free()) << "after the holder ended";

    // A link is never followed, even to a held lock.
    const testsupport::LockHolderProcess child(file);
    ASSERT_EQ(::symlink(file.c_str(), (support / "link.lock").c_str()), 0);
    EXPECT_EQ(DeepTranscriptionLock::state(support / "link.lock", testsupport::testEnv()), State::free()) << "symbolic link";
    // Probing the real path shows that the lock was held all along, so the free answer above came
    // from the link and not from a helper that had ended.
    EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::heldBy(Holder{1, "X", false, std::nullopt}));
}

// Counts the pauses a take through its calls makes between tries, without
// pausing.
struct CountedPauses {
    int count = 0;
    // The returned calls point back to this object, so it must outlive them. The replaced sleep
    // does not move a clock on, so these calls suit takes that should end without waiting: a zero
    // wait or a free lock.
    DeepTranscriptionLockCalls calls() {
        DeepTranscriptionLockCalls counted{.env = testsupport::testEnv()};
        counted.sleep = [this](std::chrono::nanoseconds) { ++count; };
        return counted;
    }
};

// The host's calls with `change` made to them.
DeepTranscriptionLockCalls callsWith(const std::function<void(DeepTranscriptionLockCalls&)>& change) {
    DeepTranscriptionLockCalls calls{.env = testsupport::testEnv()};
    change(calls);
    return calls;
}

// What the background jobs tell apart: a final transcript (no kind, or a
// record that cannot be read), a summary, an echo analysis, anything else.
TEST(DeepTranscriptionLock, TheHolderAndStateFlagsNameTheKindOfJob) {
    struct Case {
        std::string name;
        std::string contents;
        bool summary;
        bool echo;
        bool holderDeepPass;
        bool stateDeepPass;
        bool read = true;  // the holder's record was read
    };
    // The text before the session is 53 bytes and the text after it 2, so 53 + 4945 + 2 makes
    // 5000. That is a valid summary record, but the read stops at 4096 bytes, inside the session
    // string, and what was read does not parse.
    const std::string longRecord =
        R"({"force":false,"kind":"summary","pid":1,"sessionID":")" + std::string(4945, 'S') + R"("})";
    ASSERT_EQ(longRecord.size(), 5000u);
    // Kinds are compared exactly, so "Summary" is not a summary. It is not a deep pass either: a
    // holder is one when its kind is absent, not when its kind is unknown.
    const Case cases[] = {
        {"summary", R"({"force":false,"kind":"summary","pid":1,"sessionID":"A"})", true, false, false, false},
        {"echo", R"({"force":false,"kind":"echo","pid":1,"sessionID":"A"})", false, true, false, false},
        {"audio clean-up", R"({"force":false,"kind":"audioCleanup","pid":1,"sessionID":"A"})", false, false, false,
         false},
        {"a kind in another case", R"({"force":false,"kind":"Summary","pid":1,"sessionID":"A"})", false, false,
         false, false},
        {"no kind", R"({"force":false,"pid":1,"sessionID":"A"})", false, false, true, true},
        {"empty file", "", false, false, false, true, false},
        {"5,000-byte record", longRecord, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        TemporaryFolder support;
        const auto file = support / "deep-transcription.lock";
        writeFile(file, c.contents);
        const testsupport::LockHolderProcess child(file);
        const State state = DeepTranscriptionLock::state(file, testsupport::testEnv());
        ASSERT_TRUE(state.held) << c.name;
        // Stops the test when the record was read or missed against expectation, since the
        // holder's flags below can be checked only when there is a holder.
        ASSERT_EQ(state.holder.has_value(), c.read) << c.name;
        if (state.holder) {
            EXPECT_EQ(state.holder->isSummary(), c.summary) << c.name;
            EXPECT_EQ(state.holder->isEcho(), c.echo) << c.name;
            EXPECT_EQ(state.holder->isDeepPass(), c.holderDeepPass) << c.name;
        }
        // The state's flag goes further than the holder's: a held lock whose record cannot be read
        // counts as a deep pass too.
        EXPECT_EQ(state.isDeepPass(), c.stateDeepPass) << c.name;
    }
    // A free state has no holder either, so a missing holder may mean a deep pass only while the
    // lock is held.
    EXPECT_FALSE(State::free().isDeepPass());
}

TEST(DeepTranscriptionLock, AKilledHolderLeavesItFreeWithItsRecord) {
    TemporaryFolder support;
    const auto file = support / "deep-transcription.lock";
    const std::string record = R"({"force":true,"pid":4242,"sessionID":"A1B2"})";
    writeFile(file, record);
    testsupport::ChildProcess child(std::string(AUREN_TEST_HELPERS_DIR) + "/file_lock_holder", {file.string()});
    // The helper prints this line once it has the lock. Probing before that would race with its
    // start.
    ASSERT_EQ(child.readLine(), "locked");
    ASSERT_TRUE(DeepTranscriptionLock::state(file, testsupport::testEnv()).isDeepPass());

    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    // Waiting for the child makes sure that it has ended and the system has closed its
    // descriptors, which drops the lock. A probe straight after the signal could still find it
    // held.
    const int status = child.waitStatus();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::free());
    EXPECT_EQ(readFile(file), record);
    CountedPauses pauses;
    EXPECT_NE(DeepTranscriptionLock::take(holder("summary"), file, milliseconds(0), pauses.calls()), nullptr);
}

TEST(DeepTranscriptionLock, TakeMakesTheFileAndRecordsItsHolderUntilReleased) {
    TemporaryFolder support;
    const auto file = support / "Auren" / "deep-transcription.lock";
    const Holder echo{4242, "A1B2", true, Holder::echoKind};
    auto taken = DeepTranscriptionLock::take(echo, file, milliseconds(0), {.env = testsupport::testEnv()});
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(testsupport::permissionsOf(file), 0600);
    EXPECT_EQ(testsupport::permissionsOf(file.parent_path()), 0700) << "the missing folder is made private";
    EXPECT_EQ(readFile(file), R"({"force":true,"kind":"echo","pid":4242,"sessionID":"A1B2"})");
    // The probe sees a lock held by its own process, because a flock lock belongs to the open file
    // and not to the process. A second open of the same file therefore conflicts with the first.
    EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::heldBy(echo));

    // A second taker, in this process too, finds it busy.
    {
        CountedPauses pauses;
        EXPECT_EQ(DeepTranscriptionLock::take(holder(std::nullopt), file, milliseconds(0), pauses.calls()), nullptr);
        EXPECT_EQ(pauses.count, 0) << "a zero wait tries once";
    }

    taken->release();
    EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::free());
    EXPECT_EQ(readFile(file), R"({"force":true,"kind":"echo","pid":4242,"sessionID":"A1B2"})") << "record kept";

    // The next holder replaces a longer record whole.
    const Holder deepPass{7, "C", false, std::nullopt};
    const auto next = DeepTranscriptionLock::take(deepPass, file, milliseconds(0), {.env = testsupport::testEnv()});
    ASSERT_NE(next, nullptr);
    // The new record has 39 bytes and the old one 58. If the file were not cut first, the last 19
    // bytes of the old record would follow the new one and spoil it.
    EXPECT_EQ(readFile(file), R"({"force":false,"pid":7,"sessionID":"C"})");
}

TEST(DeepTranscriptionLock, ReleasingAgainClosesNothingElse) {
    TemporaryFolder support;
    auto taken = DeepTranscriptionLock::take(holder("echo"), support / "deep-transcription.lock", milliseconds(0), {.env = testsupport::testEnv()});
    ASSERT_NE(taken, nullptr);
    taken->release();
    // The lock's old descriptor number goes to the next file opened.
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    taken->release();
    taken.reset();
    // F_GETFD returns the close-on-exec flag set by the open above, and would return -1 if the
    // descriptor had been closed by the second release or by the destructor.
    EXPECT_EQ(::fcntl(other, F_GETFD), FD_CLOEXEC) << "the other file is still open";
    ::close(other);
}

TEST(DeepTranscriptionLock, TakeWaitsForAnotherProcessThenGivesUp) {
    TemporaryFolder support;
    const auto file = support / "deep-transcription.lock";
    writeFile(file, R"({"force":false,"pid":1,"sessionID":"X"})");
    {
        const testsupport::LockHolderProcess child(file);
        {
            CountedPauses pauses;
            EXPECT_EQ(DeepTranscriptionLock::take(holder("echo"), file, milliseconds(0), pauses.calls()), nullptr);
            EXPECT_EQ(pauses.count, 0);
        }
        // Real pauses: the wait ends on the clock.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(DeepTranscriptionLock::take(holder("echo"), file, milliseconds(100), {.env = testsupport::testEnv()}), nullptr);
        // Only the lower bound is checked, because a loaded machine may stretch the pauses by any
        // amount.
        EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(100));
        EXPECT_EQ(readFile(file), R"({"force":false,"pid":1,"sessionID":"X"})") << "a busy take writes nothing";
    }
    // A holder that ended leaves the lock free at once.
    CountedPauses pauses;
    // The first try comes before any pause, so even a wait of 2000 ms costs nothing when the lock
    // is free.
    EXPECT_NE(DeepTranscriptionLock::take(holder("echo"), file, milliseconds(2000), pauses.calls()), nullptr);
    EXPECT_EQ(pauses.count, 0);
}

TEST(DeepTranscriptionLock, TheWaitForABusyLockEndsOnTheBootClockOfItsEnvironment) {
    TemporaryFolder support;
    const auto file = support / "deep-transcription.lock";
    const testsupport::LockHolderProcess child(file);
    struct Case {
        milliseconds wait;
        std::vector<milliseconds> pauses;  // each pause moves the boot clock on by its length
    };
    // Pauses are a fixed 20 ms and the last one is not shortened. A wait of 30 ms is not over at
    // 20, so a second pause follows and the take gives up at 40. A wait of 100 ms ends after five
    // pauses, when exactly 100 have passed, without a sixth.
    const std::vector<Case> cases{
        {milliseconds(0), {}},
        {milliseconds(30), {milliseconds(20), milliseconds(20)}},
        {milliseconds(100), std::vector<milliseconds>(5, milliseconds(20))},
    };
    for (const Case& c : cases) {
        // The clock value is shared by the environment and the sleep call, which both keep a
        // pointer to it. It starts at one hour, so the wait has to be measured from the start of
        // the take and not from zero.
        auto now = std::make_shared<std::chrono::nanoseconds>(std::chrono::hours(1));
        SystemEnv env;
        env.bootNow = [now] { return BootClock::time_point(*now); };
        std::vector<milliseconds> pauses;
        DeepTranscriptionLockCalls calls{.env = testsupport::testEnv()};
        calls.env = env;
        // Moving the clock on here is what ends the take: the helper keeps the lock, and with a
        // clock that stands still the wait would not pass.
        calls.sleep = [&pauses, now](std::chrono::nanoseconds pause) {
            pauses.push_back(std::chrono::duration_cast<milliseconds>(pause));
            *now += pause;
        };
        EXPECT_EQ(DeepTranscriptionLock::take(holder("echo"), file, c.wait, calls), nullptr) << c.wait.count();
        EXPECT_EQ(pauses, c.pauses) << c.wait.count();
    }
}

TEST(DeepTranscriptionLock, TakeFailuresLeaveTheLockFree) {
    TemporaryFolder support;
    const auto file = support / "deep-transcription.lock";
    writeFile(support / "real.lock", "");
    // A take refuses a link with an error, whereas a probe of a link reports free. The reason in
    // the message is the system's text for ELOOP.
    ASSERT_EQ(::symlink((support / "real.lock").c_str(), file.c_str()), 0);
    EXPECT_EQ(errorOf([&] { DeepTranscriptionLock::take(holder("echo"), file, milliseconds(0), {.env = testsupport::testEnv()}); }),
              AurenError::io("Cannot open the deep transcription lock: Too many levels of symbolic links."));
    // Removes the link itself and not its target, so the cases below can make an ordinary file at
    // this path.
    std::filesystem::remove(file);

    struct Case {
        std::string name;
        DeepTranscriptionLockCalls calls{.env = testsupport::testEnv()};
        std::string message;
    };
    const Case cases[] = {
        {"truncate fails",
         callsWith([](auto& calls) { calls.truncate = [](int, off_t) { return errno = EIO, -1; }; }),
         "Cannot write the deep transcription lock: Input/output error."},
        {"short write", callsWith([](auto& calls) {
             // Claims that half of the bytes were written and sets errno. A short count has to be
             // treated as a failure although it is not negative, and the message takes its reason
             // from errno.
             calls.writeAt = [](int, const void*, std::size_t count, off_t) {
                 return errno = ENOSPC, ssize_t(count / 2);
             };
         }),
         "Cannot write the deep transcription lock: No space left on device."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { DeepTranscriptionLock::take(holder("echo"), file, milliseconds(0), c.calls); }),
                  AurenError::io(c.message))
            << c.name;
        // The failure comes after the lock was taken, so the take must give the lock back before
        // the error leaves it.
        EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::free()) << c.name;
        // The returned lock is a temporary that ends with this statement, so the next case finds
        // the file free again.
        EXPECT_NE(DeepTranscriptionLock::take(holder("echo"), file, milliseconds(0), {.env = testsupport::testEnv()}), nullptr) << c.name;
    }
}

// A lock step that answers `error` to every try (0: the host's answer) and
// records every operation it is asked for.
struct ScriptedLock {
    int error = 0;
    std::vector<int> operations;
    SystemEnv env;

    explicit ScriptedLock(int answer) : error(answer) {
        // The function keeps a pointer to this object, so the object must stay in place while a
        // copy of its environment is in use.
        env.files.lock = [this](int fd, int operation) {
            operations.push_back(operation);
            // Unlocking goes to the host even when an error is scripted, so a lock that was really
            // taken can still be given back.
            if (operation == LOCK_UN || error == 0) return FileSteps::systemLock(fd, operation);
            errno = error;
            return -1;
        };
    }
};

// Taking, probing and giving back all go through the lock step of the
// environment: its answers are what the lock's state and takes report.
TEST(DeepTranscriptionLock, TheLockStepsAnswersAreTheLocksState) {
    TemporaryFolder support;
    const auto file = support / "deep-transcription.lock";
    writeFile(file, R"({"force":false,"pid":7,"sessionID":"C"})");
    struct Case {
        int error;
        State state;
        std::vector<int> operations;
    };
    const Holder recorded{7, "C", false, std::nullopt};
    // The probe asks for a shared lock without blocking. If granted, nobody holds it exclusively,
    // and the probe unlocks at once. EWOULDBLOCK means held, and the record is then read. Another
    // error such as ENOLCK counts as free, and neither refusal is followed by an unlock.
    for (const Case& c : {Case{0, State::free(), {LOCK_SH | LOCK_NB, LOCK_UN}},
                          Case{EWOULDBLOCK, State::heldBy(recorded), {LOCK_SH | LOCK_NB}},
                          Case{ENOLCK, State::free(), {LOCK_SH | LOCK_NB}}}) {
        ScriptedLock lock(c.error);
        EXPECT_EQ(DeepTranscriptionLock::state(file, lock.env), c.state) << c.error;
        EXPECT_EQ(lock.operations, c.operations) << c.error;
    }

    // A take that the lock step refuses is an error with nothing written; a
    // granted one is released through the same step.
    {
        ScriptedLock refused(ENOLCK);
        DeepTranscriptionLockCalls calls{.env = testsupport::testEnv()};
        calls.env = refused.env;
        EXPECT_EQ(errorOf([&] { DeepTranscriptionLock::take(holder("echo"), file, milliseconds(0), calls); }),
                  AurenError::io("Cannot take the deep transcription lock: " + systemReason(ENOLCK) + "."));
        // The old record is intact because a take writes only after it has the lock. The same
        // ENOLCK that a probe reads as free is an error here.
        EXPECT_EQ(readFile(file), R"({"force":false,"pid":7,"sessionID":"C"})");
    }
    ScriptedLock granted(0);
    DeepTranscriptionLockCalls calls{.env = testsupport::testEnv()};
    calls.env = granted.env;
    auto taken = DeepTranscriptionLock::take(holder("echo"), file, milliseconds(0), calls);
    ASSERT_NE(taken, nullptr);
    // This probe uses the plain test environment, so its own shared lock and unlock do not appear
    // in the list of operations checked below.
    EXPECT_TRUE(DeepTranscriptionLock::state(file, testsupport::testEnv()).held);
    taken->release();
    EXPECT_EQ(granted.operations, (std::vector<int>{LOCK_EX | LOCK_NB, LOCK_UN}));
    EXPECT_EQ(DeepTranscriptionLock::state(file, testsupport::testEnv()), State::free());
}

// Another process holding the lock is seen as busy by the lock step; the
// waiting take tries again after each pause until its wait has passed.
TEST(DeepTranscriptionLock, ABusyLockIsSeenThroughTheLockStep) {
    TemporaryFolder support;
    const auto file = support / "deep-transcription.lock";
    const testsupport::LockHolderProcess child(file);
    const testsupport::LockContention contention;
    auto now = std::make_shared<std::chrono::nanoseconds>(std::chrono::hours(1));
    SystemEnv env = contention.env();
    env.bootNow = [now] { return BootClock::time_point(*now); };
    DeepTranscriptionLockCalls calls{.env = testsupport::testEnv()};
    calls.env = env;
    calls.sleep = [now](std::chrono::nanoseconds pause) { *now += pause; };
    // The tries fall at 0, 20, 40 and 60 ms. At 40 the wait of 50 ms has not passed, so one more
    // pause and one more try follow.
    EXPECT_EQ(DeepTranscriptionLock::take(holder("echo"), file, milliseconds(50), calls), nullptr);
    // One waiting take counts as one contention however often it tries. Both counts are read
    // before the last probe, which goes through the same contention environment.
    EXPECT_EQ(contention.contentions(), 1);
    EXPECT_EQ(contention.attempts(), 4);  // at 0, 20, 40 and 60 ms
    EXPECT_TRUE(DeepTranscriptionLock::state(file, contention.env()).held);
}

}  // namespace DeepTranscriptionLockTests
}  // namespace auren
