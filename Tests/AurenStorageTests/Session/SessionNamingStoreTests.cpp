/*
 * Exercises reading and writing a meeting's name in the meeting.json of a session folder on disk.
 * Tests start from a finished session in a temporary folder, and most then store a document there,
 * valid or deliberately wrong, before calling the store. Writes also take an identity captured
 * from the folder beforehand, which lets the store notice that another folder has taken its path.
 * Refusals are compared by their error, and after a refused write the bytes on disk are compared
 * too.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionNamingStore.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "SessionRecoveryFixture.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionNamingStoreTests {

using nlohmann::json;

using namespace auren::testsupport;

// The folder and the default meeting record must share this id, since a record with another id is
// refused when the name is read.
const std::string& sessionID = recovery::sessionID;

// Creates a session and finishes it, leaving no meeting.json behind. The path is returned by
// value, so it stays usable after the archive object is gone.
fs::path sessionIn(const fs::path& root) {
    const auto archive = SessionArchive::create(root, {.name = "Standup",
                                                       .source = AudioSource::microphone,
                                                       .locale = "en-US",
                                                       .backend = SpeechBackend::speech,
                                                       .id = sessionID,
                                                       .env = testsupport::testEnv()});
    archive->finish(ArchiveStatus::complete, false);
    return archive->directory();
}

// Uses a fixed date, 481,800 hours after Date{}, instead of the clock, so that two calls with the
// same id give equal records; the tests that build their expected value with a second call rely on
// this.
MeetingInfo meeting(const std::string& id = sessionID) {
    return MeetingInfo::inferred(id, AudioSource::microphone, Date{} + std::chrono::hours(24 * 365 * 55));
}

// Takes plain JSON rather than a MeetingInfo, so tests can store unknown keys, other schema
// versions and values of the wrong type.
void writeMeeting(const fs::path& session, const json& document) {
    writeFile(SessionPaths::meetingInfo(session), document.dump(2));
}

TEST(SessionNamingStore, NameReadsTheStoredNameOfThisSession) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> expected;
    };
    // A name that is empty or only whitespace reads as no name, but a real name comes back with
    // its outer spaces untouched.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt}, {"", std::nullopt}, {"   \n", std::nullopt}, {"  Weekly sync ", "  Weekly sync "}};
    TemporaryFolder root;
    const auto session = sessionIn(root.path());
    // Has to run before the loop, whose first write creates the file. A missing file means no name
    // and is not an error.
    EXPECT_EQ(SessionNamingStore::name(session, sessionID, testsupport::testEnv()), std::nullopt);  // no meeting.json
    for (const auto& test : cases) {
        MeetingInfo info = meeting();
        info.name = test.stored;
        writeMeeting(session, json(info));
        EXPECT_EQ(SessionNamingStore::name(session, sessionID, testsupport::testEnv()), test.expected) << test.stored.value_or("<none>");
    }
}

TEST(SessionNamingStore, NameRefusesAnotherSessionsOrANewerOrDamagedFile) {
    TemporaryFolder root;
    const auto session = sessionIn(root.path());
    // The record is well formed; only its id differs from the session asked for.
    writeMeeting(session, json(meeting("OTHER")));
    EXPECT_EQ(errorOf([&] { SessionNamingStore::name(session, sessionID, testsupport::testEnv()); }),
              AurenError::invalidInput("The naming metadata belongs to another meeting."));

    // Only the version number is raised, so the refusal comes from that alone and must ask for an
    // update rather than report damage.
    json newer = json(meeting());
    newer["schemaVersion"] = 2;
    writeMeeting(session, newer);
    EXPECT_EQ(errorOf([&] { SessionNamingStore::name(session, sessionID, testsupport::testEnv()); }),
              AurenError::unavailable("meeting.json was written by a newer version of Murmel; update Murmel to read it."));

    json damaged = json(meeting());
    // Text in place of the expected type counts as damage, and the message has to name the key.
    damaged["othersInRoom"] = "yes";
    writeMeeting(session, damaged);
    const auto error = errorOf([&] { SessionNamingStore::name(session, sessionID, testsupport::testEnv()); });
    // Stops the test when nothing was thrown, because the next line dereferences the error.
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message().starts_with("meeting.json is damaged or was not written by Murmel (othersInRoom"))
        << error->message();
}

TEST(SessionNamingStore, WritingKeepsEveryOtherKeyAndSortsThem) {
    TemporaryFolder root;
    const auto session = sessionIn(root.path());
    json stored = json(meeting());
    // Keys unknown to MeetingInfo must survive a rewrite, including nested values, a fraction, a
    // slash and, below, a null that could easily be dropped.
    stored["zFuture"] = {{"nested", json::array({1, 2.5, "x/y"})}};
    stored["aFuture"] = nullptr;
    stored["name"] = "Old";
    writeMeeting(session, stored);
    const SessionFolderIdentity identity(session, testsupport::testEnv());

    // The record passed in has the id "IGNORED", so the comparison below would fail if it were
    // used although a file exists.
    SessionNamingStore::writeLocked(" New name ", MeetingNameSource::user, session, meeting("IGNORED"), identity, testsupport::testEnv());

    const std::string text = readFile(SessionPaths::meetingInfo(session));
    json expected = stored;
    expected["name"] = " New name ";
    expected["nameSource"] = "user";
    // Compares content first and then exact bytes, so a failure tells a lost key from a change of
    // layout.
    EXPECT_EQ(json::parse(text), expected);
    EXPECT_EQ(text, AurenJSON::encode(expected, true));  // pretty, sorted, "/" not escaped
    EXPECT_TRUE(text.starts_with("{\n  \"aFuture\": null,"));
    // The rewritten file must be readable and writable by its owner alone.
    EXPECT_EQ(permissionsOf(SessionPaths::meetingInfo(session)), 0600u);
    EXPECT_EQ(SessionNamingStore::name(session, sessionID, testsupport::testEnv()), " New name ");
}

// With no meeting.json, the record passed in becomes the base, and only its name and name source
// are replaced.
TEST(SessionNamingStore, WritingWithoutAFileStartsFromTheGivenRecord) {
    TemporaryFolder root;
    const auto session = sessionIn(root.path());
    const SessionFolderIdentity identity(session, testsupport::testEnv());
    SessionNamingStore::writeLocked("Planning", MeetingNameSource::generated, session, meeting(), identity, testsupport::testEnv());
    MeetingInfo expected = meeting();
    expected.name = "Planning";
    expected.nameSource = MeetingNameSource::generated;
    EXPECT_EQ(AurenJSON::decode<MeetingInfo>(readFile(SessionPaths::meetingInfo(session))), expected);
}

TEST(SessionNamingStore, RefusedWritesLeaveTheFileAsItWas) {
    TemporaryFolder root;
    // The session sits one level down, so it can later be renamed to "away" outside its parent
    // folder.
    const auto session = sessionIn(root / "sessions");
    // Captured once, while the original folder is in place; the last case depends on it describing
    // that folder and not its replacement.
    const SessionFolderIdentity identity(session, testsupport::testEnv());

    // Valid JSON, but an array has no keys to set, so the write is refused instead of replacing
    // the content.
    writeFile(SessionPaths::meetingInfo(session), "[1, 2]");
    EXPECT_EQ(errorOf([&] {
                  SessionNamingStore::writeLocked("x", MeetingNameSource::user, session, meeting(), identity, testsupport::testEnv());
              }),
              AurenError::invalidInput("The meeting metadata is not a JSON object."));
    EXPECT_EQ(readFile(SessionPaths::meetingInfo(session)), "[1, 2]");

    // Text cut off in the middle cannot be parsed. The kind of error is left open here; what
    // matters is that the bytes stay.
    writeFile(SessionPaths::meetingInfo(session), "{\"name\":");
    EXPECT_ANY_THROW(SessionNamingStore::writeLocked("x", MeetingNameSource::user, session, meeting(), identity, testsupport::testEnv()));
    EXPECT_EQ(readFile(SessionPaths::meetingInfo(session)), "{\"name\":");

    // Another folder at the session's path is never written.
    fs::rename(session, root / "away");
    // The new folder has the same path but is a different directory, so comparing paths would not
    // reveal the swap.
    fs::create_directory(session);
    EXPECT_EQ(errorOf([&] {
                  SessionNamingStore::writeLocked("x", MeetingNameSource::user, session, meeting(), identity, testsupport::testEnv());
              }),
              AurenError::invalidInput("This meeting's folder was moved or replaced; try again."));
    // Looks for any entry, so a leftover temporary file would fail the test as well as a written
    // meeting.json.
    EXPECT_TRUE(namesIn(session).empty());
}

}  // namespace SessionNamingStoreTests
}  // namespace auren
