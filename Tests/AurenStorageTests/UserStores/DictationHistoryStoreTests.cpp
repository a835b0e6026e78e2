/*
 * Checks the history store against real files: JSON lines in dictations.jsonl, audio in a folder
 * beside it, and the lock that writers share. Most tests write the starting bytes by hand, run one
 * operation and compare the resulting bytes, names, modes or inode, since a rewrite that should
 * not have happened is a failure too. Lines of a newer version have to pass through unchanged, and
 * audio has to stay in step with the lines that link it. Injected faults, a second process and
 * simulated power loss check that an interrupted operation leaves the history and its audio
 * matching.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/PowerLossHarness.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

// POSIX leaves this declaration to the program; posix_spawn needs it to give the helper processes
// this one's environment.
extern char** environ;

namespace auren {
namespace DictationHistoryStoreTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using Kind = DictationHistoryStore::AudioFile::Kind;

// Passed to the clean-ups as the present time, so the ages made by daysAgo stay exact.
const Date now = testsupport::historyNow;
using testsupport::daysAgo;
using testsupport::makeRecord;

// The result ends in its newline, so lines can be joined to form a whole file.
std::string lineOf(const DictationRecord& record) { return AurenJSON::line(record); }

// A line of a newer version: odd spacing and keys this version does not know,
// which a rewrite must keep exactly.
std::string newerLine(const UUID& id, Date date) {
    // Has no newline at the end; callers add it. The double space, 2.50 and the escaped letter
    // would not survive parsing and writing again, so any rewrite of the line shows up in a
    // comparison of bytes.
    return R"({"schemaVersion": 2,  "id":")" + id.uuidString() + R"(", "date":")" + ISO8601::format(date) +
           R"(", "future":{"x":[1, 2.50]}, "text":"caf\u00e9"})";
}

void touch(const fs::path& path, const std::string& bytes = "audio") { testsupport::writeFile(path, bytes); }

// Works in whole seconds and sets both times alike. A failed assertion returns only from this
// helper, not from the test that called it.
void setModified(const fs::path& path, Date date) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Tells a rewritten file from an untouched one: replacing a file by renaming a new one over it
// changes the inode even if the bytes are equal. lstat looks at a link itself, and 0 stands for a
// missing file.
ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class DictationHistoryStoreTest : public ::testing::Test {
protected:
    TemporaryFolder temp;
    DictationHistoryStore store{temp / "History", testsupport::testEnv()};

    // Goes around the store, so a test can start from damaged, newer or unfinished lines that the
    // store would not write.
    void writeHistory(const std::string& bytes) {
        fs::create_directories(store.directory);
        testsupport::writeFile(store.fileURL(), bytes);
    }
    std::string history() const { return testsupport::readFile(store.fileURL()); }
    // Puts a finished audio file in place without linking it from any record; a test that needs
    // the link sets it on the record.
    fs::path keptAudio(const UUID& id) {
        store.prepareAudioFolder();
        touch(store.audioURL(id));
        return store.audioURL(id);
    }
    // A missing folder counts as no names, so tests can ask before any audio was kept.
    std::vector<std::string> audioNames() const {
        return testsupport::entryExists(store.audioDirectory()) ? testsupport::namesIn(store.audioDirectory())
                                                            : std::vector<std::string>{};
    }
};

// ---- Reading ---------------------------------------------------------------------------

TEST_F(DictationHistoryStoreTest, NoHistoryFolderReadsEmptyAndCleanUpsCreateNothing) {
    EXPECT_EQ(store.load(), DictationHistoryStore::Contents(std::vector<DictationRecord>{}, 0, 0));
    // Each clean-up would have reason to open or lock something, but with no folder it returns 0
    // and makes none.
    EXPECT_EQ(store.clear(now), 0);
    EXPECT_EQ(store.removeAllAudio(now), 0);
    EXPECT_EQ(store.sweep(now, std::nullopt), 0);
    EXPECT_EQ(store.sweep(HistoryRetention::days7, now), 0);
    EXPECT_TRUE(store.audioFiles().empty());
    EXPECT_FALSE(testsupport::entryExists(store.directory));
}

TEST_F(DictationHistoryStoreTest, AppendsLinesInOrderWithPrivateModes) {
    // With a mask of 0 the system takes no bits away, so the modes checked below are the ones the
    // store itself asks for.
    testsupport::UmaskScope mask(0);
    const auto first = makeRecord(daysAgo(2), "first");
    const auto second = makeRecord(daysAgo(1), "second");
    store.append(first);
    // Without a recording the stored record equals the one passed in.
    EXPECT_EQ(store.append(second, std::nullopt), second);

    EXPECT_EQ(history(), lineOf(first) + lineOf(second));
    EXPECT_EQ(store.load().records, (std::vector<DictationRecord>{first, second}));
    EXPECT_EQ(testsupport::permissionsOf(store.directory), 0700u);
    EXPECT_EQ(testsupport::permissionsOf(store.fileURL()), 0600u);
    EXPECT_EQ(testsupport::permissionsOf(store.lockURL()), 0600u);
}

TEST_F(DictationHistoryStoreTest, LinesAreSplitAndCountedWhateverThePieceSize) {
    const auto a = makeRecord(daysAgo(3), "a");
    const auto b = makeRecord(daysAgo(2), "b");
    const UUID newerID = UUID::random();
    const std::string newer = newerLine(newerID, daysAgo(1));
    // The file's end has to close the last line just as a newline would.
    std::string lastWithoutNewline = lineOf(b);
    lastWithoutNewline.pop_back();

    struct Case {
        const char* name;
        std::string file;
        std::vector<DictationRecord> records;
        std::int64_t skipped;
        std::int64_t newerLines;
    };
    // In the third case the line of spaces, the JSON cut short and the array each count once,
    // giving 3, while empty lines count for nothing. A version of number 2 marks a newer line, but
    // the string "2" is damage.
    const std::vector<Case> cases{
        {"blank lines are neither entries nor skipped", "\n" + lineOf(a) + "\n\n" + lineOf(b) + "\n", {a, b}, 0, 0},
        {"a last line without a newline", lineOf(a) + lastWithoutNewline, {a, b}, 0, 0},
        {"spaces, damage and a wrong shape are skipped",
         lineOf(a) + "   \n{\"schemaVersion\":1,\"id\":\n[1,2]\n" + lineOf(b), {a, b}, 3, 0},
        {"a version-1 line missing a field is skipped", "{\"schemaVersion\":1,\"id\":\"" +
                                                            a.id.uuidString() + "\"}\n" + lineOf(b),
         {b}, 1, 0},
        {"a newer line is kept apart", lineOf(a) + newer + "\n" + lineOf(b), {a, b}, 0, 1},
        {"a newer version that is not a number is damage", "{\"schemaVersion\":\"2\"}\n" + lineOf(a), {a}, 1, 0},
    };
    for (const auto& c : cases) {
        // One byte at a time puts a boundary at every position, seven cuts lines at changing
        // places, and the default is the size in normal use; all must give the same result.
        for (const std::int64_t piece : {std::int64_t{1}, std::int64_t{7}, DictationHistoryStore::defaultReadChunkBytes}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            writeHistory(c.file);
            // The piece size is set on a copy, leaving the fixture's store with its default.
            auto reader = store;
            reader.readChunkBytes = piece;
            const auto contents = reader.load();
            EXPECT_EQ(contents.records, c.records);
            EXPECT_EQ(contents.skippedLines, c.skipped);
            EXPECT_EQ(contents.newerLines, c.newerLines);
        }
    }
}

TEST_F(DictationHistoryStoreTest, NewerLineKeepsItsBytesDateAndID) {
    const UUID id = UUID::random();
    const std::string newer = newerLine(id, daysAgo(1));
    // A newer line needs nothing but its version number: with no date and an id that cannot be
    // parsed it is still kept, with both left empty.
    const std::string undated = R"({"schemaVersion":3,"id":"not a uuid"})";
    writeHistory(newer + "\n" + undated + "\n");
    const auto contents = store.load();
    ASSERT_EQ(contents.entries.size(), 2u);
    // The kept text stops before the newline, which belongs to the file and not to the entry.
    EXPECT_EQ(contents.entries[0], DictationHistoryStore::Entry(DictationHistoryStore::NewerLine{newer, daysAgo(1), id}));
    EXPECT_EQ(contents.entries[1],
              DictationHistoryStore::Entry(DictationHistoryStore::NewerLine{undated, std::nullopt, std::nullopt}));
    EXPECT_EQ(contents.newerLines, 2);
    // Newer lines are found among the entries only, so callers that use the records never see
    // half-understood dictations.
    EXPECT_TRUE(contents.records.empty());
}

TEST_F(DictationHistoryStoreTest, ALineOfExactlyTheLimitIsReadAndOneByteMoreIsSkipped) {
    // Records whose line (without its newline) is exactly `bytes` long.
    const auto recordOfLength = [](std::size_t bytes) {
        auto record = makeRecord(daysAgo(1), "");
        // The length with an empty text, less the newline, is the fixed part. Each "a" needs no
        // escape and adds one byte, so bytes - base letters reach the length exactly.
        const std::size_t base = lineOf(record).size() - 1;
        record.text.assign(bytes - base, 'a');
        return record;
    };
    const auto limit = static_cast<std::size_t>(DictationHistoryStore::defaultMaxLineBytes);
    ASSERT_EQ(limit, 8u * 1024 * 1024);
    const auto exact = recordOfLength(limit);
    const auto over = recordOfLength(limit + 1);
    const auto after = makeRecord(daysAgo(1), "after");
    // One more than the limit, because the newline is not counted towards it.
    ASSERT_EQ(lineOf(exact).size(), limit + 1);
    // The line that is too long stands between two good ones, so the reader also has to find its
    // end and go on with the next.
    writeHistory(lineOf(exact) + lineOf(over) + lineOf(after));

    const auto contents = store.load();
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0].id, exact.id);
    EXPECT_EQ(contents.records[0].text.size(), exact.text.size());
    EXPECT_EQ(contents.records[1], after);
    EXPECT_EQ(contents.skippedLines, 1);
}

TEST_F(DictationHistoryStoreTest, AReadOfALinkIsRefused) {
    fs::create_directories(store.directory);
    // The target holds a valid line, so the refusal can only come from the link.
    testsupport::writeFile(temp / "elsewhere.jsonl", lineOf(makeRecord(now)));
    fs::create_symlink(temp / "elsewhere.jsonl", store.fileURL());
    EXPECT_TRUE(testsupport::errorOf([&] { (void)store.load(); }));
}

// ---- Appending -----------------------------------------------------------------------------

TEST_F(DictationHistoryStoreTest, AppendLinksOnlyTheDictationsOwnFinishedRecording) {
    // An empty linkedSeconds means that no audio may be linked or left.
    struct Case {
        const char* name;
        bool ownPartial;
        double seconds;
        std::optional<double> linkedSeconds;
    };
    // Both conditions are needed for a link: the file must be this dictation's own partial, and
    // its length must be more than zero.
    const std::vector<Case> cases{
        {"own partial with a length", true, 2.5, 2.5},
        {"own partial without a length", true, 0, std::nullopt},
        {"a file of another dictation", false, 2.5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        // A new folder for each case, so that the check for an empty audio folder sees nothing of
        // the case before.
        const DictationHistoryStore history(folder / "History", testsupport::testEnv());
        const auto record = makeRecord(now);
        history.prepareAudioFolder();
        const fs::path recorded = c.ownPartial ? history.partialAudioURL(record.id)
                                               : history.partialAudioURL(UUID::random());
        touch(recorded, "m4a bytes");

        const auto stored = history.append(record, DictationHistoryStore::FinishedAudio{recorded, c.seconds});

        EXPECT_FALSE(testsupport::entryExists(recorded));  // moved or removed, never left behind
        // The returned record must be the one on disk, as callers show it without reading the file
        // again.
        EXPECT_EQ(history.load().records, std::vector<DictationRecord>{stored});
        if (c.linkedSeconds) {
            ASSERT_TRUE(stored.audio);
            EXPECT_EQ(stored.audio->file, record.id.uuidString() + ".m4a");
            EXPECT_EQ(stored.audio->seconds, *c.linkedSeconds);
            // The same bytes under the final name show that the recording was moved there whole.
            EXPECT_EQ(testsupport::readFile(history.audioURL(record.id)), "m4a bytes");
        } else {
            EXPECT_EQ(stored.audio, std::nullopt);
            EXPECT_TRUE(testsupport::namesIn(history.audioDirectory()).empty());
        }
    }
}

TEST_F(DictationHistoryStoreTest, AFailedAppendLeavesTheFileAndRemovesTheLinkedAudio) {
    const auto first = makeRecord(daysAgo(1));
    store.append(first);
    const auto record = makeRecord(now);
    store.prepareAudioFolder();
    touch(store.partialAudioURL(record.id));
    // The write breaks off after 10 bytes, in the middle of the new line.
    const SystemEnv env = testsupport::envWithHooks({.appendFailureAfterBytes = 10});
    // Only the copy gets the failing environment; the fixture's store can still be used to look at
    // the result.
    DictationHistoryStore failing = store;
    failing.env = env;

    EXPECT_TRUE(testsupport::errorOf([&] { failing.append(record, DictationHistoryStore::FinishedAudio{store.partialAudioURL(record.id), 3}); }));
    // The 10 bytes already written have been taken back, so no broken line is left for the next
    // append to run into.
    EXPECT_EQ(history(), lineOf(first));
    // Neither the partial nor the finished file remains, as no line would ever link to it.
    EXPECT_TRUE(audioNames().empty());
}

TEST_F(DictationHistoryStoreTest, TwoProcessesAppendingAtOnceKeepEveryLine) {
    constexpr int perProcess = 150;
    const std::string helper = std::string(AUREN_TEST_HELPERS_DIR) + "/DictationHistoryStoreAppender";
    const std::string folder = store.directory.string();
    const std::string count = std::to_string(perProcess);
    std::vector<pid_t> children;
    // Both helpers are started before either is waited for, so that their appends can overlap.
    for (const char* tag : {"left", "right"}) {
        // The argument list has to end in a null pointer. The casts are there because posix_spawn
        // takes pointers to non-const characters.
        std::vector<char*> argv{const_cast<char*>(helper.c_str()), const_cast<char*>(folder.c_str()),
                                const_cast<char*>(count.c_str()), const_cast<char*>(tag), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A helper killed by a signal counts as failed too, not just one that exits with an error.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const auto contents = store.load();
    EXPECT_EQ(contents.skippedLines, 0);
    ASSERT_EQ(contents.records.size(), 2u * perProcess);
    // Exactly 300 records together with all 300 different texts means that no line was lost,
    // doubled or mixed with another.
    std::set<std::string> texts;
    for (const auto& record : contents.records) texts.insert(record.text);
    for (const char* tag : {"left", "right"}) {
        for (int i = 0; i < perProcess; ++i) EXPECT_TRUE(texts.contains(std::string(tag) + " " + std::to_string(i)));
    }
}

// ---- Update and delete ---------------------------------------------------------------------------

TEST_F(DictationHistoryStoreTest, AnAppendAfterALastLineWithoutItsLineFeedKeepsBothDictations) {
    // Edited by hand: the last record lost its line feed.
    const auto first = makeRecord(daysAgo(2), "first");
    const auto second = makeRecord(daysAgo(1), "second");
    std::string bytes = lineOf(first) + lineOf(second);
    // Takes off the final line feed, so the file ends right behind the closing brace of "second".
    bytes.pop_back();
    writeHistory(bytes);

    const auto third = makeRecord(now, "third");
    store.append(third);
    const auto contents = store.load();
    // The append has to supply the missing line feed first. Otherwise "second" and "third" would
    // share one line and both would be lost as damage.
    EXPECT_EQ(contents.records, (std::vector<DictationRecord>{first, second, third}));
    EXPECT_EQ(contents.skippedLines, 0);
}

TEST_F(DictationHistoryStoreTest, AFIFOInPlaceOfTheHistoryIsRefusedAndHoldsNoOneUp) {
    fs::create_directories(store.directory);
    // Opening a FIFO normally waits for someone at the other end, so a store that opened it
    // without precaution would hang here instead of failing.
    ASSERT_EQ(::mkfifo(store.fileURL().c_str(), 0600), 0);
    // The second attempt shows that the first refusal did not leave the lock held.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = testsupport::errorOf([&] { store.append(makeRecord(now)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AurenError::invalidInput("dictations.jsonl is not a regular file."));
    }
}

TEST_F(DictationHistoryStoreTest, ASweepRemovesTheTemporaryFilesOfKilledRewrites) {
    const auto record = makeRecord(now);
    writeHistory(lineOf(record));
    // A leftover is known by its name: a dot, a UUID and ".tmp". The ".notes.tmp" below lacks the
    // UUID and must stay.
    const std::string leftover = "." + UUID::random().uuidString() + ".tmp";
    touch(store.directory / leftover, lineOf(record));
    touch(store.directory / ".notes.tmp");
    // The count is of dictations removed, so it is 0 although a file was deleted.
    EXPECT_EQ(store.sweep(daysAgo(30), std::nullopt), 0);
    EXPECT_FALSE(testsupport::entryExists(store.directory / leftover));
    EXPECT_TRUE(testsupport::entryExists(store.directory / ".notes.tmp"));
    EXPECT_EQ(history(), lineOf(record));
}

TEST_F(DictationHistoryStoreTest, UpdateReplacesTheRecordButNeverItsAudioLink) {
    auto record = makeRecord(daysAgo(1), "before");
    record.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(record.id), 4);
    const auto other = makeRecord(daysAgo(1), "other");
    writeHistory(lineOf(record) + lineOf(other));

    auto changed = record;
    changed.text = "after";
    // The caller's copy has lost its link, as that of a record shown before its audio was linked
    // might have.
    changed.audio.reset();
    EXPECT_TRUE(store.update(changed));
    auto expected = changed;
    // The new text is taken over, but the link is the stored one, so an update cannot cut a
    // dictation off from its audio.
    expected.audio = record.audio;
    EXPECT_EQ(history(), lineOf(expected) + lineOf(other));

    const auto before = history();
    const auto inode = inodeOf(store.fileURL());
    // An unknown id is neither added nor a reason to write: the bytes and the inode both stay the
    // same.
    EXPECT_FALSE(store.update(makeRecord(now, "unknown")));
    EXPECT_EQ(history(), before);
    EXPECT_EQ(inodeOf(store.fileURL()), inode);  // not rewritten
}

TEST_F(DictationHistoryStoreTest, DeleteRemovesTheRecordAndItsAudio) {
    const auto kept = makeRecord(daysAgo(2));
    auto gone = makeRecord(daysAgo(1));
    gone.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(gone.id), 1);
    writeHistory(lineOf(kept) + lineOf(gone));
    // No record links this file, yet it survives: deleting touches only the audio of the id it was
    // given.
    keptAudio(kept.id);
    keptAudio(gone.id);

    EXPECT_TRUE(store.remove(gone.id));
    EXPECT_EQ(history(), lineOf(kept));
    EXPECT_EQ(audioNames(), std::vector<std::string>{kept.id.uuidString() + ".m4a"});

    // An id that is not stored: the file stays as it is, its audio goes.
    const UUID stray = UUID::random();
    keptAudio(stray);
    const auto inode = inodeOf(store.fileURL());
    // False says that no record was removed; the audio file under that id is deleted all the same.
    EXPECT_FALSE(store.remove(stray));
    EXPECT_EQ(inodeOf(store.fileURL()), inode);
    EXPECT_EQ(audioNames(), std::vector<std::string>{kept.id.uuidString() + ".m4a"});
}

TEST_F(DictationHistoryStoreTest, ANewerLineSurvivesUpdateDeleteAndSweepsByteForByte) {
    auto a = makeRecord(daysAgo(3), "a");
    const auto b = makeRecord(daysAgo(40), "b");
    const UUID newerID = UUID::random();
    // At 20 days the line lies between the two limits used below: the 30-day sweep keeps it and
    // the 7-day sweep removes it.
    const std::string newer = newerLine(newerID, daysAgo(20));
    writeHistory(lineOf(a) + newer + "\n" + lineOf(b));
    keptAudio(newerID);

    a.text = "a changed";
    ASSERT_TRUE(store.update(a));
    EXPECT_EQ(history(), lineOf(a) + newer + "\n" + lineOf(b));

    // Deleting by the newer line's id leaves the line alone.
    EXPECT_FALSE(store.remove(newerID));
    EXPECT_EQ(history(), lineOf(a) + newer + "\n" + lineOf(b));
    // Made again because the delete above takes the audio of its id even when the line stays.
    keptAudio(newerID);

    // Only the record of 40 days is past the limit; those of 3 and 20 days stay.
    EXPECT_EQ(store.sweep(HistoryRetention::days30, now), 1);  // b only
    EXPECT_EQ(history(), lineOf(a) + newer + "\n");
    EXPECT_EQ(audioNames(), std::vector<std::string>{newerID.uuidString() + ".m4a"});  // its id keeps its audio

    // Gives 0 although an audio file was in the folder, as neither line left has an audio link to
    // take out; the history therefore stays as it was.
    EXPECT_EQ(store.removeAllAudio(now), 0);
    EXPECT_EQ(history(), lineOf(a) + newer + "\n");

    EXPECT_TRUE(store.remove(a.id));
    EXPECT_EQ(history(), newer + "\n");

    // Old enough by its readable date, it goes like any dictation; clear removes it too.
    EXPECT_EQ(store.sweep(HistoryRetention::days7, now), 1);
    EXPECT_EQ(history(), "");
    writeHistory(newer + "\n");
    // The count includes the newer line, although it is not among the records.
    EXPECT_EQ(store.clear(now), 1);
    EXPECT_EQ(history(), "");
}

// ---- Clean-ups -------------------------------------------------------------------------------------

TEST_F(DictationHistoryStoreTest, SweepRemovesOldDictationsUnlinkedAudioAndStalePartials) {
    auto fresh = makeRecord(daysAgo(1), "fresh");
    fresh.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(fresh.id), 1);
    auto old = makeRecord(daysAgo(10), "old");
    old.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(old.id), 1);
    const auto textOnly = makeRecord(daysAgo(2), "text only");
    writeHistory(lineOf(fresh) + lineOf(old) + lineOf(textOnly));
    keptAudio(fresh.id);
    keptAudio(old.id);
    keptAudio(textOnly.id);  // a file no record links
    const UUID stale = UUID::random();
    const UUID recording = UUID::random();
    touch(store.partialAudioURL(stale));
    // Two hours old and so past the one-hour limit for partials below.
    setModified(store.partialAudioURL(stale), now - std::chrono::hours(2));
    touch(store.partialAudioURL(recording));
    // At ten minutes this may be a recording still under way, so it has to stay.
    setModified(store.partialAudioURL(recording), now - std::chrono::minutes(10));

    // Dictations and partials have separate limits. Seven days removes the record of 10 days and
    // its audio; one hour removes the older partial. The returned 1 counts the dictation alone.
    EXPECT_EQ(store.sweep(now - std::chrono::hours(24 * 7), now - std::chrono::hours(1)), 1);
    EXPECT_EQ(history(), lineOf(fresh) + lineOf(textOnly));
    std::vector<std::string> expected{fresh.id.uuidString() + ".m4a", recording.uuidString() + ".partial.m4a"};
    // Sorted because the ids are random, so the order of the two names differs from run to run.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(audioNames(), expected);
}

TEST_F(DictationHistoryStoreTest, ASweepThatRemovesNothingRewritesOnlyToDropUnreadableLines) {
    const auto record = makeRecord(daysAgo(1));
    writeHistory(lineOf(record));
    const auto inode = inodeOf(store.fileURL());
    EXPECT_EQ(store.sweep(HistoryRetention::days30, now), 0);
    // An unchanged inode means that the daily sweep does not rewrite a history it has nothing to
    // remove from.
    EXPECT_EQ(inodeOf(store.fileURL()), inode);

    // A line that cannot be read goes even when dictations are kept for ever, but it is not
    // counted as a removed one.
    writeHistory(lineOf(record) + "damaged\n");
    EXPECT_EQ(store.sweep(HistoryRetention::forever, now), 0);
    EXPECT_EQ(history(), lineOf(record));
}

TEST_F(DictationHistoryStoreTest, LeftoverRemovalsAreMovedBackOnlyWhileTheirDictationIsKept) {
    auto kept = makeRecord(daysAgo(1));
    kept.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(kept.id), 1);
    writeHistory(lineOf(kept));
    store.prepareAudioFolder();
    const UUID orphan = UUID::random();
    // The name a file has while its removal is staged. Finding it at a sweep means that the
    // removal was never completed, and the history then decides: the id still has a line that
    // links audio, so the file gets its old name back.
    touch(store.audioDirectory() / (kept.id.uuidString() + ".m4a.removing"), "kept audio");
    touch(store.audioDirectory() / (orphan.uuidString() + ".m4a.removing"));

    EXPECT_EQ(store.sweep(HistoryRetention::days30, now), 0);
    EXPECT_EQ(audioNames(), std::vector<std::string>{kept.id.uuidString() + ".m4a"});
    EXPECT_EQ(testsupport::readFile(store.audioURL(kept.id)), "kept audio");

    // Clear and the removal of all audio remove such files whatever they belong to.
    touch(store.audioDirectory() / (kept.id.uuidString() + ".m4a.removing"));
    // Here the count is 1, for the record whose link was taken out.
    EXPECT_EQ(store.removeAllAudio(now), 1);
    EXPECT_TRUE(audioNames().empty());
    // The dictation itself stays; without the link it no longer promises audio that is gone.
    EXPECT_EQ(store.load().records[0].audio, std::nullopt);
}

TEST_F(DictationHistoryStoreTest, ClearEmptiesEvenAnUnreadableHistory) {
    fs::create_directories(store.directory);
    const std::string elsewhere = lineOf(makeRecord(now));
    testsupport::writeFile(temp / "elsewhere.jsonl", elsewhere);
    // A history that cannot be read must still be possible to clear, as that is the way out the
    // user is offered.
    fs::create_symlink(temp / "elsewhere.jsonl", store.fileURL());
    const UUID id = UUID::random();
    keptAudio(id);
    touch(store.partialAudioURL(id));
    setModified(store.partialAudioURL(id), now - std::chrono::hours(2));

    // Nothing could be read, so no dictations are counted, yet both audio files are removed.
    EXPECT_EQ(store.clear(now), 0);
    // The link itself was replaced by an empty file; what it pointed to is untouched.
    EXPECT_EQ(fs::symlink_status(store.fileURL()).type(), fs::file_type::regular);
    EXPECT_EQ(history(), "");
    EXPECT_TRUE(audioNames().empty());
    EXPECT_EQ(testsupport::readFile(temp / "elsewhere.jsonl"), elsewhere);
}

TEST_F(DictationHistoryStoreTest, ListingsIgnoreForeignNamesAndLinks) {
    store.prepareAudioFolder();
    const UUID id = UUID::random();
    // The three files have 5, 2 and 1 bytes. The different sizes give the sort below a fixed
    // order, and their sum is the 8 expected from audioBytes.
    touch(store.audioURL(id), "12345");
    touch(store.partialAudioURL(id), "12");
    touch(store.audioDirectory() / (id.uuidString() + ".m4a.removing"), "1");
    // Ids are written in capitals, so the same form in small letters is a foreign name.
    std::string lower = UUID::random().uuidString();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    touch(store.audioDirectory() / (lower + ".m4a"), "ignored");
    touch(store.audioDirectory() / "notes.txt", "ignored");
    const UUID linked = UUID::random();
    // The name is a valid one, so only the check of the file's type can leave this entry out.
    fs::create_symlink(store.audioURL(id), store.audioURL(linked));

    auto files = store.audioFiles();
    std::sort(files.begin(), files.end(), [](const auto& x, const auto& y) { return x.bytes > y.bytes; });
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].kind, Kind::finished);
    EXPECT_EQ(files[1].kind, Kind::partial);
    EXPECT_EQ(files[2].kind, Kind::removing);
    for (const auto& file : files) EXPECT_EQ(file.id, id);
    EXPECT_EQ(store.audioBytes(), 8);
    // One dictation's files, found without a listing, are the same three.
    auto ofID = store.audioFiles(id);
    std::sort(ofID.begin(), ofID.end(), [](const auto& x, const auto& y) { return x.bytes > y.bytes; });
    EXPECT_EQ(ofID, files);
    // Looking up the id directly must refuse the link just as the listing does.
    EXPECT_TRUE(store.audioFiles(linked).empty());

    // A sweep keeps no audio here, yet never touches what the listing ignores.
    writeHistory("");
    EXPECT_EQ(store.sweep(HistoryRetention::forever, now), 0);
    EXPECT_TRUE(testsupport::entryExists(store.audioDirectory() / (lower + ".m4a")));
    EXPECT_TRUE(testsupport::entryExists(store.audioURL(linked)));
}

// The number of the step at which `operation` reaches `step`, found by a dry run in
// a twin history made by `setUp`.
template <class SetUp, class Operation>
int stepNumber(const SetUp& setUp, const Operation& operation, const std::string& step) {
    TemporaryFolder twin;
    DictationHistoryStore store(twin / "History", testsupport::testEnv());
    // Runs before the plan is attached, so numbering starts at the operation, exactly as in the
    // run that is to fail.
    setUp(store);
    // A plan with no step numbers lets everything succeed and only records the names of the steps.
    FaultPlan plan;
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    store.env = env;
    operation(store);
    const auto steps = plan.steps();
    const auto found = std::find(steps.begin(), steps.end(), step);
    // A step that is not reached gives -1, which the caller rejects, since a plan to fail step -1
    // would test nothing.
    return found == steps.end() ? -1 : static_cast<int>(found - steps.begin());
}

TEST_F(DictationHistoryStoreTest, AFailedRewriteMovesStagedAudioBack) {
    struct Case {
        const char* name;
        std::function<void(const DictationHistoryStore&, const UUID&)> operation;
    };
    // These are the operations that remove audio together with a rewrite of the history, so each
    // has to undo its staging if that rewrite fails.
    const std::vector<Case> cases{
        {"delete", [](const DictationHistoryStore& s, const UUID& id) { (void)s.remove(id); }},
        {"sweep", [](const DictationHistoryStore& s, const UUID&) { (void)s.sweep(HistoryRetention::days7, now); }},
        {"clear", [](const DictationHistoryStore& s, const UUID&) { (void)s.clear(now); }},
        {"remove all audio", [](const DictationHistoryStore& s, const UUID&) { (void)s.removeAllAudio(now); }},
    };
    // Ten days old, so that the 7-day sweep picks it as well; one record serves all four
    // operations.
    auto old = makeRecord(daysAgo(10));
    old.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(old.id), 1);
    const auto setUp = [&](const DictationHistoryStore& s) {
        s.prepareAudioFolder();
        testsupport::writeFile(s.fileURL(), lineOf(old));
        touch(s.audioURL(old.id), "the audio");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const DictationHistoryStore history(folder / "History", testsupport::testEnv());
        setUp(history);
        const auto operation = [&](const DictationHistoryStore& s) { c.operation(s, old.id); };
        // Found by name in a dry run instead of being written here as a number, as each operation
        // takes different steps before its rename.
        const int failing = stepNumber(setUp, operation, "rename dictations.jsonl");
        ASSERT_GE(failing, 0);

        FaultPlan plan(std::set<int>{failing});
        const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
        // The fault is set on a copy, and the checks below read the folder through paths of the
        // untouched store.
        DictationHistoryStore faulted = history;
        faulted.env = env;
        EXPECT_TRUE(testsupport::errorOf([&] { operation(faulted); }));
        // The audio was staged before the rewrite failed, and is back.
        const auto steps = plan.steps();
        // Without this an operation that had not yet touched the audio would pass as well, and
        // moving it back would go untested.
        EXPECT_NE(std::find(steps.begin(), steps.end(), "rename " + old.id.uuidString() + ".m4a"), steps.end());
        EXPECT_EQ(testsupport::namesIn(history.audioDirectory()), std::vector<std::string>{old.id.uuidString() + ".m4a"});
        EXPECT_EQ(testsupport::readFile(history.audioURL(old.id)), "the audio");
        // The old line with its link and the old audio are both there, so a caller can simply try
        // again.
        EXPECT_EQ(testsupport::readFile(history.fileURL()), lineOf(old));
    }
}

// A power loss at any instant of keeping a dictation with its recording
// leaves the history as it was or with the new line, and a line that links
// audio never without that audio; once append has returned, both are there.
TEST_F(DictationHistoryStoreTest, APowerLossKeepsTheHistoryWholeAndItsAudio) {
    const auto earlier = makeRecord(daysAgo(2), "earlier");
    // The folder, the first line and the partial recording are in place before the harness is
    // made, so they belong to the starting state.
    store.prepareAudioFolder();
    writeHistory(lineOf(earlier));
    const auto record = makeRecord(daysAgo(1), "kept with audio");
    touch(store.partialAudioURL(record.id), "m4a bytes");

    testsupport::PowerLossHarness harness(temp.path());
    DictationRecord stored;
    harness.run([&](const SystemEnv& env) {
        // Only the append runs through the watched environment; the harness supplies it and later
        // gives the images to check.
        DictationHistoryStore watched = store;
        watched.env = env;
        stored = watched.append(record, DictationHistoryStore::FinishedAudio{store.partialAudioURL(record.id), 2});
    });
    ASSERT_TRUE(stored.audio);

    // The images are keyed by path relative to the folder given to the harness.
    const auto relative = [&](const fs::path& url) { return url.lexically_relative(temp.path()).string(); };
    const std::string historyFile = relative(store.fileURL());
    const std::string audioFile = relative(store.audioURL(record.id));
    for (const auto& image : harness.images()) {
        const auto lines = image.find(historyFile);
        ASSERT_NE(lines, image.end());
        // An entry without contents becomes an empty text, which equals neither allowed state, so
        // losing the earlier line fails the test.
        const std::string text = lines->second.value_or("");
        EXPECT_TRUE(text == lineOf(earlier) || text == lineOf(earlier) + lineOf(stored)) << text;
        // Only a history with the new line needs the audio. Audio without a line is allowed, as a
        // later sweep removes it, and so the audio has to be durable before the line is.
        if (text != lineOf(earlier)) {
            const auto audio = image.find(audioFile);
            ASSERT_NE(audio, image.end());
            EXPECT_EQ(audio->second, "m4a bytes");
        }
    }
    // The last image is the state once append has returned, when the old history alone is no
    // longer enough.
    EXPECT_EQ(harness.images().back().at(historyFile), lineOf(earlier) + lineOf(stored));
    EXPECT_EQ(harness.images().back().at(audioFile), "m4a bytes");
}

}  // namespace DictationHistoryStoreTests
}  // namespace auren
