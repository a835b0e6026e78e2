/*
 * Runs the rename command against real session folders on disk and checks three results together:
 * the returned outcome, the files left behind, and the order of the hook steps. Meeting builds
 * such a folder and makes a request aimed at it; a test then changes the request or the folder,
 * calls run, and reads meeting.json, the manifest, the transcript files or the event journal back.
 * The name in meeting.json is what a rename commits, while the exports and the manifest's copy
 * follow it, so trouble after the commit still gives the status renamed. Exit code 0 goes with a
 * full success or an unchanged name, 3 with a committed name and a warning, and 1 with a failed or
 * busy run.
 */
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/MeetingOrigin.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FaultPlan.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionNamingStore.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/ScriptedSummaryModel.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WallClockEnv.hpp"

namespace auren {
namespace SessionRenameCommandTests {

namespace fs = std::filesystem;
namespace Command = SessionRenameCommand;
using nlohmann::json;
using Status = Command::Status;
using testsupport::readFile;
using testsupport::SessionFolders;
using testsupport::writeFile;

// 2023-11-14 22:13:20 UTC, 2023-11-15 07:13 in Tokyo.
const Date meetingMade = dateFromUnixSeconds(1'700'000'000);
// This is 2025-06-15 15:06:40 UTC, about 579 days after meetingMade, so a time taken from the
// summary cannot be mistaken for the meeting's creation time.
const Date summaryTime = dateFromUnixSeconds(1'750'000'000);

// The environment the meeting is summarised on: its wall clock answers
// `summaryTime`.
const SystemEnv& summaryEnv() {
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid for any caller.
    static const SystemEnv env = testsupport::wallClockAt(summaryTime);
    return env;
}

// Handed to Request by name, as a callable. A test that clears voiceInputs instead makes the run
// take its people from the profile store.
SessionSummarizeCommand::VoiceInputs annsInputs() { return {{}, true, "Ann"}; }

// A finished meeting with transcript TR1 and speaker labels in a sessions
// folder of its own, made on `meetingMade`, with the people store beside it.
class Meeting {
public:
    // Without a transcript the folder is a plain finished meeting. Neither form gets a
    // meeting.json through writeMeetingInfo here, so a test that needs known settings has to call
    // that itself.
    explicit Meeting(bool withTranscript = true) {
        testsupport::MeetingRequest made;
        if (withTranscript) made.transcript = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
        built_ = withTranscript ? folders_.labelled(made) : folders_.finished(made);
        // Has to follow the assignment above, because session() reads built_, which holds no
        // folder until then. The date set here is what the generated default name is later derived
        // from.
        SessionFolders::backDate(session(), meetingMade);
    }

    const fs::path& session() const { return built_.folder; }
    const std::string& id() const { return built_.id; }
    fs::path people() const { return folders_.support() / "Speakers"; }

    // A missing name asks for the generated one, and a blank string is treated the same way by the
    // command. Everything else is fixed here so that a test states just what it varies.
    Command::Request request(std::optional<std::string> name) const {
        Command::Request request(session(), std::move(name), annsInputs, SpeakerProfileStore(people(), testsupport::testEnv()),
                                 testsupport::testEnv());
        // The lock path lies in this meeting's own support folder, so two Meeting objects do not
        // compete for one job lock.
        request.jobLock = folders_.support() / "deep-transcription.lock";
        // Default names contain a local time, so the zone is pinned: 22:13 UTC on 14 November
        // becomes 07:13 on the 15th, whatever zone the host runs in.
        request.timeZone = "Asia/Tokyo";
        return request;
    }

    // meeting.json as a recording writes it, with settings a rename must keep.
    void writeMeetingInfo(const std::function<void(MeetingInfo&)>& change = {}) const {
        MeetingInfo meeting = MeetingInfo::inferred(id(), AudioSource::microphoneAndSystem, meetingMade);
        meeting.expectedSpeakers = 3;
        meeting.languages = std::vector<std::string>{"en-US", "de-DE"};
        // An empty std::function tests false, and calling one would throw, hence the check. The
        // change comes after the defaults so that it can override any of them.
        if (change) change(meeting);
        AtomicFile::writeJSON(nlohmann::json(meeting), SessionPaths::meetingInfo(session()), 0600,
                              testsupport::testEnv());
    }
    json meetingJSON() const { return json::parse(readFile(SessionPaths::meetingInfo(session()))); }
    // Reads the manifest's copy of the name, which is stored apart from the one meetingJSON()
    // returns. Tests compare both because a run can update one and leave the other.
    std::string manifestName() const { return SessionArchive::readManifest(session(), testsupport::testEnv()).name; }
    fs::path exportFile(const std::string& name) const { return SessionPaths::exports(session()) / name; }
    std::string markdown() const { return readFile(exportFile("transcript.md")); }
    // The journal's "renamed" events, as their JSON objects.
    std::vector<json> renamedEvents() const {
        std::vector<json> found;
        // A missing journal counts as no events, so an empty result does not tell whether the file
        // exists.
        if (!fs::exists(SessionPaths::events(session()))) return found;
        std::istringstream lines(readFile(SessionPaths::events(session())));
        for (std::string line; std::getline(lines, line);) {
            // With exceptions turned off, a malformed line gives a discarded value. That value is
            // not an object, so the is_object test below drops it, and the test must come first
            // because value() throws on anything that is not an object.
            const json event = json::parse(line, nullptr, false);
            if (event.is_object() && event.value("kind", "") == "renamed") found.push_back(event);
        }
        return found;
    }
    // Summarises the meeting as `session summarize` does, with Ann's inputs.
    void summarize() const {
        SessionSummarizeCommand::Request summarizing{.env = testsupport::testEnv()};
        summarizing.session = session();
        summarizing.selfName = "Ann";
        // Replaces the environment given at construction, so the summary is made under the fixed
        // summaryTime clock.
        summarizing.env = summaryEnv();
        // The model callback captures this by reference, so it has to be declared before the run
        // and outlive it.
        const testsupport::ScriptedSummaryModel script;
        const auto outcome = SessionSummarizeCommand::run(
            summarizing, std::chrono::seconds(30), [&script](const std::string&) {
                return SessionSummarizeCommand::ModelChoice::available(script.model());
            });
        // A fatal assertion needs a function returning void. When it fails it leaves this helper,
        // not the calling test, which carries on with its next statement.
        ASSERT_EQ(outcome.status, SessionSummarizeCommand::Status::written) << outcome.message;
    }
    // Reads the whole summary, lets the caller edit the parsed object and writes it back with mode
    // 0600. The summary must exist already, so summarize() goes first.
    void changeSummary(const std::function<void(json&)>& change) const {
        json stored = json::parse(readFile(session() / "summary.json"));
        change(stored);
        AtomicFile::writeJSON(stored, session() / "summary.json", 0600, testsupport::testEnv());
    }

private:
    SessionFolders folders_;
    testsupport::BuiltSession built_;
};

// ---- names -------------------------------------------------------------------

TEST(SessionRenameCommand, ANewNameIsCommittedWithEveryOtherSettingKeptAndFollowedEverywhere) {
    const Meeting meeting;
    // Gives the meeting three expected speakers and two languages, which the rename has to carry
    // over when it rewrites meeting.json.
    meeting.writeMeetingInfo();
    const Command::Outcome outcome = Command::run(meeting.request("Quarterly planning"));
    EXPECT_EQ(outcome.status, Status::renamed) << outcome.message;
    EXPECT_EQ(outcome.message, "Renamed the meeting.");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.renamed);
    EXPECT_TRUE(outcome.exportsUpdated);
    EXPECT_EQ(outcome.sessionID, meeting.id());
    EXPECT_EQ(outcome.name, "Quarterly planning");
    EXPECT_EQ(outcome.nameSource, MeetingNameSource::user);
    EXPECT_EQ(outcome.title, "Quarterly planning");

    const json stored = meeting.meetingJSON();
    EXPECT_EQ(stored["name"], "Quarterly planning");
    EXPECT_EQ(stored["nameSource"], "user");
    EXPECT_EQ(stored["expectedSpeakers"], 3);
    EXPECT_EQ(stored["languages"], json::array({"en-US", "de-DE"}));
    EXPECT_EQ(meeting.manifestName(), "Quarterly planning");
    const std::vector<json> events = meeting.renamedEvents();
    ASSERT_EQ(events.size(), 1u);
    // The comparison covers the whole details object, so the event may record where the name came
    // from but not the name itself.
    EXPECT_EQ(events[0]["details"], json({{"nameSource", "user"}})) << events[0].dump();
    EXPECT_NE(meeting.markdown().find("Quarterly planning"), std::string::npos) << meeting.markdown();
}

// The name, the transcript files and the manifest's copy are written
// through the request's environment (its file layer's seams), not the host's.
TEST(SessionRenameCommand, EveryWriteGoesThroughTheRequestsEnvironment) {
    const Meeting meeting;
    meeting.writeMeetingInfo();
    // No fault is set on the plan; it serves purely as a log of file operations. It is declared
    // before the environment because the hooks keep a pointer to it.
    FaultPlan plan;
    const SystemEnv env = testsupport::envWithHooks({.faultPlan = &plan});
    Command::Request request = meeting.request("Quarterly planning");
    request.env = env;
    const Command::Outcome outcome = Command::run(request);
    ASSERT_EQ(outcome.status, Status::renamed) << outcome.message;
    std::set<std::string> written;
    for (const auto& entry : plan.log()) {
        // Log entries may lack a file name, and one file may turn up several times. The set skips
        // the first kind and folds the second, leaving the distinct names.
        if (entry.entry) written.insert(*entry.entry);
    }
    for (const char* name : {"meeting.json", "transcript.md", "manifest.json"}) {
        EXPECT_TRUE(written.contains(name)) << name << " among " << ::testing::PrintToString(written);
    }
}

// A repeated name is the documented way to retry after a transcript warning, so the run has to go
// on to the exports even though there is nothing to commit.
TEST(SessionRenameCommand, TheSameUserNameChangesNothingButRepairsTheTranscriptFiles) {
    const Meeting meeting;
    ASSERT_EQ(Command::run(meeting.request("Planning")).status, Status::renamed);
    const std::string stored = readFile(SessionPaths::meetingInfo(meeting.session()));
    // The second spelling differs by surrounding white space alone. It is trimmed to Planning
    // before the comparison and so also counts as unchanged.
    for (const std::string typed : {"Planning", "  Planning\n"}) {
        // Removed in both rounds; otherwise the file from the previous run would satisfy the
        // existence check without any rewrite.
        fs::remove(meeting.exportFile("transcript.md"));
        Command::Request request = meeting.request(typed);
        std::vector<std::string> steps;
        request.beforeStep = [&](const std::string& step) { steps.push_back(step); };
        const Command::Outcome outcome = Command::run(request);
        EXPECT_EQ(outcome.status, Status::unchanged) << typed;
        EXPECT_EQ(outcome.message, "The meeting already has this name.");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_FALSE(outcome.renamed);
        EXPECT_TRUE(outcome.exportsUpdated);
        EXPECT_EQ(outcome.name, "Planning");
        EXPECT_EQ(readFile(SessionPaths::meetingInfo(meeting.session())), stored) << "nothing committed";
        EXPECT_TRUE(fs::exists(meeting.exportFile("transcript.md"))) << typed;
        // The write step is missing because nothing is committed, while the steps after it still
        // run.
        EXPECT_EQ(steps, (std::vector<std::string>{"regenerate", "manifest", "event"})) << typed;
    }
}

// How a meeting is named before the run: its meeting.json, or none.
struct Naming {
    // When this is unset the test writes no meeting.json at all, and the remaining fields are
    // ignored.
    std::optional<std::string> name;
    std::optional<MeetingNameSource> source;
    MeetingOrigin origin = MeetingOrigin::recorded;
    std::optional<std::string> importedFileName{};
};

TEST(SessionRenameCommand, TypedAndGeneratedNamesFollowTheNamingRules) {
    const std::string defaultName = "Meeting 2023-11-15 07:13";  // its creation in Tokyo
    struct Case {
        const char* what;
        Naming before;
        std::optional<std::string> typed;
        Status status;
        std::string name;
        MeetingNameSource source;
    };
    // Both the text and its source decide whether a name has changed: typing the default name over
    // itself is a rename, since the source goes from default to user. A blank or missing name on a
    // meeting that already has a default name keeps the old text, so the 2020 date is not
    // regenerated. For an import the file name supplies the default, with its outer space and
    // extension removed: " Team sync.m4a" gives "Team sync". Typed names are cut at 60 characters,
    // so 70 become 60.
    const std::vector<Case> cases = {
        {"the default name typed over itself", {defaultName, MeetingNameSource::defaultName}, defaultName,
         Status::renamed, defaultName, MeetingNameSource::user},
        {"blank on a default name", {"Meeting 2020-01-01 10:00", MeetingNameSource::defaultName}, "  \n ",
         Status::unchanged, "Meeting 2020-01-01 10:00", MeetingNameSource::defaultName},
        {"generated on a default name", {"Meeting 2020-01-01 10:00", MeetingNameSource::defaultName}, std::nullopt,
         Status::unchanged, "Meeting 2020-01-01 10:00", MeetingNameSource::defaultName},
        {"generated on a user-named recording", {"Standup", MeetingNameSource::user}, std::nullopt,
         Status::renamed, defaultName, MeetingNameSource::defaultName},
        {"blank on a user-named recording", {"Standup", MeetingNameSource::user}, " ", Status::renamed,
         defaultName, MeetingNameSource::defaultName},
        {"generated on a recording without meeting.json", {}, std::nullopt, Status::renamed, defaultName,
         MeetingNameSource::defaultName},
        {"generated on an import", {"Sync notes", MeetingNameSource::user, MeetingOrigin::imported, " Team sync.m4a"},
         std::nullopt, Status::renamed, "Team sync", MeetingNameSource::defaultName},
        {"generated on an import without its file name",
         {"Sync notes", MeetingNameSource::user, MeetingOrigin::imported, std::nullopt}, std::nullopt,
         Status::renamed, "Imported meeting", MeetingNameSource::defaultName},
        {"a long typed name is cut", {"Standup", MeetingNameSource::user}, std::string(70, 'x'), Status::renamed,
         std::string(60, 'x'), MeetingNameSource::user},
    };
    for (const Case& c : cases) {
        // A fresh folder for every case, so no name or manifest copy carries over from the case
        // before.
        const Meeting meeting;
        if (c.before.name) {
            meeting.writeMeetingInfo([&](MeetingInfo& info) {
                info.name = c.before.name;
                info.nameSource = c.before.source;
                info.origin = c.before.origin;
                info.importedFileName = c.before.importedFileName;
            });
        }
        const Command::Outcome outcome = Command::run(meeting.request(c.typed));
        EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.message;
        EXPECT_EQ(outcome.exitCode, 0) << c.what << ": " << outcome.message;
        EXPECT_EQ(outcome.name, c.name) << c.what;
        EXPECT_EQ(outcome.nameSource, c.source) << c.what;
        EXPECT_EQ(outcome.renamed, c.status == Status::renamed) << c.what;
        if (c.status == Status::renamed) {
            const json stored = meeting.meetingJSON();
            EXPECT_EQ(stored["name"], c.name) << c.what;
            EXPECT_EQ(stored["nameSource"], c.source.rawValue) << c.what;
        }
        // Checked for unchanged cases too, because the manifest step runs even when nothing is
        // committed.
        EXPECT_EQ(meeting.manifestName(), c.name) << c.what;
    }
}

// ---- refusals ------------------------------------------------------------------

TEST(SessionRenameCommand, TheExpectedIDIsComparedIgnoringCaseBeforeAnyLock) {
    const Meeting meeting;
    std::string lowered = meeting.id();
    // The cast to unsigned char is required: std::tolower is undefined for a negative char value.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Guards the premise. An id without capital letters would lower to itself, and the run below
    // would then prove nothing about case.
    ASSERT_NE(lowered, meeting.id());
    Command::Request accepted = meeting.request("Planning");
    accepted.expectedID = lowered;
    EXPECT_EQ(Command::run(accepted).status, Status::renamed);

    // Another process holds the speaker lock from here on. A run that reached for it would answer
    // busy, so the failed status below shows that the id is compared first.
    const testsupport::LockHolderProcess speakers(meeting.session() / ".speakers.lock");
    Command::Request other = meeting.request("Elsewhere");
    other.expectedID = "0D6B9D9C-0000-4000-8000-000000000000";
    bool leased = false;
    other.beforeLease = [&] { leased = true; };
    const Command::Outcome outcome = Command::run(other);
    EXPECT_EQ(outcome.status, Status::failed);
    EXPECT_EQ(outcome.message, "This folder holds another meeting; nothing was changed.");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.sessionID, meeting.id());
    EXPECT_FALSE(leased);
    EXPECT_EQ(meeting.meetingJSON()["name"], "Planning");

    const testsupport::TemporaryFolder empty;
    Command::Request missing = meeting.request("Planning");
    // No manifest can be read at this path, so the outcome has no id of its own and falls back to
    // the expected one.
    missing.session = empty.path() / "gone.auren";
    missing.expectedID = "ABC";
    const Command::Outcome unread = Command::run(missing);
    EXPECT_EQ(unread.status, Status::failed);
    EXPECT_EQ(unread.sessionID, "ABC") << "the expected id until the manifest is read";
    EXPECT_TRUE(unread.message.starts_with("The meeting was not renamed: ")) << unread.message;
    // Unset optional fields are left out of the JSON altogether rather than written as null.
    const json encoded = unread;
    for (const char* key : {"name", "nameSource", "title"}) EXPECT_FALSE(encoded.contains(key)) << key;
}

TEST(SessionRenameCommand, ARecordingIsRenamedOnceItHasMeetingSettingsAndItsManifestLeftAlone) {
    const SessionFolders folders;
    const testsupport::BuiltSession recording = folders.interrupted();
    // Kept in a named variable so that it lives through both runs; a temporary would be gone
    // before the first.
    const auto writer = SessionFolders::childWriter(recording.folder);
    Command::Request request(recording.folder, "Live planning", annsInputs,
                             SpeakerProfileStore(folders.support() / "Speakers", testsupport::testEnv()), testsupport::testEnv());
    // A session that is being recorded but has no meeting.json yet is reported as busy, and the
    // run does not create the file. The same request is used again once the settings exist.
    const Command::Outcome starting = Command::run(request);
    EXPECT_EQ(starting.status, Status::busy);
    EXPECT_EQ(starting.message, "The meeting is starting; try again in a moment.");
    EXPECT_EQ(starting.exitCode, 1);
    EXPECT_EQ(starting.sessionID, recording.id);
    EXPECT_FALSE(fs::exists(SessionPaths::meetingInfo(recording.folder)));

    SessionFolders::nameMeeting(recording.folder, "Standup");
    // The two names part here: meeting.json takes "Live planning" while the manifest still reads
    // "Standup". The copy is left out during recording, and this does not count as a warning, so
    // the exit code stays 0.
    const Command::Outcome outcome = Command::run(request);
    EXPECT_EQ(outcome.status, Status::renamed) << outcome.message;
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(json::parse(readFile(SessionPaths::meetingInfo(recording.folder)))["name"], "Live planning");
    EXPECT_EQ(SessionArchive::readManifest(recording.folder,
                                           testsupport::testEnv()).name, "Standup") << "no copy while it records";
}

// A busy outcome carries no name, and the bytes of meeting.json are compared before and after to
// show that not even an equivalent rewrite took place.
TEST(SessionRenameCommand, AHeldSpeakerLockIsBusyAndChangesNothing) {
    const Meeting meeting;
    meeting.writeMeetingInfo();
    const std::string before = readFile(SessionPaths::meetingInfo(meeting.session()));
    const testsupport::LockHolderProcess speakers(meeting.session() / ".speakers.lock");
    const Command::Outcome outcome = Command::run(meeting.request("Planning"));
    EXPECT_EQ(outcome.status, Status::busy);
    EXPECT_EQ(outcome.message, "This meeting is saving a change; try again in a moment.");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_FALSE(outcome.exportsUpdated);
    EXPECT_EQ(outcome.name, std::nullopt);
    EXPECT_EQ(readFile(SessionPaths::meetingInfo(meeting.session())), before);
}

TEST(SessionRenameCommand, ACancelledRunCommitsNothing) {
    const Meeting meeting;
    std::stop_source stop;
    // Stop is requested before the run begins, so the token is already cancelled at the first
    // check. This meeting has no meeting.json beforehand, which makes its absence afterwards proof
    // that nothing was committed.
    stop.request_stop();
    const Command::Outcome outcome = Command::run(meeting.request("Planning"), stop.get_token());
    EXPECT_EQ(outcome.status, Status::failed);
    EXPECT_EQ(outcome.message, "The meeting was not renamed: The operation was cancelled.");
    EXPECT_FALSE(fs::exists(SessionPaths::meetingInfo(meeting.session())));
}

// ---- transcript files ------------------------------------------------------------

TEST(SessionRenameCommand, WithoutATranscriptOnlyExistingTranscriptFilesAreAWarning) {
    {
        // With neither a transcript nor exported files there is nothing out of date. The exports
        // are reported as not updated, yet the exit code is 0 and the message has no warning.
        const Meeting meeting(false);
        const Command::Outcome outcome = Command::run(meeting.request("Planning"));
        EXPECT_EQ(outcome.status, Status::renamed);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.message;
        EXPECT_FALSE(outcome.exportsUpdated);
        EXPECT_EQ(outcome.message, "Renamed the meeting.");
    }
    const Meeting meeting(false);
    fs::create_directories(SessionPaths::exports(meeting.session()));
    // One old export is enough to turn the same situation into a warning: the file may still show
    // the former name and cannot be rebuilt without a transcript, so the exit code becomes 3.
    writeFile(meeting.exportFile("transcript.txt"), "old\n");
    const Command::Outcome outcome = Command::run(meeting.request("Planning"));
    EXPECT_EQ(outcome.status, Status::renamed);
    EXPECT_TRUE(outcome.renamed);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_FALSE(outcome.exportsUpdated);
    EXPECT_EQ(outcome.message,
              "Renamed the meeting. Its transcript files could not be updated: The transcript is unavailable; its "
              "files can be updated after recovery. Renaming it the same way again updates them.");
    EXPECT_EQ(meeting.meetingJSON()["name"], "Planning") << "the name stays committed";
    EXPECT_EQ(meeting.manifestName(), "Planning") << "a warned rename is still copied";
}

// Under a default name the title may come from the summary, provided that it parses, belongs to
// the current transcript and has a title. Failing any of these, the title is the meeting's own
// name, without an error or a warning.
TEST(SessionRenameCommand, TheTitleIsTheSummarysOnlyWhenItIsUsableAndCurrent) {
    struct Case {
        const char* what;
        std::function<void(const Meeting&)> spoil;
        bool summaryTitle;
    };
    const std::vector<Case> cases = {
        {"current", [](const Meeting&) {}, true},
        {"damaged", [](const Meeting& m) { writeFile(m.session() / "summary.json", "{"); }, false},
        {"made for an older transcript",
         [](const Meeting& m) { m.changeSummary([](json& r) { r["transcriptID"] = "TR0"; }); }, false},
        {"an empty title", [](const Meeting& m) { m.changeSummary([](json& r) { r["title"] = ""; }); }, false},
    };
    const std::string title = testsupport::ScriptedSummaryModel::usableDraft().title;
    for (const Case& c : cases) {
        const Meeting meeting;
        meeting.summarize();
        // Runs between the summary and the rename, so the command meets the summary already in its
        // spoiled state. The older-transcript case puts TR0 where the meeting has TR1.
        c.spoil(meeting);
        // No name is passed, so the source is the default one; a user's name would take the title
        // and hide what the summary does.
        const Command::Outcome outcome = Command::run(meeting.request(std::nullopt));
        EXPECT_EQ(outcome.exitCode, 0) << c.what << ": " << outcome.message;
        EXPECT_EQ(outcome.nameSource, MeetingNameSource::defaultName) << c.what;
        EXPECT_EQ(outcome.title, c.summaryTitle ? title : *outcome.name) << c.what;
        EXPECT_TRUE(outcome.exportsUpdated) << c.what;
    }

    // A user's name is the title whatever the summary says.
    const Meeting named;
    named.summarize();
    EXPECT_EQ(Command::run(named.request("Planning")).title, "Planning");
}

TEST(SessionRenameCommand, PendingExportsOfTheSummaryAreClearedByTheRewrite) {
    const Meeting meeting;
    meeting.summarize();
    // Set by hand to stand for a summary whose exports are still owed. The rename rewrites those
    // exports anyway, so it also settles the flag.
    meeting.changeSummary([](json& r) { r["exportsPending"] = true; });
    const Command::Outcome outcome = Command::run(meeting.request(std::nullopt));
    EXPECT_TRUE(outcome.exportsUpdated) << outcome.message;
    const json stored = json::parse(readFile(meeting.session() / "summary.json"));
    // Settling the flag removes the key instead of storing false.
    EXPECT_FALSE(stored.contains("exportsPending")) << stored.dump();
    // The mask drops file type bits, and the comparison is exact: rewriting the summary must leave
    // it readable and writable by its owner and by nobody else.
    EXPECT_EQ(fs::status(meeting.session() / "summary.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(meeting.markdown().find(testsupport::ScriptedSummaryModel::usableDraft().summary), std::string::npos);
}

TEST(SessionRenameCommand, PeopleComeFromTheStoreUnderItsLockWhenNoInputsAreGiven) {
    {
        const Meeting meeting;
        Command::Request request = meeting.request("Planning");
        // An empty callable means that no inputs are given, which sends the run to the profile
        // store under people().
        request.voiceInputs = {};
        const Command::Outcome outcome = Command::run(request);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.message;
        EXPECT_TRUE(outcome.exportsUpdated);
    }
    const Meeting meeting;
    fs::create_directories(meeting.people());
    // A lone brace is not valid JSON, so the store cannot be read. People are needed for the
    // transcript files but not for the name, so the rename is committed first and the failure ends
    // as a warning with exit code 3.
    writeFile(meeting.people() / "profiles.json", "{");
    Command::Request request = meeting.request("Planning");
    request.voiceInputs = {};
    const Command::Outcome outcome = Command::run(request);
    EXPECT_EQ(outcome.status, Status::renamed);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_FALSE(outcome.exportsUpdated);
    EXPECT_TRUE(outcome.message.starts_with("Renamed the meeting. Its transcript files could not be updated: "))
        << outcome.message;
}

// ---- hooks and faults ---------------------------------------------------------------

TEST(SessionRenameCommand, ACommitThatFailsIsSavedOnlyWhenTheNameIsOnDisk) {
    // An exception from the writer does not tell whether the name reached the disk. The two
    // writers here throw the same kind of error, one after storing the name and one before, and
    // the outcome must follow what meeting.json actually holds.
    const Meeting meeting;
    meeting.writeMeetingInfo();
    Command::Request written = meeting.request("Planning");
    written.namingWriter = [&](const std::string& name, const MeetingNameSource& source, const fs::path& session,
                               const MeetingInfo& info) {
        // Performs the real write before throwing, so the name is on disk when the error reaches
        // the command. The result is renamed with exit code 3, and the manifest copy is still
        // made.
        SessionNamingStore::writeLocked(name, source, session, info, SessionFolderIdentity(session, testsupport::testEnv()), testsupport::testEnv());
        throw AurenError::io("The disk did not confirm the write.");
    };
    const Command::Outcome saved = Command::run(written);
    EXPECT_EQ(saved.status, Status::renamed);
    EXPECT_TRUE(saved.renamed);
    EXPECT_EQ(saved.exitCode, 3);
    EXPECT_FALSE(saved.exportsUpdated);
    EXPECT_EQ(saved.message,
              "Renamed the meeting. The name was saved, but its durability could not be confirmed: The disk did not "
              "confirm the write.");
    EXPECT_EQ(meeting.manifestName(), "Planning");

    Command::Request refused = meeting.request("Retro");
    // Throws without touching the disk. The earlier name Planning stays in both places, and the
    // outcome is failed with exit code 1 and no name.
    refused.namingWriter = [](const std::string&, const MeetingNameSource&, const fs::path&, const MeetingInfo&) {
        throw AurenError::io("No space left.");
    };
    const Command::Outcome failed = Command::run(refused);
    EXPECT_EQ(failed.status, Status::failed);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(failed.renamed);
    EXPECT_EQ(failed.message, "The meeting was not renamed: No space left.");
    EXPECT_EQ(failed.name, std::nullopt);
    EXPECT_EQ(meeting.meetingJSON()["name"], "Planning");
    EXPECT_EQ(meeting.manifestName(), "Planning") << "a failed run makes no copy";
}

TEST(SessionRenameCommand, TheStepsRunInOrderAndAFailedCopyIsOnlyLogged) {
    const Meeting plain;
    // An undisturbed rename serves as the expected outcome, so the run with the failing copy can
    // be compared as a whole rather than field by field.
    const Command::Outcome expected = Command::run(plain.request("Planning"));

    const Meeting meeting;
    Command::Request request = meeting.request("Planning");
    std::vector<std::string> steps;
    std::vector<std::int64_t> checks;
    request.beforeStep = [&](const std::string& step) { steps.push_back(step); };
    request.exportCheck = [&](std::int64_t count) { checks.push_back(count); };
    // Makes the manifest copy fail after the name has been committed. The steps then stop at
    // manifest, no event is journalled, and the single trace is the log message checked below.
    request.failAfterNameWrite = true;
    Command::Outcome outcome;
    // Must exist before the run, since the failed copy is visible in the log and nowhere in the
    // outcome.
    LogCapture capture;
    outcome = Command::run(request);
    // The two meetings have different ids. Levelling that one field lets the equality check cover
    // all the others, message and exit code included.
    outcome.sessionID = expected.sessionID;
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "regenerate", "manifest"}));
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.front(), 1);
    EXPECT_EQ(capture.messages("meeting"),
              std::vector<std::string>{"The optional meeting-name copy was not updated: The compatibility copy could "
                                       "not be synced."});
    EXPECT_TRUE(meeting.renamedEvents().empty());

    Command::Request full = meeting.request("Retro");
    // The vector is shared with the earlier hook, so it is emptied to keep the first run's steps
    // out of this comparison.
    steps.clear();
    full.beforeStep = [&](const std::string& step) { steps.push_back(step); };
    EXPECT_EQ(Command::run(full).status, Status::renamed);
    EXPECT_EQ(steps, (std::vector<std::string>{"write", "regenerate", "manifest", "event"}));
    // One event after two renames of this meeting: the first run ended before its event step, so
    // the entry comes from the second.
    EXPECT_EQ(meeting.renamedEvents().size(), 1u);
}

TEST(SessionRenameCommand, AFolderSwappedBeforeTheRewriteLeavesTheNameWithAWarning) {
    const Meeting meeting;
    const fs::path moved = meeting.session().parent_path() / "moved-away";
    Command::Request request = meeting.request("Planning");
    request.beforeStep = [&](const std::string& step) {
        // The hook is called for every step, and the swap must happen once, after the write step
        // has committed the name and before the transcript files are rewritten.
        if (step != "regenerate") return;
        fs::rename(meeting.session(), moved);
        // The copy has the same path and contents but is a different directory. Checking the path
        // or the files alone would miss the swap, so the run has to recognise the folder itself,
        // and it refuses to write exports into the replacement.
        fs::copy(moved, meeting.session(), fs::copy_options::recursive);
    };
    const Command::Outcome outcome = Command::run(request);
    EXPECT_EQ(outcome.status, Status::renamed);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_FALSE(outcome.exportsUpdated);
    EXPECT_EQ(outcome.message,
              "Renamed the meeting. Its transcript files could not be updated: This meeting's folder was moved or "
              "replaced; try again. Renaming it the same way again updates them.");
}

TEST(SessionRenameCommand, TheOutcomeIsItsJSONAndBack) {
    Command::Outcome outcome;
    outcome.sessionID = "ABC";
    outcome.status = Status::renamed;
    outcome.name = "Planning";
    outcome.nameSource = MeetingNameSource::user;
    outcome.title = "Planning";
    outcome.exportsUpdated = true;
    outcome.renamed = true;
    outcome.message = "Renamed the meeting.";
    outcome.exitCode = 0;
    // Compared with a literal so that key names and value forms are pinned; a round trip alone
    // would still pass if encoder and decoder changed a key together.
    const json encoded = outcome;
    EXPECT_EQ(encoded, json::parse(R"({"sessionID":"ABC","status":"renamed","name":"Planning","nameSource":"user",
        "title":"Planning","exportsUpdated":true,"renamed":true,"message":"Renamed the meeting.","exitCode":0})"));
    EXPECT_EQ(AurenJSON::decode<Command::Outcome>(encoded.dump()), outcome);

    // An unknown status such as "later" is kept as its raw text instead of being rejected, and
    // absent optional fields decode to empty.
    const auto busy = AurenJSON::decode<Command::Outcome>(
        R"({"status":"later","exportsUpdated":false,"renamed":false,"message":"m","exitCode":1})");
    EXPECT_EQ(busy.status.rawValue, "later");
    EXPECT_EQ(busy.sessionID, std::nullopt);
    // These five keys are required. Each round drops one from an otherwise complete object, so a
    // decoding error can be put down to that key.
    for (const char* key : {"status", "exportsUpdated", "renamed", "message", "exitCode"}) {
        json missing = encoded;
        missing.erase(key);
        EXPECT_ANY_THROW(AurenJSON::decode<Command::Outcome>(missing.dump())) << key;
    }
}

}  // namespace SessionRenameCommandTests
}  // namespace auren
