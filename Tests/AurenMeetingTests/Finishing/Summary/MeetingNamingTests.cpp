/*
 * Exercises the naming rules first on plain values and then on session folders on disk. The value
 * tests cover the default name, the cleaning of a typed name and the choice between a name and a
 * summary's title. The folder tests write a summary and a meeting.json beside an existing
 * manifest, and then ask currentTitle, which has to read these files and apply the same choice.
 * Both folder tests need the summary to belong to the session's current transcript, since any
 * other summary is ignored.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingUserName.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingNamingTests {

const Date started = dateFromUnixSeconds(1'700'000'000);  // 2023-11-14 22:13:20 UTC

// Takes a string rather than a char, so that a character of several bytes, such as the flag below,
// can be repeated whole. Zero times gives an empty string.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A user's name and a generated name are both replaced. What survives is a name already marked as
// default, and only if it is not blank; it then comes back untrimmed.
TEST(MeetingNamingDefaultName, FromTheOriginTheFileOrTheStart) {
    struct Case {
        const char* name;
        std::string current;
        MeetingNameSource source;
        MeetingOrigin origin;
        std::optional<std::string> file;
        std::string expected;
    };
    // "  .mp3" without its extension is only spaces, so it falls back to the same text as a
    // missing file name.
    const std::vector<Case> cases{
        {"imported, no file name", "Budget", MeetingNameSource::user, MeetingOrigin::imported, std::nullopt,
         "Imported meeting"},
        {"imported, a file name of spaces", "Budget", MeetingNameSource::user, MeetingOrigin::imported,
         std::string("  .mp3"), "Imported meeting"},
        {"imported, only the last extension goes", "Budget", MeetingNameSource::user, MeetingOrigin::imported,
         std::string("Call.with.bank.mp3"), "Call.with.bank"},
        {"recorded: the start in the given zone", "Budget", MeetingNameSource::user, MeetingOrigin::recorded,
         std::nullopt, "Meeting 2023-11-15 07:13"},
        {"a generated name is replaced", "Budget", MeetingNameSource::generated, MeetingOrigin::recorded,
         std::nullopt, "Meeting 2023-11-15 07:13"},
        {"a default name stays as it is", " Weekly sync ", MeetingNameSource::defaultName, MeetingOrigin::recorded,
         std::nullopt, " Weekly sync "},
        {"a blank default name does not", "  ", MeetingNameSource::defaultName, MeetingOrigin::recorded,
         std::nullopt, "Meeting 2023-11-15 07:13"},
    };
    for (const Case& c : cases) {
        // Tokyo is nine hours ahead of UTC, so 22:13 on the 14th becomes 07:13 on the 15th. Both
        // the day and the hour change, which shows that the zone is applied to the whole date.
        EXPECT_EQ(MeetingNaming::defaultName(c.current, c.source, started, c.origin, c.file, "Asia/Tokyo"), c.expected)
            << c.name;
    }
}

// The character limit is 60. A longer name is cut there and then moved back to the last space, if
// there is one; a comma or dash left at the end is dropped. A name within the limit keeps its
// punctuation.
TEST(MeetingNamingCleanUserName, OneLineCutAtAWordAndBoundedInBytes) {
    // Two code points of four bytes each form one visible character, so cutting by bytes or by
    // code points could leave half a flag.
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // one character, 8 bytes
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> expected;
    };
    // In the comma case 40 + 2 + 19 makes 61 characters: the cut goes back to the space and then
    // loses the comma. The 31 flags are far below 60 characters, so it is the byte limit that
    // removes one: 240 bytes pass and 248 do not.
    const std::vector<Case> cases{
        {"tab, line feed and empty line", "Budget\treview\nwith\n\nthe bank", "Budget review with the bank"},
        {"control characters between words", "Budget\x01review\xC2\x85now", "Budget review now"},
        {"only spaces and controls", " \x01\x7F \xC2\x9F\t\n ", std::nullopt},
        {"empty", "", std::nullopt},
        {"61 characters, last space after 45", repeated("a", 45) + " " + repeated("b", 15), repeated("a", 45)},
        {"61 characters without a space", repeated("x", 61), repeated("x", 60)},
        {"a cut ending in a comma loses it", repeated("a", 40) + ", " + repeated("b", 19), repeated("a", 40)},
        {"a cut ending in a dash loses it", repeated("a", 59) + "-b", repeated("a", 59)},
        {"60 characters keep their final comma", repeated("a", 59) + ",", repeated("a", 59) + ","},
        {"31 flags (248 bytes) keep 30", repeated(flag, 31), repeated(flag, 30)},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingNaming::cleanUserName(c.typed), c.expected) << c.name;
}

// Sets just the two fields that the title choice is tested with; the others keep their defaults.
MeetingSummaryRecord summaryOf(const std::string& transcriptID, const std::string& title) {
    MeetingSummaryRecord record;
    record.transcriptID = transcriptID;
    record.title = title;
    return record;
}

// A summary's title is used only if the name is not the user's, the summary's transcript ID equals
// the current one and the title is not empty. If one of these fails, the given name comes back.
TEST(MeetingNamingTitle, AUserNameWinsThenACurrentGeneratedTitle) {
    struct Case {
        const char* name;
        MeetingNameSource source;
        std::optional<MeetingSummaryRecord> summary;
        std::optional<std::string> transcriptID;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a user name beats a current summary", MeetingNameSource::user, summaryOf("R1", "Budget review"),
         std::string("R1"), "Standup"},
        {"a default name gives way", MeetingNameSource::defaultName, summaryOf("R1", "Budget review"),
         std::string("R1"), "Budget review"},
        {"a generated name gives way", MeetingNameSource::generated, summaryOf("R1", "Budget review"),
         std::string("R1"), "Budget review"},
        {"another transcript's summary", MeetingNameSource::defaultName, summaryOf("R0", "Budget review"),
         std::string("R1"), "Standup"},
        {"no transcript", MeetingNameSource::defaultName, summaryOf("R1", "Budget review"), std::nullopt,
         "Standup"},
        {"an empty title", MeetingNameSource::defaultName, summaryOf("R1", ""), std::string("R1"), "Standup"},
        {"no summary", MeetingNameSource::defaultName, std::nullopt, std::string("R1"), "Standup"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingNaming::title("Standup", c.source, c.summary, c.transcriptID), c.expected) << c.name;
    }
}

// The summary "Budget review" of the meeting's current transcript TR1.
void writeCurrentSummary(const testsupport::LabelledSession& meeting) {
    // The transcript ID has to match the session's current one, or the title would be passed over
    // as belonging to an older transcript.
    const MeetingSummaryRecord summary = MeetingSummaryRecord::made({.sessionID = meeting.id(),
                                                                     .transcriptID = "TR1",
                                                                     .title = "Budget review",
                                                                     .summary = "We agreed.",
                                                                     .model = "llama",
                                                                     .createdAt = started});
    testsupport::writeFile(SessionPaths::summary(meeting.session()), AurenJSON::encode(summary, true));
}

// A meeting.json whose name is the default one, so a summary's title wins.
void writeDefaultNamedInfo(const std::filesystem::path& session, const SessionManifest& manifest) {
    // The manifest's name is not handed over here, so "Standup" still has to come from the
    // manifest when currentName is asked.
    MeetingInfo info = MeetingInfo::inferred(manifest.id, manifest.source, manifest.createdAt);
    // Without this source the name could count as the user's and would then beat the summary.
    info.nameSource = MeetingNameSource::defaultName;
    testsupport::writeFile(SessionPaths::meetingInfo(session), AurenJSON::encode(info, true));
}

TEST(MeetingNamingCurrentTitle, ReadsTheNameItsSourceAndACurrentSummary) {
    testsupport::LabelledSession meeting;  // "Standup", current transcript TR1
    const std::filesystem::path session = meeting.session();
    // Written before the first check, so that "Standup" there shows the user's name winning over a
    // summary that does exist.
    writeCurrentSummary(meeting);
    // Without meeting.json the manifest's name counts as the user's.
    EXPECT_EQ(MeetingNaming::currentTitle(session, started, testsupport::testEnv()), "Standup");

    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    writeDefaultNamedInfo(session, manifest);
    EXPECT_EQ(MeetingNaming::currentTitle(session, started, testsupport::testEnv()), "Budget review");
    // The same files give two answers: currentName leaves the summary out, while currentTitle lets
    // its title replace a default name.
    EXPECT_EQ(MeetingNaming::currentName(session, manifest, testsupport::testEnv()), "Standup");

    // A damaged meeting.json is no record: the user's name again.
    std::filesystem::remove(SessionPaths::meetingInfo(session));
    // A lone brace is not complete JSON, so decoding fails although the file can be read. The name
    // source stored earlier is gone with it.
    testsupport::writeFile(SessionPaths::meetingInfo(session), "{");
    EXPECT_EQ(MeetingNaming::currentTitle(session, started, testsupport::testEnv()), "Standup");

    // A session that does not exist gives no title at all, rather than an error or a made-up name.
    EXPECT_EQ(MeetingNaming::currentTitle(session / "missing.auren", started, testsupport::testEnv()), std::nullopt);
}

TEST(MeetingNamingCurrentTitle, ReadsMeetingJsonThroughTheGivenEnvironment) {
    testsupport::LabelledSession meeting;  // "Standup", current transcript TR1
    const std::filesystem::path session = meeting.session();
    writeCurrentSummary(meeting);
    const SessionManifest manifest = SessionArchive::readManifest(session, testsupport::testEnv());
    writeDefaultNamedInfo(session, manifest);

    // An environment whose file layer cannot read meeting.json: the title
    // is that of a meeting without one, although the host could read it.
    const SystemEnv failing = testsupport::envWithHooks(
        FileHooks{.failCall = [](const std::string& call) { return call == "read meeting.json" ? EIO : 0; }});
    // The working environment is asked first to prove that the files lead to the summary's title.
    // The second answer then differs only through the failing read: the hook returns 0 for other
    // calls, so the manifest and the summary stay readable.
    EXPECT_EQ(MeetingNaming::currentTitle(session, started, testsupport::testEnv()), "Budget review");
    EXPECT_EQ(MeetingNaming::currentTitle(session, started, failing), "Standup");
}

}  // namespace MeetingNamingTests
}  // namespace auren
