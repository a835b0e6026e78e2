/*
 * Fixes the names and places of a session's files: which folder names count as sessions, how an id
 * is taken from a folder name and put into one, and where each file lies inside the folder. The
 * checks compare names and paths as text, and the session folders used are made up. Changing an
 * expected path here means that sessions already on disk would no longer be found under it.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {
namespace SessionPathsTests {

// In upper case, the only form that parse accepts below.
const std::string uuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

TEST(SessionPaths, RecognisesSessionFolderNames) {
    struct Case {
        const char* name;
        bool session;
        bool listed;
    };
    // The suffix needs something before it and must match in case. A leading dot keeps a folder
    // out of the listing, yet ".x.auren" is still a session.
    for (const Case c : {Case{".auren", false, false}, Case{"x.auren", true, true}, Case{"X.AUREN", false, false},
                         Case{".x.auren", true, false}, Case{"x.auren.bak", false, false}}) {
        EXPECT_EQ(SessionPaths::isSessionFolderName(c.name), c.session) << c.name;
        EXPECT_EQ(SessionPaths::isListedSessionFolderName(c.name), c.listed) << c.name;
    }
}

// stem and parse differ in strictness: stem returns a name without the suffix unchanged, while
// parse yields an id only for an upper-case UUID followed by ".auren".
TEST(SessionPaths, StemAndParse) {
    EXPECT_EQ(SessionPaths::stem("abc.auren"), "abc");
    EXPECT_EQ(SessionPaths::stem("abc"), "abc");
    EXPECT_EQ(SessionPaths::parse(uuid + ".auren"), uuid);
    std::string lower = uuid;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(SessionPaths::parse(lower + ".auren"), std::nullopt);
    EXPECT_EQ(SessionPaths::parse(uuid), std::nullopt);
    EXPECT_EQ(SessionPaths::parse("Meeting_1.auren"), std::nullopt);
    // Braces around a UUID are a common way to write one, but they are refused here.
    EXPECT_EQ(SessionPaths::parse("{" + uuid + "}.auren"), std::nullopt);
}

// Building a name does not check the id, so a folder made this way need not be accepted by parse:
// "not a uuid" gives "not a uuid.auren", which holds no UUID.
TEST(SessionPaths, FolderTakesAnyTextAsGiven) {
    EXPECT_EQ(SessionPaths::folderName(uuid), uuid + ".auren");
    EXPECT_EQ(SessionPaths::folder("not a uuid", "/r"), std::filesystem::path("/r/not a uuid.auren"));
}

TEST(SessionPaths, EveryPathOfTheLayout) {
    const std::filesystem::path s = "/root/S.auren";
    // The same id "r1" is used for a transcript, a run, voice data and a recognition result, so
    // only the directory tells those files apart.
    const std::vector<std::pair<std::filesystem::path, const char*>> cases{
        {SessionPaths::manifest(s), "manifest.json"},
        {SessionPaths::events(s), "events.jsonl"},
        {SessionPaths::audioDeleted(s), "audio-deleted.json"},
        {SessionPaths::meetingInfo(s), "meeting.json"},
        {SessionPaths::vocabulary(s), "vocabulary.json"},
        {SessionPaths::status(s), "status.json"},
        {SessionPaths::liveText(s), "live.json"},
        {SessionPaths::liveHints(s), "live-hints.json"},
        {SessionPaths::controlDirectory(s), "control"},
        {SessionPaths::postprocess(s), "postprocess.json"},
        {SessionPaths::summary(s), "summary.json"},
        {SessionPaths::transcripts(s), "transcripts"},
        {SessionPaths::transcript("r1", s), "transcripts/r1.json"},
        {SessionPaths::transcriptPointer(s), "transcripts/current.json"},
        {SessionPaths::pendingTranscript(s), "transcripts/current.pending"},
        {SessionPaths::exports(s), "exports"},
        {SessionPaths::exportFile("md", s), "exports/transcript.md"},
        {SessionPaths::generatedExports(s), "exports/.generated.json"},
        {SessionPaths::runs(s), "speakers/runs"},
        {SessionPaths::run("r1", s), "speakers/runs/r1.json"},
        {SessionPaths::head(s), "speakers/head.json"},
        {SessionPaths::edits(s), "speakers/edits.jsonl"},
        {SessionPaths::voiceDirectory(s), "speakers/voice"},
        {SessionPaths::voiceData("r1", s), "speakers/voice/r1.json"},
        {SessionPaths::recognitionDirectory(s), "speakers/recognition"},
        {SessionPaths::recognition("r1", s), "speakers/recognition/r1.json"},
        {SessionPaths::echoDirectory(s), "echo"},
        {SessionPaths::echoMask(s), "echo/mask.json"},
        {SessionPaths::derived(s), "derived"},
        {SessionPaths::render("mic", s), "derived/mic-16k.caf"},
    };
    // Path equality compares the elements of the two paths without looking at the disk, so nothing
    // has to exist.
    for (const auto& [path, relative] : cases) EXPECT_EQ(path, s / relative);
}

// A fresh UUID in each name keeps a later backup from overwriting an earlier one.
TEST(SessionPaths, TornEditsBackupIsFreshOnEveryCall) {
    const std::filesystem::path s = "/root/S.auren";
    const auto first = SessionPaths::tornEditsBackup(s);
    const auto second = SessionPaths::tornEditsBackup(s);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), s / "speakers");
    const std::string name = first.filename().string();
    // Must stop the test on failure, since the cut below relies on the prefix: "edits.torn-" is 11
    // characters long, and the 36 after it are the UUID.
    ASSERT_TRUE(name.starts_with("edits.torn-") && name.ends_with(".jsonl")) << name;
    const std::string id = name.substr(11, 36);
    ASSERT_TRUE(UUID::parse(id).has_value());
    // Writing the parsed id out again must give the same text, which shows that the name uses the
    // standard form, including its case.
    EXPECT_EQ(UUID::parse(id)->uuidString(), id);
}

}  // namespace SessionPathsTests
}  // namespace auren
