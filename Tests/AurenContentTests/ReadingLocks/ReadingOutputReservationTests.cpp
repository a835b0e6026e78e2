/*
 * Checks the reservation that keeps two readings from writing the same output: a small record file
 * beside the output that names its holder. acquire writes the record, release removes it if it is
 * still its own, and a record whose holder has ended is replaced by way of a short-lived takeover
 * file. When the holder is alive, on another computer or unreadable, acquire throws and must leave
 * the folder as it was, which the tests check by comparing snapshots. Holders are either records
 * written by hand or real helper processes that are killed, finished or stepped through a race.
 */
#include "AurenContent/ReadingLocks/ReadingOutputReservation.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Process/ProcessStart.hpp"
#include "ReadingLocks/ReadingLockProbe.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestPaths.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingOutputReservationTests {

namespace fs = std::filesystem;
using testsupport::createdText;
using testsupport::ReadingLockProbe;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::thisUserText;
using testsupport::thrownMessage;
using testsupport::writeFile;
using Record = ReadingReservationRecord;

// An output in a fresh folder and the path of its reservation.
struct Output {
    TemporaryFolder folder;
    std::string path = (folder / "Book.m4a").string();
    std::string lock = (folder / ReadingOutputReservation::name(path)).string();
    std::string takeover = lock + ".takeover";

    // Maps file names to contents, so comparing two snapshots shows files that were added, removed
    // or changed. Folders get a marker in place of content.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            found[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : "<folder>";
        return found;
    }
};

// Throws when the file holds no valid record, so a test stops here instead of comparing an empty
// result.
Record recordOf(const std::string& path) {
    const auto record = Record::decoded(readFile(path));
    if (!record) throw std::runtime_error("no record in " + path);
    return *record;
}

// A record of this computer for `pid` with the given start.
Record localRecord(std::int32_t pid, std::int64_t start) {
    Record record;
    // Host and machine are this computer's own, so the holder can be checked here by its pid and
    // start. Tests change single fields to make other kinds of holder.
    record.host = Record::hostName();
    record.pid = pid;
    record.start = start;
    record.uid = static_cast<std::uint32_t>(::getuid());
    // Appears in messages as 2024-06-10T08:15:00Z; the half second is dropped.
    record.created = 1718007300.5;
    record.machine = Record::machineID();
    return record;
}

// Dereferences without a check, so the pid must belong to a process that still exists.
std::int64_t startOf(pid_t pid) { return static_cast<std::int64_t>(*ProcessStart::microseconds(pid)); }

// What a reservation of a process that was killed holding it leaves.
Record leaveDeadReservation(const Output& output) {
    ReadingLockProbe holder("reserve", output.path);
    EXPECT_EQ(holder.next(), "held " + std::to_string(holder.pid()));
    // Killed while its standard input is still open: closing it first (as
    // the probe's end does) would let a busy machine's probe release before
    // the signal lands.
    ::kill(holder.pid(), SIGKILL);
    // SIGKILL cannot be caught, so the probe has no chance to remove its file and the record is
    // still there to read.
    return recordOf(output.lock);
}

TEST(ReadingReservationRecord, BytesAreTheStoredFileAndReadBack) {
    const std::string stored = readFile(fs::path(AUREN_TEST_FIXTURES_DIR) / "ReadingLocks" / "reservation-record.json");
    // The quotes and the slash in the host exercise the escaping. A quarter of a second is exact
    // in binary, so the time survives the round trip and can be compared for equality.
    const Record record{"shelf/books \"A\"", 4242, 1718000000123456, 501, 1718007300.25,
                        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"};
    EXPECT_EQ(record.encoded(), stored);
    EXPECT_EQ(Record::decoded(stored), record);
}

TEST(ReadingReservationRecord, MachineIdIsOneUpperCaseUUIDForEveryProcessAndNotTheRawMachineId) {
    const std::string& machine = Record::machineID();
    ASSERT_EQ(machine.size(), 36u);
    for (std::size_t index = 0; index < machine.size(); ++index) {
        const char c = machine[index];
        // The dashes of the 8-4-4-4-12 form: 8 digits put the first at index 8, and each following
        // group of 4 plus its dash adds 5, giving 13, 18 and 23.
        if (index == 8 || index == 13 || index == 18 || index == 23) EXPECT_EQ(c, '-') << machine;
        else EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << machine;
    }
    // Another process must arrive at the same ID, or its reservations would look like those of
    // another computer.
    testsupport::ChildProcess other(std::string(AUREN_TEST_HELPERS_DIR) + "/reading_lock_probe", {"machine"});
    EXPECT_EQ(other.readLine(), machine);
    std::ifstream raw("/etc/machine-id");
    std::string id;
    raw >> id;
    std::string plain;
    // Brings the UUID into the form of /etc/machine-id, lower case without dashes, so that the two
    // can be compared. If that file cannot be read, id stays empty and the check still holds.
    for (const char c : machine)
        if (c != '-') plain.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    EXPECT_NE(plain, id);
}

TEST(ReadingOutputReservation, NameIsTheKeyDigestAndFitsTheLongestName) {
    const Output output;
    const std::string name = ReadingOutputReservation::name(output.path);
    // Prefix, digest and suffix add up to 51 characters, so ".lock" starts at 14 + 32 = 46. The
    // nine characters of ".takeover" bring the longest name to 60.
    ASSERT_EQ(name.size(), 14u + 32u + 5u);
    EXPECT_EQ(name.substr(0, 14), ".auren-output-");
    EXPECT_EQ(name.substr(46), ".lock");
    // The search starts after the prefix and stops at the dot of ".lock", which shows that the 32
    // characters between are hex digits.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 14), 46u);
    EXPECT_EQ((name + ".takeover").size(), ReadingOutputReservation::longestNameLength);
    EXPECT_NE(ReadingOutputReservation::name((output.folder / "Other.m4a").string()), name);
}

TEST(ReadingOutputReservation, TakesAndReleasesOnce) {
    const Output output;
    auto reservation = ReadingOutputReservation::acquire(SystemEnv::system(), output.path);
    EXPECT_EQ(reservation->path(), output.lock);
    EXPECT_EQ(recordOf(output.lock), reservation->record());
    EXPECT_EQ(reservation->record().pid, ::getpid());
    EXPECT_EQ(reservation->record().machine, Record::machineID());
    struct stat status {};
    ASSERT_EQ(::stat(output.lock.c_str(), &status), 0);
    // Other users can read the record, which is how they learn who holds the output, but they
    // cannot write it.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_TRUE(std::holds_alternative<ReadingReservationHolder::Running>(ReadingOutputReservation::holder(output.lock)));

    reservation->release();
    EXPECT_FALSE(fs::exists(output.lock));
    // Puts another holder's record at the path after the first release. Neither the second release
    // nor the destructor may delete it.
    writeFile(output.lock, localRecord(1, 1).encoded());
    reservation->release();
    reservation.reset();
    EXPECT_TRUE(fs::exists(output.lock)) << "a second release removes nothing";
}

TEST(ReadingOutputReservation, ReleaseLeavesAReservationAnotherHolderTookOver) {
    const Output output;
    auto reservation = ReadingOutputReservation::acquire(SystemEnv::system(), output.path);
    Record other = reservation->record();
    // Pid, start and machine stay equal and just the creation time differs, so release has to
    // compare more than the process to know its own record.
    other.created += 1;
    writeFile(output.lock, other.encoded());
    reservation.reset();
    EXPECT_EQ(recordOf(output.lock), other);
}

TEST(ReadingOutputReservation, ALiveHolderInAnotherProcessRefusesAtOnceAndNothingChanges) {
    const Output output;
    ReadingLockProbe holder("reserve", output.path);
    ASSERT_EQ(holder.next(), "held " + std::to_string(holder.pid()));
    const Record held = recordOf(output.lock);
    const auto before = output.files();

    EXPECT_EQ(thrownMessage([&] { ReadingOutputReservation::acquire(SystemEnv::system(), output.path); }),
              "Another reading is already being made for " + output.path + ": process " +
                  std::to_string(holder.pid()) + " of " + thisUserText() + ", since " + createdText(held) +
                  ". Its reservation is " + output.lock + ".");
    EXPECT_EQ(output.files(), before);

    // A normal end, unlike the kill in leaveDeadReservation: the probe gives back its reservation
    // before it exits.
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_FALSE(fs::exists(output.lock)) << "the holder released it on its way out";
}

TEST(ReadingOutputReservation, AnEndedHolderIsTakenOverWithoutATakeoverFileLeft) {
    struct Case {
        const char* name;
        // Writes the ended holder's file; returns what must be cleaned up.
        std::function<void(const Output&)> leave;
    };
    const std::vector<Case> cases{
        {"killed while holding it", [](const Output& output) { leaveDeadReservation(output); }},
        {"pid now another process's",
         [](const Output& output) {
             // This pid is running, but the record claims a start five seconds (5,000,000
             // microseconds) too early. It therefore belongs to an earlier process that had the
             // same pid.
             const auto pid = static_cast<std::int32_t>(::getpid());
             writeFile(output.lock, localRecord(pid, startOf(pid) - 5'000'000).encoded());
         }},
        {"never known start",
         [](const Output& output) {
             // A start of 0 equals no real start time, so the holder counts as ended even though
             // its pid is in use.
             const auto pid = static_cast<std::int32_t>(::getpid());
             writeFile(output.lock, localRecord(pid, 0).encoded());
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Output output;
        test.leave(output);
        // Confirms that the prepared file really reads as an ended holder before the takeover is
        // tried.
        ASSERT_TRUE(std::holds_alternative<ReadingReservationHolder::Ended>(ReadingOutputReservation::holder(output.lock)));
        const auto reservation = ReadingOutputReservation::acquire(SystemEnv::system(), output.path);
        EXPECT_EQ(recordOf(output.lock), reservation->record());
        EXPECT_FALSE(fs::exists(output.takeover));
    }
}

TEST(ReadingOutputReservation, AZombieHolderHasEnded) {
    const Output output;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    siginfo_t info{};
    // WNOWAIT waits for the exit without reaping the child, which keeps it a zombie and its pid
    // taken until the waitpid at the end.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    const auto seen = ProcessStart::sighting(child);
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->state, 'Z');
    // The recorded start is the child's true one, so the zombie state is the sole sign that the
    // holder has ended.
    writeFile(output.lock, localRecord(child, static_cast<std::int64_t>(*ProcessStart::microseconds(*seen))).encoded());

    // processStart gives nothing for a zombie, although ProcessStart could still read its start
    // time above.
    EXPECT_FALSE(ReadingOutputReservation::processStart(child));
    const auto reservation = ReadingOutputReservation::acquire(SystemEnv::system(), output.path);
    EXPECT_EQ(recordOf(output.lock).pid, ::getpid());
    EXPECT_FALSE(fs::exists(output.takeover));
    ::waitpid(child, nullptr, 0);
}

TEST(ReadingOutputReservation, ProcessStartOfNoProcessIsNone) {
    pid_t reaped = ::fork();
    if (reaped == 0) ::_exit(0);
    ::waitpid(reaped, nullptr, 0);
    // Zero and negative numbers name no single process, and the last pid belongs to a child that
    // has already been reaped.
    for (const std::int32_t pid : {0, -3, static_cast<std::int32_t>(reaped)})
        EXPECT_FALSE(ReadingOutputReservation::processStart(pid)) << pid;
    EXPECT_TRUE(ReadingOutputReservation::processStart(static_cast<std::int32_t>(::getpid())));
}

TEST(ReadingOutputReservation, AHolderOfAnotherComputerIsNeverTakenOver) {
    struct Case {
        const char* machine;
        std::string host;
        std::string computer;
    };
    const std::string here = Record::hostName();
    // A different machine ID means another computer even if the host name is the same, and the
    // text then says so. With no machine ID in the record, the differing host name decides. With
    // no host name, the computer cannot be named.
    const std::vector<Case> cases{
        {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "shelf", "shelf"},
        {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", here, "another computer also named " + here},
        {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "", "another computer"},
        {"", "shelf", "shelf"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.computer + " / machine '" + test.machine + "'");
        const Output output;
        // Start 0 with this pid would count as ended on this computer, as an earlier test shows.
        // The refusal therefore comes from the machine or host alone.
        Record record = localRecord(static_cast<std::int32_t>(::getpid()), 0);
        record.machine = test.machine;
        record.host = test.host;
        record.uid = 4711;
        writeFile(output.lock, record.encoded());
        const auto before = output.files();
        EXPECT_EQ(thrownMessage([&] { ReadingOutputReservation::acquire(SystemEnv::system(), output.path); }),
                  "Another reading is already being made for " + output.path + " on " + test.computer + " (process " +
                      std::to_string(::getpid()) + " of user ID 4711, since 2024-06-10T08:15:00Z), which cannot be "
                      "checked from here. If no reading of that file is running there, delete " + output.lock + ".");
        EXPECT_EQ(output.files(), before);
    }
}

TEST(ReadingOutputReservation, AFileThatNamesNoHolderIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        std::function<void(const std::string& lock)> make;
        std::string reason;
    };
    const Record valid = localRecord(1, 1);
    const std::string text = valid.encoded();
    // Gives the valid record with one key removed, so the loop below can show that each of the six
    // keys is required.
    const auto without = [&](const std::string& key) {
        nlohmann::json value = nlohmann::json::parse(text);
        value.erase(key);
        return value.dump();
    };
    const std::string unreadable = "does not say which process holds it";
    std::vector<Case> cases{
        {"empty", [](const std::string& lock) { writeFile(lock, ""); }, unreadable},
        {"not JSON", [](const std::string& lock) { writeFile(lock, "pid=12"); }, unreadable},
        {"a pid with a fraction",
         [&](const std::string& lock) { writeFile(lock, R"({"created":1,"host":"","machine":"","pid":1.5,"start":1,"uid":1})"); },
         unreadable},
        {"a negative uid",
         [&](const std::string& lock) { writeFile(lock, R"({"created":1,"host":"","machine":"","pid":1,"start":1,"uid":-1})"); },
         unreadable},
        {"over 4096 bytes",
         [&](const std::string& lock) { writeFile(lock, text + std::string(4097 - text.size(), ' ')); }, unreadable},
        {"a folder", [](const std::string& lock) { fs::create_directory(lock); }, "is not a regular file"},
        {"a symbolic link",
         [&](const std::string& lock) {
             // The target holds a valid record, so the refusal is due to the link and not to what
             // it leads to.
             writeFile(lock + ".target", text);
             fs::create_symlink(lock + ".target", lock);
         },
         "cannot be read (Too many levels of symbolic links)"},
    };
    for (const char* key : {"created", "host", "machine", "pid", "start", "uid"}) {
        // Captured by value below, because this string is gone by the time the case is run.
        const std::string bytes = without(key);
        cases.push_back({key, [bytes](const std::string& lock) { writeFile(lock, bytes); }, unreadable});
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Output output;
        test.make(output.lock);
        const auto before = output.files();
        EXPECT_EQ(thrownMessage([&] { ReadingOutputReservation::acquire(SystemEnv::system(), output.path); }),
                  "Another reading may be under way for " + output.path + ": its reservation " + output.lock + " " +
                      test.reason + ". If no reading of that file is running, delete " + output.lock + ".");
        EXPECT_EQ(output.files(), before);
    }
    const Output exact;
    // The counterpart of the 4097-byte case: the same record padded with spaces to exactly 4096
    // bytes. It is decoded, and its holder, pid 1 with start 1, counts as ended.
    writeFile(exact.lock, text + std::string(4096 - text.size(), ' '));
    EXPECT_TRUE(std::holds_alternative<ReadingReservationHolder::Ended>(ReadingOutputReservation::holder(exact.lock)))
        << "4096 bytes are still read";
}

TEST(ReadingOutputReservation, ATakeoverFileOfADeadTakerBlocksTheTakeover) {
    const Output output;
    const Record dead = leaveDeadReservation(output);
    // The taker named here is the same dead process. Although it has ended, its takeover file is
    // not cleared automatically; the message asks the user to delete it.
    writeFile(output.takeover, localRecord(dead.pid, dead.start).encoded());
    const auto before = output.files();
    EXPECT_EQ(thrownMessage([&] { ReadingOutputReservation::acquire(SystemEnv::system(), output.path); }),
              "A reading of " + output.path + " (process " + std::to_string(dead.pid) + " of " + thisUserText() +
                  ") stopped while taking over its reservation " + output.lock + " and left the takeover file " +
                  output.takeover + ". If no reading of that file is running, delete " + output.takeover + " (" +
                  thisUserText() + " owns it).");
    EXPECT_EQ(output.files(), before);
}

// Two takers of one dead holder's reservation, each stopped at its takeover
// steps, let go in the order of the case: exactly one owns it, the other is
// told another reading is being made, and no takeover file stays.
TEST(ReadingOutputReservation, TwoTakersRacingForOneDeadHolderLeaveOneOwner) {
    struct Case {
        const char* name;
        // Which taker ('A' or 'B') goes on from the step it waits at, in order.
        std::string order;
        std::string loserSays;  // the start of the loser's message
    };
    // In "AB", A steps to "step verified" and holds the takeover file when B tries, so B hears of
    // a takeover. In "AAB", A already owns the reservation when B tries, so B gets the usual
    // message with the time since when it is held.
    const std::vector<Case> cases{
        {"B goes on while A holds the takeover file", "AB", "is taking over its reservation"},
        {"B goes on after A is done", "AAB", "since"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Output output;
        leaveDeadReservation(output);
        ReadingLockProbe a("race", output.path);
        ReadingLockProbe b("race", output.path);
        // Both takers have seen the dead holder before either goes on. Without this wait, one
        // could finish before the other had looked, and there would be no race.
        ASSERT_EQ(a.next(), "step found");
        ASSERT_EQ(b.next(), "step found");
        std::map<char, ReadingLockProbe*> probes{{'A', &a}, {'B', &b}};
        std::map<char, std::string> last;
        for (const char who : test.order) {
            probes[who]->proceed();
            last[who] = probes[who]->next();
        }
        // A went on once to "step verified" and once more to its end when
        // the order names it twice; let it finish otherwise.
        if (last['A'] == "step verified") {
            a.proceed();
            last['A'] = a.next();
        }
        EXPECT_EQ(last['A'], "held " + std::to_string(a.pid()));
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the beginning of the message.
        EXPECT_EQ(last['B'].rfind("refused Another reading is already being made for " + output.path + ": process " +
                                      std::to_string(a.pid()) + " of " + thisUserText(),
                                  0),
                  0u)
            << last['B'];
        EXPECT_NE(last['B'].find(test.loserSays), std::string::npos) << last['B'];
        // A's probe is still running here, so its reservation is in place and must carry its pid.
        EXPECT_EQ(recordOf(output.lock).pid, a.pid());
        EXPECT_FALSE(fs::exists(output.takeover));
    }
}

TEST(ReadingOutputReservation, AFailedWriteLeavesNoFileAndSaysSo) {
    const Output output;
    SystemEnv env;
    // The write fails once the reservation file is being filled, so acquire has to remove what it
    // created; the folder must be empty afterwards.
    env.files.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(thrownMessage([&] { ReadingOutputReservation::acquire(env, output.path); }),
              "Could not reserve " + output.path + " with " + output.lock + ": No space left on device");
    EXPECT_TRUE(output.files().empty());
}

}  // namespace ReadingOutputReservationTests
}  // namespace auren
