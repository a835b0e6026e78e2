/*
 * Tests a cache that remembers, for each session, the people named in its speaker labels. A lookup
 * builds a key from the row's IDs, stamps of the label files, the recognition flag and the known
 * names; an unchanged key answers from the entry, and a changed one loads the labels again.
 * CountingLoader takes the place of the real load and counts the calls, while the people are still
 * picked by the production function. The stamp tests at the end check the key's file parts by
 * themselves, on real files in a temporary folder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySource.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingPeopleCacheTests {

namespace fs = std::filesystem;
using testsupport::TemporaryFolder;
using testsupport::writeFile;
using Names = std::map<std::string, std::string>;

// The explicit name is set only for a typed speaker, so a speaker with neither a typed name nor a
// person stands for an unnamed voice. The ID comes from the name, so two speakers of one name
// share it.
ProjectedSpeaker speaker(const std::string& name, double talkSeconds, std::int64_t turns, bool typed,
                         std::optional<std::string> person = std::nullopt) {
    return ProjectedSpeaker({.id = "id-" + name,
                             .ordinal = 1,
                             .name = name,
                             .label = name,
                             .explicitName = typed ? std::optional(name) : std::nullopt,
                             .profileID = person,
                             .provenance = LabelProvenance::diarizer(),
                             .talkSeconds = talkSeconds,
                             .turnCount = turns});
}

// Fills in the projection, which a default snapshot lacks; the test of a session without a speaker
// view depends on that difference.
SpeakerSessionSnapshot snapshotWith(std::vector<ProjectedSpeaker> speakers, bool transcriptChanged = false) {
    SpeakerSessionSnapshot snapshot;
    SpeakerProjection projection;
    projection.speakers = std::move(speakers);
    snapshot.projection = std::move(projection);
    snapshot.transcriptChanged = transcriptChanged;
    return snapshot;
}

// Stands in for loading a session's speaker labels: counts the loads,
// remembers what each was asked with, and answers with `next`.
struct CountingLoader {
    int loads = 0;
    Names lastNames;
    // Stays empty until the first load, so a load that never happened cannot be mistaken for one
    // with recognition off.
    std::optional<bool> lastApplyRecognition;
    // The first load answers with Ada alone, and later ones add a speaker named after the load's
    // number. With 10 s against Ada's 30 s that name sorts second, so the list itself shows which
    // load it came from.
    std::function<SpeakerSessionSnapshot(int load)> next = [](int load) {
        std::vector<ProjectedSpeaker> speakers{speaker("Ada", 30, 2, true)};
        if (load > 1) speakers.push_back(speaker("Load " + std::to_string(load), 10, 1, true));
        return snapshotWith(std::move(speakers));
    };

    // The lambda keeps a pointer to this loader, so the loader has to outlive the cache and must
    // not be moved. The tests therefore declare it before the cache.
    MeetingPeopleCache::Dependencies dependencies() {
        return {.loadSnapshot =
                    [this](const fs::path&, const Names& names, bool applyRecognition) {
                        // Counted before the answer is made, so the first load gets number 1.
                        ++loads;
                        lastNames = names;
                        lastApplyRecognition = applyRecognition;
                        return next(loads);
                    },
                .people = &MeetingSummarySource::people};
    }
};

// A labelled session folder with its speaker head, edit journal and echo
// record.
fs::path labelledFolder(const fs::path& root, const std::string& name = "m.auren") {
    // There is no recognition folder and no frames file yet, so tests can add them as changes of
    // their own.
    const fs::path session = root / name;
    fs::create_directories(session / "speakers");
    fs::create_directories(session / "echo");
    writeFile(session / "speakers" / "head.json", R"({"runID":"R1"})");
    writeFile(session / "speakers" / "edits.jsonl", "{\"id\":\"E1\"}\n");
    writeFile(session / "echo" / "mask.json", R"({"version":1})");
    return session;
}

SessionSummary labelledRow(const fs::path& session, const std::string& id = "S1") {
    SessionSummary row;
    row.id = id;
    row.directory = session;
    row.name = "Weekly";
    row.transcriptID = "T1";
    row.runID = "R1";
    // Marks the labels as finished; without this date a lookup returns no people and loads
    // nothing.
    row.labelsReadyAt = dateFromUnixSeconds(1'700'000'000);
    return row;
}

// Writes `bytes` to a new file and renames it over `file`, as durable
// writers replace a file: the result has another inode.
void replaceByRename(const fs::path& file, const std::string& bytes) {
    // The new file lies in the same folder, so the rename stays within one file system. The old
    // file still exists while the new one is written, so the two cannot share an inode.
    const fs::path fresh = file.parent_path() / (".new-" + file.filename().string());
    writeFile(fresh, bytes);
    fs::rename(fresh, file);
}

void setModified(const fs::path& file, std::int64_t seconds, long nanoseconds) {
    // UTIME_OMIT leaves the access time as it is, and only the modification time is set. The
    // change time cannot be chosen this way; the system updates it itself.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    // ASSERT_EQ needs a function that returns void, and a failure leaves this helper only, not the
    // test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Silent is left out in spite of 100 s because it has no turns, and Speaker 3 in spite of 90 s
// because nobody named it. The rest sort as 40, 20, 20, 5 and 0 seconds.
TEST(MeetingSummarySourcePeople, namedSpeakersWithTurnsByTalkTimeEachNameOnce) {
    SpeakerProjection projection;
    // NaN compares false with any number, which would break the consistent order that sorting
    // needs, so it has to be given a value first.
    projection.speakers = {
        speaker("Quiet", 5, 1, true),
        speaker("Silent", 100, 0, true),                    // no turns
        speaker("Speaker 3", 90, 4, false),                  // neither typed nor linked
        speaker("Linked", 20, 2, false, std::string("P1")),  // a linked person counts
        speaker("Unmeasured", std::nan(""), 1, true),        // counts as 0 s
        speaker("Ada", 40, 3, true),
        speaker("Tie", 20, 1, true),  // equal to Linked: keeps the projection's order
        speaker("Ada", 10, 1, true),  // the same name again: the first occurrence stays
    };
    EXPECT_EQ(MeetingSummarySource::people(projection),
              (std::vector<std::string>{"Ada", "Linked", "Tie", "Quiet", "Unmeasured"}));
}

TEST(MeetingPeopleCache, meetingWithoutFinishedLabelsHasNoPeopleAndNoEntry) {
    TemporaryFolder root;
    CountingLoader loader;
    MeetingPeopleCache cache(loader.dependencies());
    SessionSummary row = labelledRow(labelledFolder(root.path()));
    // The label files are all in place, so the missing date alone must stop the lookup before it
    // loads.
    row.labelsReadyAt.reset();

    EXPECT_TRUE(cache.people(row, {}, true).empty());
    EXPECT_EQ(loader.loads, 0);
    EXPECT_EQ(cache.count(), 0u);
}

TEST(MeetingPeopleCache, everyChangeToALabelFileLoadsTheLabelsAgain) {
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> change;
    };
    // Each change touches one part of the key while the row stays the same. The new head names run
    // R2, yet the row still says R1, so only the file's stamp can reveal the change.
    const Case cases[] = {
        {"append an edit", [](const fs::path& s) {
             writeFile(s / "speakers" / "edits.jsonl", "{\"id\":\"E1\"}\n{\"id\":\"E2\"}\n");
         }},
        {"remove the edit journal", [](const fs::path& s) { fs::remove(s / "speakers" / "edits.jsonl"); }},
        {"replace the head", [](const fs::path& s) { replaceByRename(s / "speakers" / "head.json", R"({"runID":"R2"})"); }},
        {"add a voice match", [](const fs::path& s) {
             fs::create_directories(s / "speakers" / "recognition");
             writeFile(s / "speakers" / "recognition" / "R1.json", "{}");
         }},
        {"rewrite the echo record", [](const fs::path& s) {
             replaceByRename(s / "echo" / "mask.json", R"({"version":2})");  // same size, another file
         }},
        {"add echo frames", [](const fs::path& s) { writeFile(s / "echo" / "frames-00.bin", "ab"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder, loader and cache for each case keep the load numbers at 1 and 2.
        TemporaryFolder root;
        const SessionSummary row = labelledRow(labelledFolder(root.path()));
        CountingLoader loader;
        MeetingPeopleCache cache(loader.dependencies());

        EXPECT_EQ(cache.people(row, {}, true), (std::vector<std::string>{"Ada"}));
        EXPECT_EQ(cache.people(row, {}, true), (std::vector<std::string>{"Ada"}));
        EXPECT_EQ(loader.loads, 1) << "unchanged files answer from the entry";

        // The key is taken before the change, so the test can tell a key that failed to change
        // from a cache that ignored the change.
        const std::string before = MeetingPeopleCache::key(row, {}, true);
        c.change(row.directory);
        EXPECT_NE(MeetingPeopleCache::key(row, {}, true), before);
        EXPECT_EQ(cache.people(row, {}, true), (std::vector<std::string>{"Ada", "Load 2"}));
        EXPECT_EQ(loader.loads, 2);
        // The new result replaces the session's old entry instead of being stored beside it, so
        // changed keys do not make the cache grow.
        EXPECT_EQ(cache.count(), 1u);
    }
}

TEST(MeetingPeopleCache, namesOfPeopleAndRecognitionBelongToTheKey) {
    const Names names{{"P1", "Ada"}, {"P2", "Grace"}};
    struct Case {
        const char* label;
        Names names;
        bool applyRecognition;
    };
    // In each case the files are untouched, so only the names or the flag can cause the second
    // load.
    const Case cases[] = {
        {"a person renamed", {{"P1", "Ada L."}, {"P2", "Grace"}}, true},
        {"a person added", {{"P1", "Ada"}, {"P2", "Grace"}, {"P3", "Alan"}}, true},
        {"a person removed", {{"P1", "Ada"}}, true},
        {"recognition no longer applied", names, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder root;
        const SessionSummary row = labelledRow(labelledFolder(root.path()));
        CountingLoader loader;
        MeetingPeopleCache cache(loader.dependencies());
        cache.people(row, names, true);

        EXPECT_NE(MeetingPeopleCache::key(row, c.names, c.applyRecognition), MeetingPeopleCache::key(row, names, true));
        cache.people(row, c.names, c.applyRecognition);
        EXPECT_EQ(loader.loads, 2);
        EXPECT_EQ(loader.lastNames, c.names) << "the load gets the caller's names";
        EXPECT_EQ(loader.lastApplyRecognition, c.applyRecognition);
    }
}

TEST(MeetingPeopleCache, keyJoinsItsPartsInOrder) {
    TemporaryFolder root;
    SessionSummary row = labelledRow(labelledFolder(root.path()));
    const fs::path& s = row.directory;
    // Inode numbers and times differ from run to run, so the expected key is put together from
    // stamps taken here rather than from fixed text.
    const std::string head = MeetingPeopleCache::fileStamp(s / "speakers" / "head.json");
    const std::string edits = MeetingPeopleCache::fileStamp(s / "speakers" / "edits.jsonl");
    const std::string echo = MeetingPeopleCache::echoStamp(s);

    // The lone "-" between the edits and the echo record is the missing recognition folder, and
    // "r" says that recognition is applied. The names are given with P2 first but appear by ID,
    // since the map sorts them; equal names therefore give equal keys.
    EXPECT_EQ(MeetingPeopleCache::key(row, {{"P2", "Grace"}, {"P1", "Ada"}}, true),
              "T1|R1|" + head + "|" + edits + "|-|" + echo + "|r|P1=Ada\x1FP2=Grace");
    // A missing ID becomes "-" instead of nothing, so the positions of the other parts stay the
    // same.
    row.transcriptID.reset();
    row.runID.reset();
    EXPECT_EQ(MeetingPeopleCache::key(row, {}, false), "-|-|" + head + "|" + edits + "|-|" + echo + "|-|");
}

TEST(MeetingPeopleCache, labelsOfAnOlderTranscriptOrWithoutAViewAreCachedAsNoPeople) {
    struct Case {
        const char* label;
        SpeakerSessionSnapshot snapshot;
    };
    // A default snapshot holds no projection, which is the case of a session without a speaker
    // view.
    SpeakerSessionSnapshot withoutView;
    const Case cases[] = {
        {"labels of an older transcript", snapshotWith({speaker("Ada", 30, 2, true)}, true)},
        {"no speaker view", withoutView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder root;
        const SessionSummary row = labelledRow(labelledFolder(root.path()));
        CountingLoader loader;
        loader.next = [&](int) { return c.snapshot; };
        MeetingPeopleCache cache(loader.dependencies());

        EXPECT_TRUE(cache.people(row, {}, true).empty());
        EXPECT_TRUE(cache.people(row, {}, true).empty());
        // An empty answer from a successful load is a result like any other. Without an entry for
        // it, such a session would be loaded again on each lookup.
        EXPECT_EQ(loader.loads, 1) << "the empty list is kept under the key";
        EXPECT_EQ(cache.count(), 1u);
    }
}

TEST(MeetingPeopleCache, aFailedLoadIsNotCachedSoTheNextLookupTriesAgain) {
    TemporaryFolder root;
    const SessionSummary row = labelledRow(labelledFolder(root.path()));
    CountingLoader loader;
    loader.next = [](int load) {
        // The error does not reach the caller: the lookup answers with an empty list. As no entry
        // is stored, the same key loads again and finds Ada, although no file has changed.
        if (load == 1) throw AurenError::incomplete("This meeting has no transcript yet.");
        return snapshotWith({speaker("Ada", 30, 2, true)});
    };
    MeetingPeopleCache cache(loader.dependencies());

    EXPECT_TRUE(cache.people(row, {}, true).empty());
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.people(row, {}, true), (std::vector<std::string>{"Ada"}));
    EXPECT_EQ(loader.loads, 2);
}

TEST(MeetingPeopleCache, keepDropsOnlyTheSessionsNotListed) {
    TemporaryFolder root;
    const SessionSummary first = labelledRow(labelledFolder(root.path(), "a.auren"), "A");
    const SessionSummary second = labelledRow(labelledFolder(root.path(), "b.auren"), "B");
    CountingLoader loader;
    MeetingPeopleCache cache(loader.dependencies());
    cache.people(first, {}, true);
    cache.people(second, {}, true);
    ASSERT_EQ(cache.count(), 2u);

    // An ID without an entry is simply passed over; keep removes entries and does not create them.
    cache.keep({"A", "not listed before"});
    EXPECT_EQ(cache.count(), 1u);
    cache.people(first, {}, true);
    // The two loads are those of the first lookups, so asking for A again added none.
    EXPECT_EQ(loader.loads, 2) << "the kept entry still answers";
    cache.people(second, {}, true);
    EXPECT_EQ(loader.loads, 3) << "the dropped entry is worked out again";

    cache.keep({});
    EXPECT_EQ(cache.count(), 0u);
}

TEST(MeetingPeopleCacheStamps, fileStampIsTheFileStatusInDecimal) {
    const MeetingPeopleCache::FileStatus status{
        .device = std::numeric_limits<std::uint64_t>::max(),
        .inode = 1234567890123,
        .size = 42,
        .modifiedSeconds = 1'700'000'000,
        .modifiedNanoseconds = 5,
        .changedSeconds = -1,
        .changedNanoseconds = 999'999'999,
    };
    // Device, inode, size, modification time and change time follow in that order. The nanoseconds
    // are not padded, so 5 is written ".5": the text serves for comparison and is not a decimal
    // fraction. The largest device number would come out as -1 if it were treated as signed.
    EXPECT_EQ(status.stamp(), "18446744073709551615:1234567890123:42:1700000000.5:-1.999999999");
    MeetingPeopleCache::FileStatus otherInode = status;
    otherInode.inode += 1;
    EXPECT_NE(otherInode.stamp(), status.stamp()) << "equal size and times, another inode";
}

TEST(MeetingPeopleCacheStamps, fileStampOfRealFiles) {
    TemporaryFolder root;
    const fs::path file = root / "head.json";
    writeFile(file, "12345");
    setModified(file, 1'600'000'000, 7);
    const std::string stamp = MeetingPeopleCache::fileStamp(file);
    // Only the size and the modification time can be known beforehand, so the search covers the
    // middle of the stamp and leaves out device, inode and change time.
    EXPECT_NE(stamp.find(":5:1600000000.7:"), std::string::npos) << stamp;

    // A file with the same size and modification time, renamed over it while
    // the old one lives on under another name, so its inode is not reused.
    fs::create_hard_link(file, root / "old.json");
    // Five bytes like the first file, so the size cannot tell the two apart.
    writeFile(root / "new.json", "abcde");
    setModified(root / "new.json", 1'600'000'000, 7);
    fs::rename(root / "new.json", file);
    EXPECT_NE(MeetingPeopleCache::fileStamp(file), stamp);

    EXPECT_EQ(MeetingPeopleCache::fileStamp(root / "missing.json"), "-");
    fs::create_symlink(root / "missing.json", root / "link.json");
    // The link's target does not exist, so a stamp that followed the link would be "-".
    EXPECT_NE(MeetingPeopleCache::fileStamp(root / "link.json"), "-") << "the link itself is stamped";
}

TEST(MeetingPeopleCacheStamps, recognitionStampListsEveryEntryByName) {
    TemporaryFolder root;
    const fs::path session = root / "m.auren";
    const fs::path folder = session / "speakers" / "recognition";
    // No folder gives "-" and an empty folder gives an empty text, so creating the folder already
    // changes the key.
    EXPECT_EQ(MeetingPeopleCache::recognitionStamp(session), "-") << "no folder";

    fs::create_directories(folder);
    EXPECT_EQ(MeetingPeopleCache::recognitionStamp(session), "") << "an empty folder";

    // Created out of order on purpose, and with a hidden file, which is listed too.
    for (const char* name : {"b.json", "\xC3\xA9.json", ".hidden", "B.json"}) writeFile(folder / name, "{}");
    const auto item = [&](const std::string& name) {
        return name + "=" + MeetingPeopleCache::fileStamp(folder / name);
    };
    // The order is that of the bytes: "." is 0x2E, "B" 0x42, "b" 0x62 and the accented letter
    // starts with 0xC3. A fixed order is needed because a folder may list its entries in any
    // order.
    EXPECT_EQ(MeetingPeopleCache::recognitionStamp(session),
              item(".hidden") + "," + item("B.json") + "," + item("b.json") + "," + item("\xC3\xA9.json"));

    // A plain file at the folder's path cannot be listed, and it is treated like a missing folder
    // instead of raising an error.
    fs::remove_all(folder);
    writeFile(folder, "not a folder");
    EXPECT_EQ(MeetingPeopleCache::recognitionStamp(session), "-") << "cannot be listed";
}

TEST(MeetingPeopleCacheStamps, echoStampStartsWithTheRecordThenTheFramesFiles) {
    TemporaryFolder root;
    const fs::path session = root / "m.auren";
    const fs::path echo = session / "echo";
    // The record has its place even when it is missing, so its later appearance changes the stamp.
    EXPECT_EQ(MeetingPeopleCache::echoStamp(session), "mask.json=-") << "no echo folder";

    fs::create_directories(echo);
    writeFile(echo / "frames-bb.bin", "2");
    writeFile(echo / "frames-aa.bin", "1");
    writeFile(echo / "notes.txt", "not stamped");
    const auto item = [&](const std::string& name) {
        return name + "=" + MeetingPeopleCache::fileStamp(echo / name);
    };
    // The frames files are sorted by name although bb was written first, and notes.txt is left out
    // because it is neither the record nor a frames file.
    EXPECT_EQ(MeetingPeopleCache::echoStamp(session), "mask.json=-," + item("frames-aa.bin") + "," + item("frames-bb.bin"));

    writeFile(echo / "mask.json", "{}");
    // By name "frames" would come before "mask", but the record keeps the first place.
    EXPECT_EQ(MeetingPeopleCache::echoStamp(session),
              item("mask.json") + "," + item("frames-aa.bin") + "," + item("frames-bb.bin"));
}

}  // namespace MeetingPeopleCacheTests
}  // namespace auren
