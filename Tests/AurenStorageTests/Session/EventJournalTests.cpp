/*
 * Checks when the session's event journal reaches the disk and how a torn one is repaired.
 * Sessions are created in temporary folders with an environment whose hook counts the flushes of
 * events.jsonl, so the tests compare flush counts taken before and after each step. Other tests
 * read the journal back, either as raw lines or as decoded events. The repair tests write a
 * journal by hand, reopen the session with the repair flag set, and look at what the next event
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace EventJournalTests {

using namespace auren::testsupport;
using namespace std::chrono_literals;

// Fixed, so that the log message about a repair can be compared with the session's id in it.
const std::string sessionID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// A session in `root` whose writer works in `env`.
std::shared_ptr<SessionArchive> createIn(const fs::path& root, const SystemEnv& env = testEnv()) {
    return SessionArchive::create(
        root, {.name = "Standup", .locale = "en-US", .backend = SpeechBackend::speech, .id = sessionID, .env = env});
}

// Returns only the lines that end in a line feed. A torn tail is dropped without notice: "a\nb"
// gives just "a". Tests that care about the tail must look at the text itself.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<ArchiveEvent> eventsIn(const fs::path& session) {
    std::vector<ArchiveEvent> events;
    for (const auto& line : linesOf(readFile(SessionPaths::events(session)))) {
        events.push_back(AurenJSON::decode<ArchiveEvent>(line));
    }
    return events;
}

// Waits until the journal has been flushed `count` times (at most 30 s).
bool waitForSyncs(const FileSyncCounter& counter, int count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (counter.count("events.jsonl") < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    // Compares for equality, so one flush too many fails as well as one too few at the deadline.
    return counter.count("events.jsonl") == count;
}

TEST(EventJournal, EveryEventIsOneNumberedLineFlushedBeforeReturning) {
    TemporaryFolder root;
    FileSyncCounter counter;
    const SystemEnv env = envWithHooks({.fileSyncCounter = &counter});
    const auto archive = createIn(root.path(), env);
    // Creating the session may flush the journal too, so what follows is counted relative to this
    // value.
    const int afterCreate = counter.count("events.jsonl");

    archive->recordEvent("captureStarted", {});
    archive->recordEvent("chunkOpened", {{"track", "mic"}, {"relativePath", "audio/mic/000001.caf"}});
    // No interval has been set, so two events mean two flushes, both done by the time recordEvent
    // returned.
    EXPECT_EQ(counter.count("events.jsonl"), afterCreate + 2);

    const auto text = readFile(SessionPaths::events(archive->directory()));
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(text.ends_with("\n"));
    // Only the end of the line is compared because the date before it varies from run to run.
    EXPECT_TRUE(lines[0].ends_with(R"(","details":{},"kind":"captureStarted","sequence":1})")) << lines[0];
    // The details were passed with "track" first but are written sorted by key.
    EXPECT_NE(lines[1].find(R"("details":{"relativePath":"audio/mic/000001.caf","track":"mic"})"), std::string::npos)
        << lines[1];
    const auto events = eventsIn(archive->directory());
    EXPECT_EQ(events[1].sequence, 2);
    EXPECT_EQ(errorOf([&] { archive->recordEvent("", {}); }), AurenError::invalidInput("Event kind is empty."));
    archive->recordEvent("marker", {});
    EXPECT_EQ(eventsIn(archive->directory()).back().sequence, 3);  // a refused event takes no number
}

TEST(EventJournal, UnderAOneSecondIntervalABurstCostsOneFlushAndOneDelayedFlush) {
    TemporaryFolder root;
    FileSyncCounter counter;
    const SystemEnv env = envWithHooks({.fileSyncCounter = &counter});
    const auto archive = createIn(root.path(), env);
    const int base = counter.count("events.jsonl");
    // Set after creation, so the burst starts with no earlier flush of an event to wait for.
    archive->setJournalSync(JournalSync::interval(1));

    const auto started = BootClock::now();
    for (int i = 0; i < 20; ++i) archive->recordEvent("marker", {{"n", std::to_string(i)}});
    const int afterBurst = counter.count("events.jsonl");
    // A burst running into the one-second interval could rightly cause a second flush, so a slow
    // machine skips the test. The count was read before the clock, so the measured time covers it.
    if (BootClock::now() - started > 500ms) GTEST_SKIP() << "the burst took longer than the interval allows";
    EXPECT_EQ(afterBurst, base + 1);  // the first event only: there was no earlier flush
    EXPECT_EQ(eventsIn(archive->directory()).size(), 20u);  // every line is in the file at once

    // The other 19 events share this one flush, which comes without any further call to the
    // archive.
    ASSERT_TRUE(waitForSyncs(counter, base + 2));
    // The delayed flush left the journal clean: switching back flushes nothing.
    archive->setJournalSync(JournalSync::everyEvent());
    EXPECT_EQ(counter.count("events.jsonl"), base + 2);
}

TEST(EventJournal, KindsThatMustNotBeLostAreFlushedAtOnce) {
    for (const char* kind : {"captureStopped", "archiveRecovered", "transcriptRebuilt"}) {
        TemporaryFolder root;
        FileSyncCounter counter;
        const SystemEnv env = envWithHooks({.fileSyncCounter = &counter});
        const auto archive = createIn(root.path(), env);
        const int base = counter.count("events.jsonl");
        // An hour is far longer than the test runs, so no delayed flush can blur the counts.
        archive->setJournalSync(JournalSync::interval(3600));
        archive->recordEvent("marker", {});
        archive->recordEvent("marker", {});
        // The first marker is flushed at once and the second is only written, which leaves the
        // journal dirty for the next step.
        EXPECT_EQ(counter.count("events.jsonl"), base + 1);
        archive->recordEvent(kind, {});
        // A single flush covers both the waiting marker and the new event, hence base + 2 and not
        // base + 3.
        EXPECT_EQ(counter.count("events.jsonl"), base + 2) << kind;
        // Clean now: finishing needs no further flush.
        archive->finish("complete", false);
        EXPECT_EQ(counter.count("events.jsonl"), base + 2) << kind;
    }
}

TEST(EventJournal, FinishAndPolicyChangesFlushADirtyJournal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The four values are intervals to switch to. The empty optional at the end stands for calling
    // finish instead.
    for (const auto& change : {std::optional<double>(0), std::optional<double>(-1), std::optional<double>(inf),
                               std::optional<double>(nan), std::optional<double>()}) {
        TemporaryFolder root;
        FileSyncCounter counter;
        const SystemEnv env = envWithHooks({.fileSyncCounter = &counter});
        const auto archive = createIn(root.path(), env);
        const int base = counter.count("events.jsonl");
        archive->setJournalSync(JournalSync::interval(3600));
        archive->recordEvent("marker", {});
        archive->recordEvent("marker", {});
        // The second marker is still waiting here. Without it there would be nothing for the
        // change or for finish to flush.
        ASSERT_EQ(counter.count("events.jsonl"), base + 1);
        if (change) {
            // An interval that is not finite and positive means every event.
            archive->setJournalSync(JournalSync::interval(*change));
            // The change of policy itself flushes the waiting marker. The event after it adds one
            // more flush at once, which shows that the hour-long interval no longer applies.
            EXPECT_EQ(counter.count("events.jsonl"), base + 2);
            archive->recordEvent("marker", {});
            EXPECT_EQ(counter.count("events.jsonl"), base + 3);
        } else {
            archive->finish("complete", false);
            EXPECT_EQ(counter.count("events.jsonl"), base + 2);
        }
    }
}

TEST(EventJournal, APendingFlushDoesNotKeepTheArchiveAlive) {
    TemporaryFolder root;
    auto archive = createIn(root.path());
    const auto session = archive->directory();
    archive->setJournalSync(JournalSync::interval(3600));
    archive->recordEvent("marker", {});
    archive->recordEvent("marker", {});
    const std::weak_ptr<SessionArchive> weak = archive;
    // This drops the only owning pointer the test has. If the flush due in an hour held another,
    // the archive would live on and keep the session's lock.
    archive.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_NO_THROW(SessionArchive::acquireLock(session, testEnv()));
    // The second marker's line is in the file although its delayed flush was never waited for.
    EXPECT_EQ(eventsIn(session).size(), 2u);
}

// Holds the folder next to the archive so that tests can read the files directly.
struct Reopened {
    fs::path session;
    std::shared_ptr<SessionArchive> archive;
};

// A session whose journal holds `journal`, reopened by its writer with the
// repair flag set, as maintenance access does for a torn journal.
Reopened reopenWithJournal(const TemporaryFolder& root, const std::string& journal, std::int64_t nextSequence) {
    fs::path session;
    {
        const auto archive = createIn(root.path());
        session = archive->directory();
        // The lock has to be given up before acquireLock below can take it for the reopened
        // session.
        archive->releaseLock();
    }
    // Replaces the journal while no archive is open on it, so the writer below starts from exactly
    // this text.
    writeFile(SessionPaths::events(session), journal);
    // The next sequence number comes from the caller and is not checked against the journal here,
    // so each test must pass one that fits its text.
    auto archive = SessionArchive::resume({session, SessionArchive::readManifest(session, testsupport::testEnv()),
                                           SessionArchive::acquireLock(session, testEnv()), nextSequence, true,
                                           testEnv()});
    return {session, archive};
}

std::vector<std::string> tornBackups(const fs::path& session) {
    std::vector<std::string> names;
    for (const auto& name : namesIn(session)) {
        if (name.starts_with("events.torn-")) names.push_back(name);
    }
    return names;
}

TEST(EventJournal, ATornTailIsKeptAsideAndCutBeforeTheNextEvent) {
    const std::string whole = R"({"at":"2024-01-01T00:00:00Z","details":{},"kind":"marker","sequence":1})"
                              "\n";
    struct Case {
        const char* name;
        std::string journal;
        std::size_t keptLines;
    };
    // The first journal has a whole line to keep. In the second there is no line feed to cut back
    // to, so nothing of it may remain.
    for (const Case& c : {Case{"torn after a line", whole + R"({"at":"2024-01)", 1},
                          Case{"no line feed at all", R"({"at":"2024-01)", 0}}) {
        TemporaryFolder root;
        auto [session, archive] = reopenWithJournal(root, c.journal, 2);
        // Created after the reopening, so the message checked below has to come from recording the
        // event.
        LogCapture log;
        archive->recordEvent("marker", {});

        const auto backups = tornBackups(session);
        ASSERT_EQ(backups.size(), 1u) << c.name;
        // "events.torn-" is 12 characters long and a UUID in text form is 36.
        const std::string id = backups[0].substr(12, 36);
        ASSERT_TRUE(UUID::parse(id).has_value());
        EXPECT_EQ(UUID::parse(id)->uuidString(), id);
        EXPECT_EQ(backups[0], "events.torn-" + id + ".jsonl");
        // The backup holds the whole journal as it was, including the good line, and not just the
        // part cut off.
        EXPECT_EQ(readFile(session / backups[0]), c.journal) << c.name;
        EXPECT_EQ(permissionsOf(session / backups[0]), 0600u);

        const auto lines = linesOf(readFile(SessionPaths::events(session)));
        // The kept lines and the new event: 1 + 1 = 2 in the first case, 0 + 1 = 1 in the second.
        ASSERT_EQ(lines.size(), c.keptLines + 1) << c.name;
        if (c.keptLines == 1) {
            EXPECT_EQ(lines[0] + "\n", whole);
        }
        // The number is the one given on reopening, even when no earlier line is left in the file.
        EXPECT_EQ(AurenJSON::decode<ArchiveEvent>(lines.back()).sequence, 2);
        EXPECT_TRUE(log.contains("Repaired a torn event journal in session " + sessionID + "; backup kept"));

        // Repaired once: the next event appends plainly.
        archive->recordEvent("marker", {});
        // A second repair would have left a second backup.
        EXPECT_EQ(tornBackups(session).size(), 1u);
    }
}

TEST(EventJournal, AWholeJournalNeedsNoRepair) {
    TemporaryFolder root;
    const std::string whole = R"({"at":"2024-01-01T00:00:00Z","details":{},"kind":"marker","sequence":1})"
                              "\n";
    auto [session, archive] = reopenWithJournal(root, whole, 2);
    // The repair flag is set here as well, but the text ends in a line feed, so the event is
    // simply appended.
    archive->recordEvent("marker", {});
    EXPECT_TRUE(tornBackups(session).empty());
    EXPECT_EQ(eventsIn(session).size(), 2u);
}

TEST(EventJournal, NoSequenceNumbersLeft) {
    TemporaryFolder root;
    // The largest 64-bit value has no successor, so it is refused as a next number instead of
    // being used once and then overflowing.
    auto [session, archive] = reopenWithJournal(root, "", std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(errorOf([&] { archive->recordEvent("marker", {}); }),
              AurenError::incomplete("The event journal has no sequence numbers left."));
    // The refusal comes before anything is written.
    EXPECT_EQ(readFile(SessionPaths::events(session)), "");
}

}  // namespace EventJournalTests
}  // namespace auren
