/*
 * Checks the lock that lets one process at a time work on a session, from taking it to handing it
 * to a child process. The lock is an flock on .processing.lock in the session folder, so it
 * belongs to the open file and is shared by every descriptor copied from it. Tests ask
 * isProcessing whether the lock is held, and compare errors with the exact ones expected. Child
 * processes run a probe program that adopts the descriptor it inherits and reports the outcome as
 * a line of text and an exit code.
 */
#include <gtest/gtest.h>

#include <sys/file.h>

#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ProcessingLeaseTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

const auto releasedError = AurenError::invalidInput("The processing lease was already released; acquire a new one.");
// The one answer for every refused descriptor, whether it is invalid, belongs to another file or
// cannot be locked.
const auto notThisLease = AurenError::invalidInput("The inherited lock is not this session's processing lease.");

// Makes a folder with a stub manifest. The lock file is not created here.
fs::path makeSession(const TemporaryFolder& folder, const std::string& name = "S.auren") {
    const auto session = folder / name;
    fs::create_directory(session);
    writeFile(session / "manifest.json", "{}");
    return session;
}

TEST(ProcessingLease, ExcludesASecondHolderUntilReleased) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    auto lease = SessionArchive::acquireProcessingLease(session, 0s, testsupport::testEnv());
    EXPECT_TRUE(SessionArchive::isProcessing(session, testsupport::testEnv()));
    // The second attempt comes from the same process and is still refused, because an flock taken
    // through a separate open of the file conflicts with the first.
    EXPECT_EQ(errorOf([&] { SessionArchive::acquireProcessingLease(session, 50ms, testsupport::testEnv()); }),
              AurenError::unavailable("Another Murmel process is processing this session."));
    lease->release();
    // Releasing twice is allowed and changes nothing.
    lease->release();
    EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv()));
    EXPECT_EQ(errorOf([&] { lease->verify(session); }), releasedError);

    // Destroying a lease releases it too; so does the variant on an open folder.
    const UniqueFD dir(::open(session.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    { auto held = SessionArchive::acquireProcessingLease(dir.get(), session, 0s, testsupport::testEnv()); }
    EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv()));
}

TEST(ProcessingLease, ReleaseDuringAUseWaitsForTheUseToEnd) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    auto lease = SessionArchive::acquireProcessingLease(session, 0s, testsupport::testEnv());
    // Releasing inside the use closes the lease to new uses at once, while the lock itself stays
    // until the running use returns. Unlocking earlier would let another process in during the
    // work.
    lease->withUse(session, [&] {
        lease->release();
        EXPECT_TRUE(SessionArchive::isProcessing(session, testsupport::testEnv()));
        EXPECT_EQ(errorOf([&] { lease->beginUse(session); }), releasedError);
    });
    EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv()));
}

TEST(ProcessingLease, UseForAReplacedFolderIsRefused) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    auto lease = SessionArchive::acquireProcessingLease(session, 0s, testsupport::testEnv());
    fs::rename(session, folder / "Moved.auren");
    // The path now leads to a new folder, while the lease still locks the file in the moved one. A
    // check by path alone would not notice.
    makeSession(folder);
    EXPECT_EQ(errorOf([&] { lease->verify(session); }),
              AurenError::invalidInput("The processing lease belongs to another session."));
    // The failed use was undone: a release now gives the lock up at once.
    lease->release();
    // Asked of the moved folder because that is where the lock was. A use left open by the failed
    // verify would have kept it held.
    EXPECT_FALSE(SessionArchive::isProcessing(folder / "Moved.auren", testsupport::testEnv()));
}

TEST(ProcessingLease, HandedToAChildStaysHeldUntilTheChildExits) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    auto lease = SessionArchive::acquireProcessingLease(session, 0s, testsupport::testEnv());

    std::unique_ptr<ChildProcess> child;
    lease->handOff([&](int descriptor) {
        // The high number keeps the descriptor clear of the low ones a child uses, such as the 3
        // on which the probe is told to find it.
        EXPECT_GE(descriptor, 10);
        // Closed on exec, so that a program started by other code does not inherit the lock by
        // accident.
        EXPECT_TRUE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC);
        child = std::make_unique<ChildProcess>(probeProgram(),
                                               std::vector<std::string>{"adopt", session.string(), "3"}, descriptor);
    });
    // Waiting for this line ensures that the child has adopted the lock before the checks below
    // look at it.
    ASSERT_EQ(child->readLine(), "adopted");

    EXPECT_TRUE(lease->isReleased());
    EXPECT_EQ(errorOf([&] { lease->verify(session); }), releasedError);
    EXPECT_EQ(errorOf([&] { lease->handOff([](int) {}); }), releasedError);
    // This process has given its lease up, but the child's descriptor refers to the same open
    // file, so the lock lives on. An explicit unlock on this side would have taken it from the
    // child as well.
    EXPECT_TRUE(SessionArchive::isProcessing(session, testsupport::testEnv()));
    EXPECT_EQ(errorOf([&] { SessionArchive::acquireProcessingLease(session, 0s, testsupport::testEnv()); }),
              AurenError::unavailable("Another Murmel process is processing this session."));

    // The child holds the lock while it waits for input. Closing the input lets it end, and its
    // exit frees the lock.
    child->closeInput();
    EXPECT_EQ(child->wait(), 0);
    EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv()));
}

TEST(ProcessingLease, AFailedHandOffKeepsTheLease) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    auto lease = SessionArchive::acquireProcessingLease(session, 0s, testsupport::testEnv());
    // The exception reaches the caller and the lease stays usable, so a failed start of a child
    // can be tried again.
    EXPECT_THROW(lease->handOff([](int) { throw std::runtime_error("spawn failed"); }), std::runtime_error);
    EXPECT_FALSE(lease->isReleased());
    EXPECT_NO_THROW(lease->verify(session));
    EXPECT_TRUE(SessionArchive::isProcessing(session, testsupport::testEnv()));
    // handOff passes on what the callback returns. The callback keeps no copy of the descriptor,
    // so the lock ends when the lease closes it.
    EXPECT_EQ(lease->handOff([](int descriptor) { return descriptor >= 10; }), true);
    // The lease was closed without unlocking, and no one else holds the lock.
    EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv()));
}

TEST(ProcessingLease, AChildRefusesAnInheritedDescriptorThatIsNotThisSessionsLease) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    const auto other = makeSession(folder, "Other.auren");
    // Both leases stay held throughout the loop, which also means that both lock files exist to be
    // opened.
    auto otherLease = SessionArchive::acquireProcessingLease(other, 0s, testsupport::testEnv());
    auto lease = SessionArchive::acquireProcessingLease(session, 0s, testsupport::testEnv());

    struct Case {
        const char* name;
        fs::path file;
    };
    // Nobody holds a lock on this file, so locking it would work. It has to be refused for being
    // the wrong file.
    writeFile(folder / "plain.txt", "x");
    // The last case is the right file but a separate open of it, so its lock attempt conflicts
    // with the lease held here.
    for (const Case& c : {Case{"another regular file", folder / "plain.txt"},
                          Case{"another session's lock", other / ".processing.lock"},
                          Case{"the lock opened anew", session / ".processing.lock"}}) {
        const UniqueFD fd(::open(c.file.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd) << c.name;
        ChildProcess child(probeProgram(), {"adopt", session.string(), "3"}, fd.get());
        EXPECT_EQ(child.readLine(), notThisLease.message()) << c.name;
        EXPECT_EQ(child.wait(), 1) << c.name;
    }
    EXPECT_EQ(errorOf([&] { SessionArchive::adoptProcessingLease(session, -1,
                                                                 testsupport::testEnv()); }), notThisLease);
    // None of the refused attempts disturbed the real lease.
    EXPECT_TRUE(SessionArchive::isProcessing(session, testsupport::testEnv()));
}

// Adopting locks the inherited descriptor again through the lock step: only
// an answer of success at once (after interruptions) is this session's lease.
TEST(ProcessingLease, AnInheritedDescriptorIsAdoptedOnlyWhenTheLockStepTakesItsLock) {
    TemporaryFolder folder;
    const auto session = makeSession(folder);
    // Made by hand, so that the file exists while no lease holds it.
    writeFile(session / ".processing.lock", "");
    struct Case {
        const char* name;
        std::vector<int> errors;  // what the lock steps answer before the host's own
        bool adopted;
    };
    for (const Case& c : {Case{"taken at once", {}, true},
                          Case{"taken after an interruption", {EINTR, EINTR}, true},
                          Case{"held by another open file", {EWOULDBLOCK}, false},
                          Case{"failed", {ENOLCK}, false}}) {
        std::vector<int> operations;
        std::size_t answered = 0;
        SystemEnv env;
        // Gives the scripted errors first, one a call, and then passes on to the real lock. It
        // refers to variables of this loop round, so the environment must not be used beyond it.
        env.files.lock = [&](int fd, int operation) {
            operations.push_back(operation);
            if (answered < c.errors.size()) {
                errno = c.errors[answered++];
                return -1;
            }
            return FileSteps::systemLock(fd, operation);
        };
        // Stays the owner until adoption succeeds. After a refusal the descriptor is still the
        // caller's and is closed at the end of the round.
        UniqueFD fd(::open((session / ".processing.lock").c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(fd) << c.name;
        std::shared_ptr<ProcessingLease> lease;
        const auto error = errorOf([&] { lease = SessionArchive::adoptProcessingLease(session, fd.get(), env); });
        // Two interruptions and the final success make 2 + 1 = 3 steps. EWOULDBLOCK and ENOLCK end
        // it after one, so only an interruption is tried again.
        const std::size_t steps = c.adopted ? c.errors.size() + 1 : c.errors.size();
        // Every attempt is non-blocking, so a lock held elsewhere gives a refusal and not a wait.
        EXPECT_EQ(operations, std::vector<int>(steps, LOCK_EX | LOCK_NB)) << c.name;
        if (!c.adopted) {
            EXPECT_EQ(error, notThisLease) << c.name;
            // Asked through the ordinary environment, so this sees the real state of the lock and
            // not the scripted answers.
            EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv())) << c.name;
            continue;
        }
        ASSERT_FALSE(error) << c.name << ": " << error->message();
        (void)fd.release();  // the lease owns it now
        EXPECT_TRUE(SessionArchive::isProcessing(session, testsupport::testEnv())) << c.name;
        lease->release();
        // The adopted lease releases the lock like one that was acquired directly.
        EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv())) << c.name;
    }
}

}  // namespace ProcessingLeaseTests
}  // namespace auren
