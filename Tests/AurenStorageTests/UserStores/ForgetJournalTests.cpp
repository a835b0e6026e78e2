/*
 * Exercises the forget journal at two levels. The pure functions take journal text and return
 * parsed records or compacted text, so they are tested with strings alone; the store tests then
 * run the same rules through a real file in a temporary folder. A request is written as a pending
 * line, followed by stored, cleaned and done lines that share its ID, and nothing is edited in
 * place until compaction drops what is finished. The tests build their input by joining the
 * fixture's lines, so expected files are compared byte for byte.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/UserStores/ForgetJournal.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "ForgetRecordFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ForgetJournalTests {

using testsupport::errorOf;
using testsupport::TemporaryFolder;
using namespace testsupport::forget;

// Each case gives a whole journal and the exact text that must remain. Lines are matched by ID, so
// a done line removes its request wherever the two stand. The result also depends on whether any
// line is unreadable: a step without its request is dropped from a readable journal, but kept when
// the request could be the line that can't be read.
TEST(ForgetJournal, CompactionKeepsOnlyWhatUnfinishedRequestsNeed) {
    struct Case {
        const char* name;
        std::string journal;
        std::string compacted;
    };
    // Three kinds of odd line are told apart here. Broken JSON, blank lines, a torn tail and
    // schemaVersion 0 are noise and go. Lines with a usable version but an unknown kind, state or
    // newer schema stay exactly as written. Repeated lines shrink to one: storedB twice leaves one
    // storedB, and a second pending line for B loses to the first even though its kind differs.
    const std::vector<Case> cases{
        {"finished request", pendingA + storedA + cleanedA + doneA, ""},
        {"finished and unfinished", pendingA + storedA + cleanedA + doneA + pendingB, pendingB},
        {"steps of an unfinished request stay", pendingB + storedB + storedB, pendingB + storedB},
        {"a step without its request goes", storedB, ""},
        {"a finished request without its pending line goes", storedA + doneA + doneA, ""},
        {"newer line survives, the finished request goes", pendingA + newer + doneA, newer},
        {"unreadable pending keeps one done", badKind + doneA + doneA, badKind + doneA},
        {"noise and torn tail go", "not json\n\n" + pendingB + R"({"schemaVersion":0,"id":"Z","state":"x"})" "\n" +
                                      "{\"id\":\"B\",\"sch",
         pendingB},
        {"duplicate pending reduced to the first", pendingB + line(request("B", Kind::all)), pendingB},
        {"pending without a kind stays", "{\"id\":\"E\",\"schemaVersion\":1,\"state\":\"pending\"}\n",
         "{\"id\":\"E\",\"schemaVersion\":1,\"state\":\"pending\"}\n"},
        {"unknown state stays", "{\"id\":\"F\",\"schemaVersion\":1,\"state\":\"paused\"}\n",
         "{\"id\":\"F\",\"schemaVersion\":1,\"state\":\"paused\"}\n"},
        {"steps stay while some line is unreadable", newer + storedB, newer + storedB},
        {"empty", "", ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(ForgetJournal::compacted(testCase.journal), testCase.compacted);
    }
}

// Noise and unreadable lines are reported differently. The garbage line is skipped silently, while
// newer and badKind set unreadable; neither kind yields a record, so only the two lines of A come
// back. The final fragment has no newline and sets tornTail.
TEST(ForgetJournal, ReadingSkipsNoiseAndReportsUnreadableLines) {
    const auto reading = ForgetJournal::read("garbage\n\n" + pendingA + newer + badKind + storedA + "{\"id\"");
    EXPECT_EQ(reading.records, (std::vector<ForgetRecord>{request("A"), ForgetRecord::storedLine("A", "P1")}));
    EXPECT_TRUE(reading.unreadable);
    EXPECT_TRUE(reading.tornTail);

    // A negative schemaVersion counts as noise, not as a newer format, so it leaves unreadable
    // false.
    const auto clean = ForgetJournal::read("garbage\n" + pendingA + "{\"schemaVersion\":-1}\n");
    EXPECT_FALSE(clean.unreadable);
    EXPECT_FALSE(clean.tornTail);

    // Pending: first line per request, finished ones left out, journal order.
    const auto records = ForgetJournal::read(pendingB + pendingA + line(request("B", Kind::all)) + doneA).records;
    // B appears twice, first as session and then as all, and the first line decides. A is left out
    // because its done line follows.
    EXPECT_EQ(ForgetJournal::pendingRequests(records), std::vector<ForgetRecord>{request("B", Kind::session)});
}

// The input starts with 24 << 20, or 25,165,824, newlines, so reading must cope with a very long
// blank run without using up the stack or reporting a torn tail.
TEST(ForgetJournal, BlankLinesArePassedOverHoweverMany) {
    const auto reading = ForgetJournal::read(std::string(24 << 20, '\n') + pendingA + "\n\n");
    EXPECT_EQ(reading.records, std::vector<ForgetRecord>{request("A")});
    EXPECT_FALSE(reading.unreadable);
    EXPECT_FALSE(reading.tornTail);
}

TEST(ForgetJournal, StoreAppendsReadsAndCompactsUnderTheLock) {
    TemporaryFolder root;
    // With a umask of 0 nothing is masked off, so the 0600 checked below has to come from the mode
    // the store itself asks for.
    const testsupport::UmaskScope umask(0);
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    store.appendForgetRecord(request("A"));
    store.appendForgetRecord(ForgetRecord::storedLine("A", "P1"));
    // B is appended between the steps of A, so the later checks depend on matching by ID and not
    // on neighbouring lines.
    store.appendForgetRecord(request("B", Kind::session));
    store.appendForgetRecord(ForgetRecord::cleanedLine("A"));
    store.appendForgetRecord(ForgetRecord::doneLine("A"));
    EXPECT_EQ(testsupport::permissionsOf(store.forgetJournalURL()), 0600u);
    EXPECT_EQ(testsupport::readFile(store.forgetJournalURL()), pendingA + storedA + pendingB + cleanedA + doneA);

    EXPECT_EQ(store.pendingForgets(), std::vector<ForgetRecord>{request("B", Kind::session)});
    // The steps of a finished request can still be queried until compaction removes them, although
    // A is no longer pending.
    EXPECT_EQ(store.storedForget("A"), ForgetRecord::storedLine("A", "P1"));
    EXPECT_EQ(store.storedForget("B"), std::nullopt);
    EXPECT_TRUE(store.forgetIsCleaned("A"));
    const auto state = store.forgetState();
    EXPECT_EQ(state.pending, std::vector<ForgetRecord>{request("B", Kind::session)});
    EXPECT_TRUE(state.isCleaned("A"));
    EXPECT_FALSE(state.unreadable);

    store.compactForgetJournal();
    EXPECT_EQ(testsupport::readFile(store.forgetJournalURL()), pendingB);

    // Already compact: the file is not rewritten.
    struct stat before {};
    // A file swapped in by rename would normally show another inode, and a write in place another
    // modification time, so both are compared.
    ASSERT_EQ(::stat(store.forgetJournalURL().c_str(), &before), 0);
    store.compactForgetJournal();
    struct stat after {};
    ASSERT_EQ(::stat(store.forgetJournalURL().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Finishing B leaves nothing to keep. Compaction then removes the file instead of leaving an
    // empty one, and reading the absent journal gives no records and a default state.
    store.appendForgetRecord(ForgetRecord::doneLine("B"));
    store.compactForgetJournal();
    EXPECT_FALSE(testsupport::entryExists(store.forgetJournalURL()));
    EXPECT_TRUE(store.forgetRecords().empty());
    EXPECT_EQ(store.forgetState(), SpeakerProfileStore::ForgetState{});
}

// The store has to keep a line it can't interpret and still drop the finished request around it,
// so that a build that knows the newer schema finds its request intact.
TEST(ForgetJournal, ALineOfANewerVersionSurvivesCompaction) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root.path(), testsupport::testEnv());
    testsupport::writeFile(store.forgetJournalURL(), pendingA + newer + doneA);
    EXPECT_TRUE(store.forgetJournalHasUnreadableLines());
    EXPECT_TRUE(store.forgetState().unreadable);
    store.compactForgetJournal();
    EXPECT_EQ(testsupport::readFile(store.forgetJournalURL()), newer);
}

// The append first ends the torn line with a newline. Without it the done line would be glued to
// the fragment, neither would parse, and A would stay pending. Once separated, the fragment is
// plain noise: two records are read, and compaction finds nothing to keep.
TEST(ForgetJournal, AppendAfterATornLineStartsOnAFreshLine) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root.path(), testsupport::testEnv());
    testsupport::writeFile(store.forgetJournalURL(), pendingA + "{\"id\":\"X\",\"sche");
    LogCapture capture;
    EXPECT_EQ(store.forgetRecords(), std::vector<ForgetRecord>{request("A")});
    EXPECT_TRUE(capture.contains("The forget journal ends with a partial line; it was skipped"));

    store.appendForgetRecord(ForgetRecord::doneLine("A"));
    EXPECT_EQ(testsupport::readFile(store.forgetJournalURL()), pendingA + "{\"id\":\"X\",\"sche\n" + doneA);
    EXPECT_EQ(store.forgetRecords().size(), 2u);
    store.compactForgetJournal();
    EXPECT_FALSE(testsupport::entryExists(store.forgetJournalURL()));
}

TEST(ForgetJournal, InvalidIDsAreRefusedBeforeAnythingIsCreated) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root / "Speakers", testsupport::testEnv());
    // One empty ID, then one each with a space, a dot and a slash.
    for (const char* id : {"", "a b", "a.b", "a/b"}) {
        SCOPED_TRACE(id);
        const auto error = errorOf([&] { store.appendForgetRecord(ForgetRecord::doneLine(id)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
        EXPECT_EQ(error->message(), "Invalid forget record ID.");
    }
    EXPECT_FALSE(testsupport::entryExists(root / "Speakers"));

    // With a listing, the check comes after the lock and writes nothing.
    const auto listed = errorOf([&] {
        store.appendForgetRecord([](const SpeakerProfileDatabase&) { return ForgetRecord::doneLine("a b"); });
    });
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->message(), "Invalid forget record ID.");
    EXPECT_FALSE(testsupport::entryExists(store.forgetJournalURL()));
}

// The callback receives the saved database and decides what to append. Returning nullopt appends
// nothing and doesn't create the journal.
TEST(ForgetJournal, ListingAppendSeesTheDatabaseUnderTheLock) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root.path(), testsupport::testEnv());
    store.update([](SpeakerProfileDatabase& database) { database.rememberVoices = false; });
    const auto none = store.appendForgetRecord([](const SpeakerProfileDatabase&) { return std::nullopt; });
    EXPECT_EQ(none, std::nullopt);
    EXPECT_FALSE(testsupport::entryExists(store.forgetJournalURL()));

    const auto appended = store.appendForgetRecord([](const SpeakerProfileDatabase& database) {
        ForgetRecord record = request("A", Kind::all);
        // Copies the setting saved by the update above into the record, so the false checked below
        // shows that the callback saw that stored value.
        record.turnRememberOff = database.rememberVoices;
        return std::optional<ForgetRecord>(record);
    });
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->turnRememberOff, false);
    EXPECT_EQ(store.forgetRecords(), std::vector<ForgetRecord>{*appended});
}

TEST(ForgetJournal, CompactionRefusesAJournalThatIsNotARegularFile) {
    TemporaryFolder root;
    const SpeakerProfileStore store(root.path(), testsupport::testEnv());
    // A directory stands where the journal belongs. Compaction must fail and leave it in place.
    ASSERT_EQ(::mkdir(store.forgetJournalURL().c_str(), 0700), 0);
    const auto error = errorOf([&] { store.compactForgetJournal(); });
    ASSERT_TRUE(error);
    // The checked read refuses it before compaction looks at it.
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    EXPECT_TRUE(testsupport::entryExists(store.forgetJournalURL()));
}

}  // namespace ForgetJournalTests
}  // namespace auren
