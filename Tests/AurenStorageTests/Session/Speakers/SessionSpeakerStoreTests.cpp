/*
 * Checks the speaker data a session keeps under speakers/: a journal of edits, runs that are
 * written once, a head naming the current run, and optional recognition and voice data per run.
 * Small helpers build valid records, and a test then changes one field or writes a damaged file
 * straight to disk to reach a single check. Order matters between the parts: a run must be stored
 * before the head can name it, and the generation exists only once there is a head. Errors are
 * compared with their full text, and refused writes must leave nothing behind.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <chrono>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionSpeakerStoreTests {

using nlohmann::json;

using namespace auren::testsupport;
using namespace std::chrono_literals;
namespace Store = SessionSpeakerStore;

// The session is created with this ID and the helpers below use it by default, so their records
// belong to it. The second ID serves for records that must be refused.
const std::string sessionID = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
const std::string otherSession = "11111111-2222-4333-8444-555555555555";

// A finished session folder whose writer lock is free again.
fs::path makeSession(const TemporaryFolder& root) {
    auto archive = SessionArchive::create(root.path(), {.name = "Standup",
                                                        .source = AudioSource::microphone,
                                                        .locale = "en-US",
                                                        .backend = SpeechBackend::speech,
                                                        .id = sessionID,
                                                        .env = testsupport::testEnv()});
    archive->releaseLock();
    return archive->directory();
}

// The smallest run the store accepts. The schema version keeps its default, which the store takes
// as version 1.
DiarizationRun run(const std::string& id, const std::string& session = sessionID) {
    DiarizationRun value;
    value.id = id;
    value.sessionID = session;
    value.transcriptID = "t1";
    return value;
}

// Neither run r1 nor edit E0 has to exist: the journal tests append such edits to sessions without
// any run. The source is a parameter because an empty one is treated differently by reading and
// appending.
SpeakerEdit edit(const std::string& id, const std::string& source = "app") {
    SpeakerEdit value;
    value.id = id;
    value.baseRunID = "r1";
    value.source = source;
    value.action = SpeakerEditAction{SpeakerEditAction::Revert{"E0"}};
    return value;
}

SessionVoiceData voice(const std::string& runID, const std::string& session = sessionID) {
    SessionVoiceData value;
    value.runID = runID;
    value.sessionID = session;
    value.embeddingModel = {"mfcc", "1"};
    return value;
}

// The middle part of a backup's name is left open, so backups are found by prefix and suffix, and
// the tests count them and read the name back from the list.
std::vector<std::string> tornBackups(const fs::path& session) {
    std::vector<std::string> found;
    for (const auto& name : namesIn(session / "speakers")) {
        if (name.starts_with("edits.torn-") && name.ends_with(".jsonl")) found.push_back(name);
    }
    return found;
}

TEST(SessionSpeakerStore, AppendRepairsATornJournalAfterABackup) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    fs::create_directories(session / "speakers");
    // A journal is torn when its last byte is not a line feed. Here "line1\n" takes 6 bytes and
    // the torn "line2" the remaining 5.
    writeFile(session / "speakers/edits.jsonl", "line1\nline2");

    const EditJournal before = Store::readEdits(session, testsupport::testEnv());
    EXPECT_TRUE(before.edits.empty());
    EXPECT_TRUE(before.tornTail);
    EXPECT_EQ(before.unreadableLines, 1);  // line1 only: the torn line2 is never decoded
    EXPECT_FALSE(before.isComplete());
    EXPECT_TRUE(tornBackups(session).empty());  // reading never repairs

    LogCapture log;
    // Appending repairs first: it saves the whole file as a backup, cuts the journal after its
    // last line feed and then adds the new line. Without the cut, the new edit would be glued to
    // "line2" and lost with it.
    Store::appendEdits({edit("e1")}, session, testsupport::testEnv());
    const auto backups = tornBackups(session);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(readFile(session / "speakers" / backups[0]), "line1\nline2");
    EXPECT_EQ(permissionsOf(session / "speakers" / backups[0]), 0600u);
    // The repair removes the torn tail and nothing more. "line1" stays although it cannot be
    // decoded, which is why reading still counts one unreadable line afterwards.
    EXPECT_EQ(readFile(session / "speakers/edits.jsonl"), "line1\n" + AurenJSON::line(edit("e1")));
    EXPECT_TRUE(log.contains("Repaired a torn speaker edit journal; dropped 5 bytes after a backup"));

    const EditJournal after = Store::readEdits(session, testsupport::testEnv());
    EXPECT_EQ(after.edits, std::vector<SpeakerEdit>{edit("e1")});
    EXPECT_FALSE(after.tornTail);
    EXPECT_EQ(after.unreadableLines, 1);
}

TEST(SessionSpeakerStore, AJournalWithoutAnyLineFeedIsCutToNothing) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    fs::create_directories(session / "speakers");
    // With no line feed at all the cut goes back to offset 0, so all 6 bytes are dropped and the
    // journal holds just the new edit.
    writeFile(session / "speakers/edits.jsonl", "{\"half");
    LogCapture log;
    Store::appendEdits({edit("e1")}, session, testsupport::testEnv());
    EXPECT_EQ(readFile(session / "speakers/edits.jsonl"), AurenJSON::line(edit("e1")));
    EXPECT_TRUE(log.contains("Repaired a torn speaker edit journal; dropped 6 bytes after a backup"));
    EXPECT_EQ(tornBackups(session).size(), 1u);
}

TEST(SessionSpeakerStore, ReadingSkipsAndCountsLinesItCannotUse) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    fs::create_directories(session / "speakers");
    // Goes through generic JSON so that the stored text can differ from what the encoder writes:
    // here a later schema version, further down no version at all.
    json newer = json::parse(AurenJSON::encode(edit("e2"), false));
    newer["schemaVersion"] = 2;
    SpeakerEdit badBatch = edit("e3");
    badBatch.batchID = "a b";
    json noVersion = json::parse(AurenJSON::encode(edit("e4"), false));
    noVersion.erase("schemaVersion");
    // Eight lines, of which the first and the last are usable. dump() adds no line feed, so it is
    // appended by hand; without it two records would share a line.
    const std::string journal = AurenJSON::line(edit("e1")) + newer.dump() + "\nnot json\n\n" +
                                AurenJSON::line(edit("bad id")) + AurenJSON::line(badBatch) + noVersion.dump() +
                                "\n" + AurenJSON::line(edit("e5", ""));
    writeFile(session / "speakers/edits.jsonl", journal);

    const EditJournal read = Store::readEdits(session, testsupport::testEnv());
    // The empty source is accepted when reading; only appending refuses it.
    EXPECT_EQ(read.edits, (std::vector<SpeakerEdit>{edit("e1"), edit("e5", "")}));
    // The six are the newer version, "not json", the blank line, the bad edit ID, the bad batch ID
    // and the missing version. A blank line counts as unreadable too.
    EXPECT_EQ(read.unreadableLines, 6);
    EXPECT_FALSE(read.tornTail);
    // No torn tail here, so unreadable lines alone are enough to make a journal incomplete.
    EXPECT_FALSE(read.isComplete());

    // An empty file has no last line that could be torn, so it reads as an empty and complete
    // journal.
    writeFile(session / "speakers/edits.jsonl", "");
    EXPECT_EQ(Store::readEdits(session, testsupport::testEnv()), EditJournal{});
    EXPECT_TRUE(Store::readEdits(session, testsupport::testEnv()).isComplete());
}

TEST(SessionSpeakerStore, AppendValidatesTheWholeBatchFirst) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // An empty batch returns before anything is created, even the speakers folder.
    Store::appendEdits({}, session, testsupport::testEnv());
    EXPECT_FALSE(entryExists(session / "speakers"));

    const auto with = [](auto change) {
        SpeakerEdit value = edit("e9");
        change(value);
        return value;
    };
    // Each entry breaks one field of an otherwise valid edit. IDs are limited to ASCII, so the
    // UTF-8 bytes of an accented letter are refused. A batch ID may be left unset, as in the plain
    // edits, but once set it must not be empty.
    const struct {
        SpeakerEdit bad;
        std::string message;
    } cases[] = {
        {with([](SpeakerEdit& e) { e.id = "e/1"; }), "Invalid edit ID: use letters, digits, '-' or '_'."},
        {with([](SpeakerEdit& e) { e.baseRunID = "r\xC3\xA9"; }), "Invalid run ID: use letters, digits, '-' or '_'."},
        {with([](SpeakerEdit& e) { e.batchID = ""; }), "Invalid batch ID: use letters, digits, '-' or '_'."},
        {with([](SpeakerEdit& e) { e.schemaVersion = 2; }),
         "The speaker edit has schema version 2; this version of Murmel writes version 1."},
        {with([](SpeakerEdit& e) { e.source = ""; }), "A speaker edit needs a source."},
    };
    for (const auto& c : cases) {
        // The bad edit stands last, behind two good ones. A store that checked and wrote edit by
        // edit would have created the journal before it failed.
        EXPECT_EQ(errorOf([&] { Store::appendEdits({edit("e1"), edit("e2"), c.bad}, session,
                                                   testsupport::testEnv()); }),
                  AurenError::invalidInput(c.message));
        EXPECT_FALSE(entryExists(session / "speakers/edits.jsonl")) << c.message;
    }
    Store::appendEdits({edit("e1"), edit("e2")}, session, testsupport::testEnv());
    // The edits land in the order of the batch, one line each.
    EXPECT_EQ(readFile(session / "speakers/edits.jsonl"), AurenJSON::line(edit("e1")) + AurenJSON::line(edit("e2")));
    EXPECT_EQ(permissionsOf(session / "speakers/edits.jsonl"), 0600u);
}

TEST(SessionSpeakerStore, RunsAreWrittenOnceAndCheckedOnReading) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // Written in reverse order, so that the listing further down shows that run IDs come back
    // sorted.
    Store::writeRun(run("r2"), session, testsupport::testEnv());
    Store::writeRun(run("r1"), session, testsupport::testEnv());
    EXPECT_EQ(Store::readRun("r1", session, testsupport::testEnv()), run("r1"));
    EXPECT_EQ(permissionsOf(session / "speakers/runs/r1.json"), 0600u);

    const std::string first = readFile(session / "speakers/runs/r1.json");
    DiarizationRun changed = run("r1");
    // The same ID with other content: the second write has to fail and leave the bytes of the
    // first one untouched.
    changed.transcriptID = "t2";
    EXPECT_EQ(errorOf([&] { Store::writeRun(changed, session, testsupport::testEnv()); }),
              AurenError::invalidInput("r1.json already exists and is never replaced."));
    EXPECT_EQ(readFile(session / "speakers/runs/r1.json"), first);

    // Three entries the listing must pass over without an error: a foreign extension, a name that
    // is not a valid run ID, and a folder with a perfectly valid name.
    writeFile(session / "speakers/runs/notes.txt", "x");
    writeFile(session / "speakers/runs/bad id.json", "{}");
    fs::create_directory(session / "speakers/runs/r3.json");
    EXPECT_EQ(Store::runIDs(session, testsupport::testEnv()), (std::vector<std::string>{"r1", "r2"}));

    // The ID becomes part of a file name, so it is checked before the disk is touched. "a/b" would
    // otherwise lead into a subfolder.
    const auto invalidRun = AurenError::invalidInput("Invalid run ID: use letters, digits, '-' or '_'.");
    EXPECT_EQ(errorOf([&] { Store::readRun("a/b", session, testsupport::testEnv()); }), invalidRun);
    EXPECT_EQ(errorOf([&] { Store::readRun("r\xC3\xA9", session, testsupport::testEnv()); }), invalidRun);
    EXPECT_EQ(errorOf([&] { Store::readRun("r9", session, testsupport::testEnv()); }),
              AurenError::invalidInput("Speaker run r9 does not exist in this session."));

    // Content that does not match the name or the session.
    writeFile(session / "speakers/runs/r5.json", AurenJSON::encode(run("r1"), true));
    EXPECT_EQ(errorOf([&] { Store::readRun("r5", session, testsupport::testEnv()); }),
              AurenError::invalidInput("speakers/runs/r5.json does not describe run r5."));
    writeFile(session / "speakers/runs/r6.json", AurenJSON::encode(run("r6", otherSession), true));
    EXPECT_EQ(errorOf([&] { Store::readRun("r6", session, testsupport::testEnv()); }),
              AurenError::invalidInput("speakers/runs/r6.json belongs to another session."));
    // The ID and the session are right, so the version alone decides. Reading a newer file gives
    // an unavailable error that asks for an update, whereas writing such a record counts as
    // invalid input.
    json newer = json::parse(AurenJSON::encode(run("r7"), false));
    newer["schemaVersion"] = 2;
    writeFile(session / "speakers/runs/r7.json", newer.dump());
    EXPECT_EQ(errorOf([&] { Store::readRun("r7", session, testsupport::testEnv()); }),
              AurenError::unavailable(
                  "speakers/runs/r7.json was written by a newer version of Murmel; update Murmel to read it."));
}

TEST(SessionSpeakerStore, WritesRefuseRecordsThatFailTheirChecks) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    DiarizationRun badTranscript = run("r1");
    badTranscript.transcriptID = "t.1";
    DiarizationRun newer = run("r1");
    newer.schemaVersion = 2;
    RecognitionResult result;
    result.runID = "r1";
    // Version 0 shows that writing demands exactly version 1 and does not merely refuse later
    // ones.
    result.schemaVersion = 0;
    // The first value is the schema version. Run r1 is not stored either, yet the version is what
    // the error names, so that check comes before the search for the run.
    SpeakerHead head{3, "r1", {}};
    // The writes are wrapped in functions so that they run inside errorOf, one after the other, on
    // the same session. That works because a refused write changes nothing.
    const struct {
        std::function<void()> write;
        AurenError expected;
    } cases[] = {
        {[&] { Store::writeRun(badTranscript, session, testsupport::testEnv()); },
         AurenError::invalidInput("Invalid transcript ID: use letters, digits, '-' or '_'.")},
        {[&] { Store::writeRun(newer, session, testsupport::testEnv()); },
         AurenError::invalidInput("The run has schema version 2; this version of Murmel writes version 1.")},
        {[&] { Store::writeRun(run("r1", otherSession), session, testsupport::testEnv()); },
         AurenError::invalidInput("The run belongs to another session.")},
        {[&] { Store::writeRecognition(result, session, testsupport::testEnv()); },
         AurenError::invalidInput(
             "The recognition result has schema version 0; this version of Murmel writes version 1.")},
        {[&] { Store::writeHead(head, session, testsupport::testEnv()); },
         AurenError::invalidInput("The speaker head has schema version 3; this version of Murmel writes version 1.")},
        {[&] { Store::writeVoiceData(voice("r1", otherSession), session, {.env = testsupport::testEnv()}); },
         AurenError::invalidInput("The voice data belongs to another session.")},
        {[&] { Store::writeVoiceData(voice(""), session, {.env = testsupport::testEnv()}); },
         AurenError::invalidInput("Invalid run ID: use letters, digits, '-' or '_'.")},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.write), c.expected) << c.expected.what();
    // The checks come before any folder is made, so seven refused writes leave not even an empty
    // speakers folder.
    EXPECT_FALSE(entryExists(session / "speakers"));
}

TEST(SessionSpeakerStore, TheHeadMustNameAStoredRun) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // A session nobody has labelled yet has no head, which is a normal state and not an error.
    EXPECT_EQ(Store::readHead(session, testsupport::testEnv()), std::nullopt);
    const SpeakerHead head{1, "r1", {}};
    const auto missing = AurenError::invalidInput("Speaker run r1 does not exist in this session.");
    EXPECT_EQ(errorOf([&] { Store::writeHead(head, session, testsupport::testEnv()); }), missing);

    fs::create_directories(session / "speakers/runs/r1.json");  // a folder in the run's place
    EXPECT_EQ(errorOf([&] { Store::writeHead(head, session, testsupport::testEnv()); }), missing);
    fs::remove(session / "speakers/runs/r1.json");
    // The content behind the link is a valid run of this session, so a check that followed the
    // link would accept it. The head demands a regular file in the run's own place.
    writeFile(root / "elsewhere.json", AurenJSON::encode(run("r1"), true));
    fs::create_symlink(root / "elsewhere.json", session / "speakers/runs/r1.json");
    EXPECT_EQ(errorOf([&] { Store::writeHead(head, session, testsupport::testEnv()); }), missing);
    fs::remove(session / "speakers/runs/r1.json");
    // None of the three refused writes may leave a head, which would name a run that cannot be
    // read.
    EXPECT_FALSE(entryExists(session / "speakers/head.json"));

    Store::writeRun(run("r1"), session, testsupport::testEnv());
    Store::writeHead(head, session, testsupport::testEnv());
    EXPECT_EQ(Store::readHead(session, testsupport::testEnv()), head);
    EXPECT_EQ(permissionsOf(session / "speakers/head.json"), 0600u);

    // The head is written by hand with an ID that climbs out of the runs folder. Reading checks
    // the ID again, so a damaged head cannot steer later reads to another path.
    writeFile(session / "speakers/head.json", R"({"runID":"../x","schemaVersion":1,"updatedAt":"2024-01-01T00:00:00Z"})");
    EXPECT_EQ(errorOf([&] { Store::readHead(session, testsupport::testEnv()); }),
              AurenError::invalidInput("Invalid run ID in speakers/head.json: use letters, digits, '-' or '_'."));
}

TEST(SessionSpeakerStore, GenerationFollowsTheHeadAndTheJournalSize) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    Store::appendEdits({edit("e1")}, session, testsupport::testEnv());
    // The generation is built from the head's run ID and the journal's size in bytes, and without
    // a head there is no run ID to start from.
    EXPECT_EQ(Store::generation(session, testsupport::testEnv()), std::nullopt);  // a journal without a head

    fs::remove(session / "speakers/edits.jsonl");
    Store::writeRun(run("r1"), session, testsupport::testEnv());
    Store::writeHead({1, "r1", {}}, session, testsupport::testEnv());
    // A missing journal counts as 0 bytes.
    EXPECT_EQ(Store::generation(session, testsupport::testEnv()), "r1:0");
    // 119 characters and a line feed make 120 bytes. The text is no valid edit, which shows that
    // the journal is measured and not decoded.
    writeFile(session / "speakers/edits.jsonl", std::string(119, 'x') + "\n");
    EXPECT_EQ(Store::generation(session, testsupport::testEnv()), "r1:120");

    fs::remove(session / "speakers/edits.jsonl");
    // The target of the link does not exist. Following it would look like a missing journal and
    // give "r1:0", so the link itself has to be refused.
    fs::create_symlink(root / "elsewhere", session / "speakers/edits.jsonl");
    EXPECT_EQ(errorOf([&] { Store::generation(session, testsupport::testEnv()); }),
              AurenError::invalidInput("speakers/edits.jsonl is not a regular file."));
}

TEST(SessionSpeakerStore, RecognitionAndVoiceDataAreOptionalPerRun) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // Unlike readRun, which fails for an unknown run, these two return nothing when their file is
    // absent.
    EXPECT_EQ(Store::readRecognition("r1", session, testsupport::testEnv()), std::nullopt);
    EXPECT_EQ(Store::readVoiceData("r1", session, testsupport::testEnv()), std::nullopt);

    RecognitionResult result;
    result.runID = "r1";
    Store::writeRecognition(result, session, testsupport::testEnv());  // the run need not exist
    EXPECT_EQ(Store::readRecognition("r1", session, testsupport::testEnv()), result);
    // The stored result still names r1, so the file name and the content disagree.
    writeFile(session / "speakers/recognition/r2.json", AurenJSON::encode(result, true));
    EXPECT_EQ(errorOf([&] { Store::readRecognition("r2", session, testsupport::testEnv()); }),
              AurenError::invalidInput("speakers/recognition/r2.json does not describe run r2."));

    std::vector<fs::path> hooked;
    Store::writeVoiceData(voice("r1"), session, {.beforeBackupExclusion = [&](const fs::path& folder) {
                              // The file is written only after the folder is marked.
                              EXPECT_FALSE(entryExists(session / "speakers/voice/r1.json"));
                              hooked.push_back(folder);
                          },
                          .env = testsupport::testEnv()});
    // The hook ran exactly once and was given the voice folder, not the file about to be written.
    EXPECT_EQ(hooked, std::vector<fs::path>{SessionPaths::voiceDirectory(session)});
    EXPECT_EQ(Store::readVoiceData("r1", session, testsupport::testEnv()), voice("r1"));
    char value[16] = {};
    // The attribute value comes back without a terminating zero, so the string below is built from
    // the returned length. A negative size means failure, and then errno tells the reason.
    const auto size = ::getxattr((session / "speakers/voice").c_str(), "user.xdg.robots.backup", value, sizeof value);
    if (size >= 0) {
        EXPECT_EQ(std::string(value, static_cast<std::size_t>(size)), "false");
    } else {
        // Any other error fails the test, including a missing attribute on a file system that does
        // support them.
        EXPECT_TRUE(errno == ENOTSUP || errno == EOPNOTSUPP) << errno;  // a file system without user attributes
    }
    writeFile(session / "speakers/voice/r3.json", AurenJSON::encode(voice("r3", otherSession), true));
    EXPECT_EQ(errorOf([&] { Store::readVoiceData("r3", session, testsupport::testEnv()); }),
              AurenError::invalidInput("speakers/voice/r3.json belongs to another session."));
}

TEST(SessionSpeakerStore, ListingsReportRunIDsAndAnythingElse) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // The second field of a listing tells whether the folder holds anything besides run files. A
    // folder that does not exist gives no IDs and false.
    EXPECT_EQ(Store::voiceDataFiles(session, testsupport::testEnv()), Store::FolderListing{});
    fs::create_directories(session / "speakers/voice");
    // Created out of order to show the sorting. The Finder's .DS_Store is ignored and does not
    // count as something else, while the temporary file added next does.
    for (const char* name : {"b.json", "a.json", ".DS_Store"}) writeFile(session / "speakers/voice" / name, "{}");
    EXPECT_EQ(Store::voiceDataFiles(session, testsupport::testEnv()), (Store::FolderListing{{"a", "b"}, false}));
    writeFile(session / "speakers/voice/.X.tmp", "");
    EXPECT_EQ(Store::voiceDataFiles(session, testsupport::testEnv()), (Store::FolderListing{{"a", "b"}, true}));

    fs::create_directories(session / "speakers/recognition");
    // Taking ".json" off this name leaves an empty run ID, so it is reported as something else and
    // not as a run.
    writeFile(session / "speakers/recognition/.json", "{}");
    EXPECT_EQ(Store::recognitionFiles(session, testsupport::testEnv()), (Store::FolderListing{{}, true}));
    // A missing speaker folder is normal, but a missing session folder is an error.
    EXPECT_EQ(errorOf([&] { Store::voiceDataFiles(root / "missing.auren", testsupport::testEnv()); }),
              AurenError::invalidInput("The session folder is missing or is not a regular folder."));
}

TEST(SessionSpeakerStore, PurgingLeftoversRemovesOnlyTemporaryFilesOfTheWriter) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // The result tells whether something was removed, so a session without the folder gives false.
    EXPECT_FALSE(Store::purgeRecognitionLeftovers(session, testsupport::testEnv()));
    const auto folder = session / "speakers/recognition";
    fs::create_directories(folder / ".c.tmp");
    // Only the first name is a leftover: a dot, then letters, digits or hyphens, then ".tmp". The
    // others have no ID, no leading dot, a space in the ID or another extension, and .c.tmp is
    // spared because it is a folder.
    for (const char* name : {".0F1E-AB.tmp", ".tmp", "x.tmp", ".a b.tmp", "r1.json"}) writeFile(folder / name, "");
    EXPECT_TRUE(Store::purgeRecognitionLeftovers(session, testsupport::testEnv()));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{".a b.tmp", ".c.tmp", ".tmp", "r1.json", "x.tmp"}));
    EXPECT_FALSE(Store::purgeRecognitionLeftovers(session, testsupport::testEnv()));
}

TEST(SessionSpeakerStore, PurgingVoiceFoldersTakesTheSpeakerLockOnlyForASession) {
    TemporaryFolder root;
    const auto session = makeSession(root);
    // The folder's descriptor closes when the lambda returns, but the lock stays held through the
    // value it hands back. The caller must keep that value for as long as the lock is needed.
    const auto holdSpeakerLock = [](const fs::path& folder) {
        const UniqueFD fd = SessionLockFile::openSessionFolder(folder, testsupport::testEnv());
        return SessionLockFile::acquire(".speakers.lock", fd.get(), 0s, testsupport::testEnv());
    };
    fs::create_directories(session / "speakers/voice");
    fs::create_directories(session / "speakers/recognition");
    {
        // The lock ends with this block, so the purges after it can take it themselves.
        auto held = holdSpeakerLock(session);
        ASSERT_TRUE(held);
        EXPECT_EQ(errorOf([&] { Store::purgeVoiceFolders(session, true, testsupport::testEnv()); }),
                  AurenError::unavailable(
                      "Speaker labels are being saved by another Murmel window or command; try again."));
        EXPECT_TRUE(entryExists(session / "speakers/voice"));
    }
    // The flag decides whether the recognition folder goes as well. With false it survives, the
    // next call with true removes it, and a third call finds nothing and returns false.
    EXPECT_TRUE(Store::purgeVoiceFolders(session, false, testsupport::testEnv()));
    EXPECT_FALSE(entryExists(session / "speakers/voice"));
    EXPECT_TRUE(entryExists(session / "speakers/recognition"));
    EXPECT_TRUE(Store::purgeVoiceFolders(session, true, testsupport::testEnv()));
    EXPECT_FALSE(Store::purgeVoiceFolders(session, true, testsupport::testEnv()));

    // Without a manifest nobody labels the folder: no waiting for the lock.
    fs::remove(session / "manifest.json");
    fs::create_directories(session / "speakers/voice");
    // Held until the test ends. With a manifest the same situation made the purge fail, so its
    // success here shows that the lock was not asked for.
    auto held = holdSpeakerLock(session);
    EXPECT_TRUE(Store::purgeVoiceFolders(session, false, testsupport::testEnv()));
    EXPECT_FALSE(entryExists(session / "speakers/voice"));
}

}  // namespace SessionSpeakerStoreTests
}  // namespace auren
