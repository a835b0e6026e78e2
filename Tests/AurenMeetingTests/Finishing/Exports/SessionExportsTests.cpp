/*
 * Checks the parts of the exports code that need no full session: the record of generated files,
 * digests, and the choice of name, summary and heading. The record maps each transcript file name
 * to the SHA-256 of the bytes the program wrote, with an optional second map for a write under
 * way. Tests of the record's own rules come first, then tests that read it from
 * exports/.generated.json, where a missing, damaged, newer or unreadable file each gives a
 * different answer. The naming tests are tables over snapshots built in memory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionExportsTests {

namespace fs = std::filesystem;
using SessionExports::GeneratedRecord;

// Both values have the accepted form, 64 lower-case hexadecimal digits, and differ from each
// other, so a test can tell a matching digest from a merely valid one.
const std::string digestA(64, 'a');
const std::string digestB = std::string(63, '0') + "1";

// Creates the parent folders, so a test can write exports/.generated.json into an empty session.
// Binary mode and truncation leave exactly the given bytes, which the size test depends on.
void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// ---- the record: validity, membership, encoding ----

TEST(SessionExportsRecord, Validity) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::optional<std::map<std::string, std::string>> pending;
        bool valid;
    };
    // Both maps follow the same rules. A key must be one of the three transcript names with its
    // case intact, so transcript.MD is refused, and a digest must have exactly 64 lower-case
    // hexadecimal digits. Empty maps are valid.
    const std::vector<Case> cases = {
        {"empty files", {}, std::nullopt, true},
        {"three names", {{"transcript.md", digestA}, {"transcript.json", digestA}, {"transcript.txt", digestB}},
         std::nullopt, true},
        {"pending too", {{"transcript.md", digestA}}, std::map<std::string, std::string>{{"transcript.txt", digestB}},
         true},
        {"strange key", {{"notes.md", digestA}}, std::nullopt, false},
        {"strange pending key", {}, std::map<std::string, std::string>{{"transcript.MD", digestA}}, false},
        {"upper-case digest", {{"transcript.md", std::string(64, 'A')}}, std::nullopt, false},
        {"63 digits", {{"transcript.md", std::string(63, 'a')}}, std::nullopt, false},
        {"65 digits", {{"transcript.md", std::string(65, 'a')}}, std::nullopt, false},
        {"not hexadecimal", {{"transcript.md", std::string(63, 'a') + "g"}}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        GeneratedRecord record;
        record.files = c.files;
        record.pending = c.pending;
        EXPECT_EQ(record.isValid(), c.valid) << c.what;
    }
}

// A file counts as generated when its name and digest match as a pair in either map. The right
// digest under another name is not enough.
TEST(SessionExportsRecord, IsGeneratedLooksAtFilesAndPending) {
    GeneratedRecord record;
    record.files = {{"transcript.md", digestA}};
    EXPECT_TRUE(record.isGenerated("transcript.md", digestA));
    EXPECT_FALSE(record.isGenerated("transcript.md", digestB));
    EXPECT_FALSE(record.isGenerated("transcript.txt", digestA));
    record.pending = std::map<std::string, std::string>{{"transcript.md", digestB}};
    // A pending digest adds to the final one and does not replace it: while a write is under way
    // the file on disk may hold the old bytes or the new ones.
    EXPECT_TRUE(record.isGenerated("transcript.md", digestA));
    EXPECT_TRUE(record.isGenerated("transcript.md", digestB));
}

TEST(SessionExportsRecord, EncodesSortedWithoutAbsentMembersAndDecodesBack) {
    GeneratedRecord record;
    record.files = {{"transcript.txt", digestB}, {"transcript.md", digestA}};
    // The text is compared whole, which fixes the sorted keys and shows that an absent echoMask or
    // pending is left out and not written as null. Nothing here sets schemaVersion, so the 1 is
    // the default of a new record.
    EXPECT_EQ(AurenJSON::encode(record, false),
              "{\"files\":{\"transcript.md\":\"" + digestA + "\",\"transcript.txt\":\"" + digestB +
                  "\"},\"schemaVersion\":1}");
    // Both optional members are filled before the round trip, so a member lost in encoding or
    // decoding would break the equality.
    record.echoMask = "mask-1";
    record.pending = std::map<std::string, std::string>{{"transcript.json", digestA}};
    EXPECT_EQ(AurenJSON::decode<GeneratedRecord>(AurenJSON::encode(record, true)),
              record);
}

// ---- reading the record ----

class SessionExportsRecordFile : public ::testing::Test {
protected:
    // An empty folder is enough of a session here, since these tests touch nothing in it but the
    // record file and the target of one link.
    testsupport::TemporaryFolder folder;
    fs::path session() const { return folder.path(); }
    fs::path recordFile() const { return folder.path() / "exports" / ".generated.json"; }
};

// A missing file leaves the record empty and is not damage. Callers can therefore tell a session
// that was never exported from one whose record is unusable.
TEST_F(SessionExportsRecordFile, NoFileIsNoRecordAndNoProblem) {
    const auto read = SessionExports::readRecordChecked(session(), testsupport::testEnv());
    EXPECT_FALSE(read.record);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(SessionExports::recordProblem(session(), testsupport::testEnv()), std::nullopt);
    EXPECT_FALSE(SessionExports::recordIsFromNewerVersion(session(), testsupport::testEnv()));
}

// Damage covers broken JSON, a wrong shape, a missing member and content that fails the validity
// rules. Version 0 belongs here too, whereas version 2 is refused by an error in a later test.
TEST_F(SessionExportsRecordFile, DamagedRecordsReadAsEmpty) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"no files", R"({"schemaVersion":1})"},
        {"version 0", R"({"schemaVersion":0,"files":{}})"},
        {"strange key", R"({"schemaVersion":1,"files":{"notes.txt":")" + digestA + "\"}}"},
        {"upper-case digest", R"({"schemaVersion":1,"files":{"transcript.md":")" + std::string(64, 'F') + "\"}}"},
        {"63 digits", R"({"schemaVersion":1,"files":{"transcript.md":")" + std::string(63, 'f') + "\"}}"},
    };
    for (const auto& [what, bytes] : cases) {
        writeBytes(recordFile(), bytes);
        const auto read = SessionExports::readRecordChecked(session(), testsupport::testEnv());
        EXPECT_TRUE(read.damaged) << what;
        // A record is returned, but with no files in it. Nothing on disk then matches it, so
        // damage can never make an unknown file look generated.
        EXPECT_EQ(read.record, GeneratedRecord{}) << what;
        // Damage is not reported as a problem, because reading goes on with the empty record. A
        // problem text is for a record that stops the read.
        EXPECT_EQ(SessionExports::recordProblem(session(), testsupport::testEnv()), std::nullopt) << what;
    }
}

TEST_F(SessionExportsRecordFile, ValidRecordIsReadWithUnknownMembersIgnored) {
    // The JSON is joined from raw strings that break off just before each digest and pick up with
    // its closing quote. The member named extra is unknown to the record and must not make it
    // damaged.
    writeBytes(recordFile(), R"({"schemaVersion":1,"extra":3,"echoMask":"m","files":{"transcript.md":")" + digestA +
                                 R"("},"pending":{"transcript.txt":")" + digestB + "\"}}");
    const auto read = SessionExports::readRecordChecked(session(), testsupport::testEnv());
    ASSERT_TRUE(read.record);
    EXPECT_FALSE(read.damaged);
    GeneratedRecord expected;
    expected.files = {{"transcript.md", digestA}};
    expected.pending = std::map<std::string, std::string>{{"transcript.txt", digestB}};
    expected.echoMask = "m";
    EXPECT_EQ(*read.record, expected);
}

// A newer record may hold facts this version does not understand. Treating it as damaged would
// mean going on with an empty record, so the read throws instead.
TEST_F(SessionExportsRecordFile, NewerVersionIsRefusedNotDamaged) {
    writeBytes(recordFile(), R"({"schemaVersion":2,"files":{}})");
    // The error is caught by hand because both its kind and its message are checked. If the read
    // succeeds, FAIL records that and leaves the test at once.
    try {
        (void)SessionExports::readRecordChecked(session(), testsupport::testEnv());
        FAIL() << "a newer record was read";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(),
                  "exports/.generated.json was written by a newer version of Murmel; update Murmel to read it.");
    }
    // The same state is described here without the advice to update that the thrown message
    // carries, and it is returned as text and not thrown.
    EXPECT_EQ(SessionExports::recordProblem(session(), testsupport::testEnv()),
              "exports/.generated.json was written by a newer version of Murmel.");
    EXPECT_TRUE(SessionExports::recordIsFromNewerVersion(session(), testsupport::testEnv()));
}

TEST_F(SessionExportsRecordFile, SizeCapAndLinksFailTheRead) {
    // A valid record padded with spaces to exactly the cap is read.
    std::string bytes = R"({"schemaVersion":1,"files":{}})";
    // White space after the closing brace is still valid JSON. The record itself is 30 bytes long,
    // so the cap minus 30 spaces are added and the file ends exactly on the limit.
    bytes.append(static_cast<std::size_t>(SessionExports::maxRecordBytes) - bytes.size(), ' ');
    writeBytes(recordFile(), bytes);
    EXPECT_TRUE(SessionExports::readRecordChecked(session(), testsupport::testEnv()).record);
    EXPECT_FALSE(SessionExports::readRecordChecked(session(), testsupport::testEnv()).damaged);

    // One more space puts the file a single byte over the cap. The content is still a valid
    // record, so size alone causes the failure.
    writeBytes(recordFile(), bytes + " ");
    EXPECT_THROW((void)SessionExports::readRecordChecked(session(), testsupport::testEnv()), AurenError);
    EXPECT_EQ(SessionExports::recordProblem(session(), testsupport::testEnv()),
              "exports/.generated.json cannot be read: .generated.json is larger than Murmel expects.");
    // A file that cannot be read gives no version to judge. The answer is no, and the question
    // does not throw even though the read does.
    EXPECT_FALSE(SessionExports::recordIsFromNewerVersion(session(), testsupport::testEnv()));

    // The old file has to go first, because create_symlink fails on a name that exists. The link
    // leads to a valid small record, so the failure below comes from the link and not from the
    // content.
    fs::remove(recordFile());
    writeBytes(folder.path() / "elsewhere.json", R"({"schemaVersion":1,"files":{}})");
    fs::create_symlink(folder.path() / "elsewhere.json", recordFile());
    EXPECT_THROW((void)SessionExports::readRecordChecked(session(), testsupport::testEnv()), AurenError);
}

// ---- digests and files ----

TEST(SessionExportsDigests, AreLowerCaseSHA256ByFileName) {
    // The empty text must still get a digest, and "abc" and "abc\n" must get different ones, which
    // shows that the bytes are hashed without any trimming.
    const std::vector<SessionExports::RenderedItem> items = {
        {ExportFormat::md, "abc"}, {ExportFormat::json, ""}, {ExportFormat::txt, "abc\n"}};
    // As sha256sum prints them.
    EXPECT_EQ(SessionExports::digestsByName(items),
              (std::map<std::string, std::string>{
                  {"transcript.md", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                  {"transcript.json", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                  {"transcript.txt", "edeaaff3f1774ad2888673770c6d64097e391bc362d7d6fb34982ddf0efd18cb"}}));
}

// An exports folder holding other entries does not count, while an empty transcript.txt does: the
// name decides, not the content.
TEST(SessionExportsFiles, HasTranscriptFilesSeesAnyEntry) {
    testsupport::TemporaryFolder folder;
    EXPECT_FALSE(SessionExports::hasTranscriptFiles(folder.path()));
    fs::create_directories(folder.path() / "exports" / "notes");
    EXPECT_FALSE(SessionExports::hasTranscriptFiles(folder.path()));
    writeBytes(folder.path() / "exports" / "transcript.txt", "");
    EXPECT_TRUE(SessionExports::hasTranscriptFiles(folder.path()));
}

// ---- names, summary and heading ----

SpeakerSessionSnapshot namedSnapshot(std::optional<std::string> name, std::optional<MeetingNameSource> source = {}) {
    // The manifest name is the fallback the tests expect wherever the meeting's own name is
    // absent, blank or damaged. The other two fields are passed through as given.
    SpeakerSessionSnapshot snapshot;
    snapshot.manifest.name = "Meeting 2024-03-05 10:00";
    snapshot.meeting.name = std::move(name);
    snapshot.meeting.nameSource = std::move(source);
    return snapshot;
}

TEST(SessionExportsNames, MeetingName) {
    struct Case {
        const char* what;
        std::optional<std::string> name;
        bool damaged;
        std::string expected;
    };
    // A damaged meeting.json makes its name unusable even when one is present. Otherwise a blank
    // name falls back and any other is returned unchanged, padding included. The escaped bytes are
    // U+00A0 and U+2003 in UTF-8, so blank means Unicode white space and not just ASCII.
    const std::vector<Case> cases = {
        {"no name", std::nullopt, false, "Meeting 2024-03-05 10:00"},
        {"blank name", std::string(" \t\n "), false, "Meeting 2024-03-05 10:00"},
        {"a name of no-break and em spaces", std::string("\xC2\xA0\xE2\x80\x83"), false, "Meeting 2024-03-05 10:00"},
        {"padded name kept as stored", std::string("  Budget "), false, "  Budget "},
        {"damaged meeting.json", std::string("Budget"), true, "Meeting 2024-03-05 10:00"},
    };
    for (const auto& c : cases) {
        auto snapshot = namedSnapshot(c.name);
        snapshot.meetingInfoDamaged = c.damaged;
        EXPECT_EQ(SessionExports::meetingName(snapshot), c.expected) << c.what;
    }
}

TEST(SessionExportsNames, NameSource) {
    struct Case {
        const char* what;
        std::optional<std::string> name;
        std::optional<MeetingNameSource> stored;
        std::optional<std::string> importedFile;  // makes the meeting imported
        bool damaged;
        MeetingNameSource expected;
    };
    const auto user = MeetingNameSource::user;
    const auto def = MeetingNameSource::defaultName;
    // A stored source is taken as it is. Without one, an absent name counts as the default, and a
    // present name counts as the user's unless it equals the imported file's name without its
    // extension: " call-3 " is trimmed and matches call-3.m4a. Damage gives user, which keeps a
    // summary title from replacing the heading.
    const std::vector<Case> cases = {
        {"stored source wins", std::string("Budget"), MeetingNameSource::generated, std::nullopt, false,
         MeetingNameSource::generated},
        {"default name", std::nullopt, std::nullopt, std::nullopt, false, def},
        {"typed name", std::string("Budget"), std::nullopt, std::nullopt, false, user},
        {"imported under its file name", std::string(" call-3 "), std::nullopt, std::string("call-3.m4a"), false, def},
        {"imported and renamed", std::string("Budget"), std::nullopt, std::string("call-3.m4a"), false, user},
        {"damaged meeting.json", std::nullopt, std::nullopt, std::nullopt, true, user},
    };
    for (const auto& c : cases) {
        auto snapshot = namedSnapshot(c.name, c.stored);
        // The origin and the file name are set together, since the file name has no effect without
        // an imported origin.
        if (c.importedFile) {
            snapshot.meeting.origin = MeetingOrigin::imported;
            snapshot.meeting.importedFileName = c.importedFile;
        }
        snapshot.meetingInfoDamaged = c.damaged;
        EXPECT_EQ(SessionExports::nameSource(snapshot), c.expected) << c.what;
    }
    // A file name only counts for an imported meeting.
    auto recorded = namedSnapshot(std::string("call-3"));
    // The name equals the file name without its extension, as in the imported case above, but the
    // origin is left alone, so the name counts as typed by the user.
    recorded.meeting.importedFileName = "call-3.m4a";
    EXPECT_EQ(SessionExports::nameSource(recorded), user);
}

TEST(SessionExportsNames, MeetingNamingSource) {
    // "Imported meeting" is a default name whatever the file is called.
    EXPECT_EQ(MeetingNaming::source(std::nullopt, "Imported meeting", std::string("x.wav")),
              MeetingNameSource::defaultName);
    // Just the last extension is dropped: a.b.wav gives a.b, so "a" in the next check is a name
    // the user chose. A file name without an extension is compared whole.
    EXPECT_EQ(MeetingNaming::source(std::nullopt, "a.b", std::string("a.b.wav")), MeetingNameSource::defaultName);
    EXPECT_EQ(MeetingNaming::source(std::nullopt, "a", std::string("a.b.wav")), MeetingNameSource::user);
    EXPECT_EQ(MeetingNaming::source(std::nullopt, "notes", std::string("notes")), MeetingNameSource::defaultName);
}

// The title, text and lists stay fixed. The parameters are what exportSummary compares with the
// key, and the model name, which it may rewrite.
MeetingSummaryRecord summaryRecord(std::string transcriptID, std::optional<std::string> namesDigest,
                                   std::string model = "llama") {
    MeetingSummaryRecord record{.transcriptID = std::move(transcriptID),
                                .title = "Budget",
                                .summary = "We agreed.",
                                .points = {"Point"},
                                .actions = {"Act"}};
    record.model = std::move(model);
    record.namesDigest = std::move(namesDigest);
    return record;
}

// A summary is exported when both its transcript and its names digest equal the key. A record
// without a digest is refused like one with the wrong digest, since nothing shows which names it
// was made with.
TEST(SessionExportsNames, ExportSummary) {
    const SessionExports::SummaryKey key{"t1", "names"};
    const auto snapshot = namedSnapshot(std::nullopt);
    EXPECT_EQ(SessionExports::exportSummary(snapshot, key, std::nullopt), std::nullopt);
    EXPECT_EQ(SessionExports::exportSummary(snapshot, key, summaryRecord("t2", "names")), std::nullopt);
    EXPECT_EQ(SessionExports::exportSummary(snapshot, key, summaryRecord("t1", std::nullopt)), std::nullopt);
    EXPECT_EQ(SessionExports::exportSummary(snapshot, key, summaryRecord("t1", "other")), std::nullopt);

    // The last member, titleIsHeading, is true because the snapshot has no name of its own, so the
    // summary title serves as the heading.
    EXPECT_EQ(SessionExports::exportSummary(snapshot, key, summaryRecord("t1", "names")),
              (ExportSummary{"t1", "Budget", "We agreed.", {"Point"}, {"Act"}, "llama", true}));
    // This model identifier is replaced by a phrase for the reader, while "llama" above passes
    // through unchanged.
    EXPECT_EQ(SessionExports::exportSummary(snapshot, key, summaryRecord("t1", "names", "apple-on-device"))->model,
              "the local model");
    const auto named = namedSnapshot(std::string("Budget talk"), MeetingNameSource::user);
    // A name typed by the user takes the heading. The summary is still exported, and the flag
    // tells that its title is not the heading.
    EXPECT_FALSE(SessionExports::exportSummary(named, key, summaryRecord("t1", "names"))->titleIsHeading);
}

// The title wins when the name is a default, the record belongs to the transcript asked about and
// the title is not empty. In all other cases the meeting name passed in is used.
TEST(SessionExportsNames, Heading) {
    struct Case {
        const char* what;
        MeetingNameSource source;
        std::optional<MeetingSummaryRecord> record;
        std::string expected;
    };
    auto titled = [](std::string transcriptID, std::string title) {
        // The names digest stays unset and the title still wins below, so the heading depends on
        // the transcript and not on the names the summary was made with.
        MeetingSummaryRecord record{.transcriptID = std::move(transcriptID), .title = std::move(title)};
        return std::optional<MeetingSummaryRecord>(record);
    };
    // The heading is asked for transcript t1, so the title made for t0 is out of date and "Talk"
    // stays.
    const std::vector<Case> cases = {
        {"user name beats a title", MeetingNameSource::user, titled("t1", "Budget"), "Talk"},
        {"title beats a default name", MeetingNameSource::defaultName, titled("t1", "Budget"), "Budget"},
        {"empty title", MeetingNameSource::defaultName, titled("t1", ""), "Talk"},
        {"another revision's title", MeetingNameSource::defaultName, titled("t0", "Budget"), "Talk"},
        {"no summary", MeetingNameSource::defaultName, std::nullopt, "Talk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionExports::heading("Talk", c.source, "t1", c.record), c.expected) << c.what;
    }
}

}  // namespace SessionExportsTests
}  // namespace auren
