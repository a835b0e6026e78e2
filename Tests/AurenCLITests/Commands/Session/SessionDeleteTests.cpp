/*
 * Runs `session delete` through the tool on meetings built on disk, covering both of its forms:
 * moving a whole session to the Trash and deleting just its audio. The fixture redirects the data
 * and state folders into its own tree, so the Trash and the recorder logs are found there and not
 * in the user's home. Without --yes a run says what it would do and exits with 1; with it, the run
 * acts or refuses, and a refusal is checked by comparing snapshots from before and after. The
 * child processes that hold a lock or play the recorder have to stay alive while the tool runs.
 */
#include "AurenCLI/Commands/Session/SessionDelete.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionDeleteTests {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::runMurmel;
using testsupport::SessionFolders;
using testsupport::ToolRun;

// A sessions folder with a support, data (the Trash) and state (the
// recorder logs) folder of its own beside it; the tool runs on them.
class CLIDeleteHome {
public:
    SessionFolders folders;

    // On Linux desktops the Trash lies in the XDG data folder, with the content under files and a
    // description of each item under info. The path has to agree with XDG_DATA_HOME below.
    fs::path trash() const { return folders.path() / "data" / "Trash"; }
    // Has to agree with XDG_STATE_HOME below, or the tool would look for recorder logs somewhere
    // else.
    fs::path logs() const { return folders.path() / "state" / "Auren" / "Logs"; }
    std::map<std::string, std::string> environment() const {
        auto values = folders.environment();
        // Without these two entries the tool would use the Trash and the logs of the account that
        // runs the tests.
        values["XDG_DATA_HOME"] = (folders.path() / "data").string();
        values["XDG_STATE_HOME"] = (folders.path() / "state").string();
        return values;
    }

    // A finished meeting named `name` with 5 s on both tracks (two chunks) and a transcript file.
    testsupport::BuiltSession meeting(const std::string& name = "Weekly sync") const {
        testsupport::MeetingRequest request;
        request.name = name;
        // Five seconds on two tracks become one chunk per track, which the audio-only summary
        // counts as 2 chunks lasting 0:00:05.
        request.seconds = 5;
        request.transcript = testsupport::helloTranscript(1, 2);
        const testsupport::BuiltSession built = folders.finished(request);
        fs::create_directories(built.folder / "exports");
        testsupport::writeFile(built.folder / "exports" / "transcript.md", "# Weekly sync\n");
        return built;
    }

    // A finished microphone meeting whose one chunk holds 75 s.
    testsupport::BuiltSession longChunkMeeting(const std::string& name) const {
        // Goes through the archive and the chunk writer directly, because this meeting needs
        // control over how its audio is cut.
        auto archive = SessionArchive::create(folders.sessions(), {.name = name,
                                                                   .source = AudioSource::microphone,
                                                                   .locale = "en-US",
                                                                   .backend = SpeechBackend::speech,
                                                                   .env = testsupport::testEnv()});
        {
            // The inner braces end the writer before the transcript is saved and the archive is
            // finished, so the audio is complete by then.
            AudioChunkWriter writer(archive, 120, true);
            writer.append(CapturedAudio{
                "mic", PCMFrame(testsupport::toneSamples(75, 440), testsupport::builtMeetingRate, 1, 0)});
            writer.finish();
        }
        archive->saveTranscript(testsupport::helloTranscript(1, 2), false);
        archive->finish("complete", false);
        return {archive->directory(), archive->id()};
    }

    // The recorder's log of session `id`, as a recording leaves it.
    fs::path recorderLog(const std::string& id) const {
        // The name is worked out from the ID by the same function the storage code offers, so an
        // ID that no meeting has gives a log that belongs to none.
        const fs::path log = logs() / SessionPaths::recorderLogName(id);
        fs::create_directories(logs());
        testsupport::writeFile(log, "recorder started\n");
        return log;
    }

    // `path` may also be a session ID, which the tool looks up in the fixture's sessions folder.
    ToolRun run(const std::string& path, std::vector<std::string> options) const {
        std::vector<std::string> arguments{"session", "delete", path};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, environment());
    }
};

// The folder without its lock files.
std::map<std::string, std::string> snapshot(const fs::path& session) {
    // Lock files may come and go during a run or a refusal without the meeting itself having
    // changed.
    return testsupport::folderSnapshot(session, {".processing.lock", ".writer.lock", ".speakers.lock"});
}

// Without --yes the command only says what it would do: even while a
// recorder writes the meeting or its manifest is torn, nothing changes.
TEST(SessionDelete, WithoutYesItNamesTheMeetingAndTouchesNothing) {
    const CLIDeleteHome home;
    const auto weekly = home.meeting();
    // Line breaks and tabs in a name become spaces in messages, so this one is shown as "Weekly
    // sync now" on a single line.
    const auto tabbed = home.meeting("Weekly\nsync\tnow");
    const auto torn = home.folders.damaged({.name = "Torn", .seconds = 5});
    // With a torn manifest the name cannot be read, so the message gives the folder's name
    // instead, without quotation marks.
    const std::string tornFolder = torn.folder.filename().string();
    // Lives to the end of the test. The meeting being recorded still gets the request to confirm
    // and not the refusal about recording, so the missing --yes is noticed first.
    const auto writer = SessionFolders::childWriter(weekly.folder);
    struct Case {
        fs::path session;
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases{
        {weekly.folder, {}, "This moves \u201CWeekly sync\u201D to the Trash. Run again with --yes to confirm."},
        {weekly.folder,
         {"--audio-only", "--json"},
         "This deletes the audio of \u201CWeekly sync\u201D for good; its transcript, speaker labels, and exports "
         "stay. Run again with --yes to confirm."},
        {tabbed.folder, {}, "This moves \u201CWeekly sync now\u201D to the Trash. Run again with --yes to confirm."},
        {torn.folder, {}, "This moves " + tornFolder + " to the Trash. Run again with --yes to confirm."},
        {torn.folder,
         {"--audio-only"},
         "This deletes the audio of " + tornFolder +
             " for good; its transcript, speaker labels, and exports stay. Run again with --yes to confirm."},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, as the cases use three different folders and two of them come
        // up twice.
        const auto before = snapshot(c.session);
        const ToolRun run = home.run(c.session.string(), c.options);
        // The status is 1 although nothing went wrong, so a script cannot mistake the request to
        // confirm for a finished deletion.
        EXPECT_EQ(run.status, 1) << c.message << ": " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Error: " + c.message + "\n");
        EXPECT_EQ(snapshot(c.session), before) << c.message;
    }
    // Not even the Trash folder is created.
    EXPECT_FALSE(fs::exists(home.trash()));
}

TEST(SessionDelete, YesMovesTheMeetingAndItsRecorderLogOut) {
    const CLIDeleteHome home;
    const auto text = home.meeting();
    const fs::path textLog = home.recorderLog(text.id);
    // A log for an ID without a meeting, which has to survive to show that the deletion removes
    // just the log of the session it was given.
    const fs::path otherLog = home.recorderLog("ANOTHER");
    const ToolRun moved = home.run(text.folder.string(), {"--yes"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(moved.out, "Moved \u201CWeekly sync\u201D to the Trash.\n");
    EXPECT_EQ(moved.err, "");
    const std::string name = text.folder.filename().string();
    EXPECT_FALSE(fs::exists(text.folder));
    // The folder keeps its name in the Trash, and the info file has the same name plus
    // ".trashinfo"; file managers need the pair to restore an item.
    EXPECT_TRUE(fs::is_regular_file(home.trash() / "files" / name / "manifest.json"));
    EXPECT_TRUE(fs::is_regular_file(home.trash() / "files" / name / "exports" / "transcript.md"));
    EXPECT_TRUE(fs::is_regular_file(home.trash() / "info" / (name + ".trashinfo")));
    EXPECT_FALSE(fs::exists(textLog));
    EXPECT_TRUE(fs::exists(otherLog));

    // By session ID, as JSON; the keys come sorted.
    const auto asJSON = home.meeting("Weekly\nsync");
    const ToolRun printed = home.run(asJSON.id, {"--yes", "--json"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    // JSON keeps the line break in the name that messages turn into a space. The path is where the
    // meeting was, although nothing is there any more.
    EXPECT_EQ(json::parse(printed.out), (json{{"deleted", "meeting"},
                                              {"name", "Weekly\nsync"},
                                              {"path", asJSON.folder.string()},
                                              {"sessionID", asJSON.id}}));
    // Parsing loses the order in which the keys were written, so the order is checked on the raw
    // text. The comparison above has already shown that all four keys are present.
    const auto deletedAt = printed.out.find("\"deleted\"");
    const auto nameAt = printed.out.find("\"name\"");
    const auto pathAt = printed.out.find("\"path\"");
    EXPECT_LT(deletedAt, nameAt);
    EXPECT_LT(nameAt, pathAt);
    EXPECT_LT(pathAt, printed.out.find("\"sessionID\""));
    EXPECT_FALSE(fs::exists(asJSON.folder));
    EXPECT_TRUE(fs::is_directory(home.trash() / "files" / asJSON.folder.filename()));
}

TEST(SessionDelete, AudioOnlyDeletesTheAudioAndKeepsTheRest) {
    const CLIDeleteHome home;
    // `summary` is the line expected on standard output, without its line break.
    struct Case {
        testsupport::BuiltSession built;
        std::string summary;
    };
    // 75 seconds are shown as 0:01:15, with the singular "1 chunk". The second meeting has two
    // chunks of 5 seconds but a length of 0:00:05, because the tracks run side by side and their
    // lengths are not added.
    const std::vector<Case> cases{
        {home.longChunkMeeting("Name"),
         "Deleted the audio of \u201CName\u201D (1 chunk, 0:01:15). Its transcript, speaker labels, and exports are "
         "kept."},
        {home.meeting(),
         "Deleted the audio of \u201CWeekly sync\u201D (2 chunks, 0:00:05). Its transcript, speaker labels, and "
         "exports are kept."},
    };
    for (const Case& c : cases) {
        const fs::path session = c.built.folder;
        // Kept as raw text, since the manifest must stay the same byte for byte; the deletion is
        // recorded in a file of its own.
        const std::string manifest = testsupport::readFile(SessionPaths::manifest(session));
        const ToolRun run = home.run(session.string(), {"--audio-only", "--yes"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.summary + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(fs::exists(session / "audio")) << c.summary;
        EXPECT_TRUE(fs::is_regular_file(SessionPaths::audioDeleted(session))) << c.summary;
        EXPECT_EQ(testsupport::readFile(SessionPaths::manifest(session)), manifest) << c.summary;
        EXPECT_TRUE(SessionArchive::currentTranscriptID(session, testsupport::testEnv()).has_value()) << c.summary;
        // The lease on the session must be given back once the audio is gone, or later commands
        // would find the session busy.
        EXPECT_FALSE(SessionArchive::isProcessing(session, testsupport::testEnv()));
    }
    // The last case is the one built with an export file, so it is the one that can show that
    // exports stay.
    EXPECT_TRUE(fs::is_regular_file(cases.back().built.folder / "exports" / "transcript.md"));

    const auto asJSON = home.meeting();
    const ToolRun printed = home.run(asJSON.folder.string(), {"--audio-only", "--yes", "--json"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(json::parse(printed.out), (json{{"deleted", "audio"},
                                              {"name", "Weekly sync"},
                                              {"path", asJSON.folder.string()},
                                              {"sessionID", asJSON.id}}));
    EXPECT_FALSE(fs::exists(asJSON.folder / "audio"));
    // Audio deleted on its own does not pass through the Trash, so it cannot be restored from
    // there.
    EXPECT_FALSE(fs::exists(home.trash()));
}

// Every refusal after --yes: an error, exit 1, nothing deleted or moved,
// and the session's lease free again.
TEST(SessionDelete, RefusalsLeaveTheSessionWhereItWas) {
    const CLIDeleteHome home;
    const auto recording = home.meeting();
    const auto held = home.meeting();
    const auto torn = home.folders.damaged({.name = "Torn", .seconds = 5});
    // A folder with the right kind of name but no manifest, holding a file that someone put there
    // by hand.
    const fs::path bare = home.folders.sessions() / "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.auren";
    fs::create_directories(bare);
    testsupport::writeFile(bare / "notes.txt", "kept by hand\n");

    // The writer and both lease holders last until the test ends, so every case below runs against
    // the same held sessions.
    const auto writer = SessionFolders::childWriter(recording.folder);
    const auto heldLease = std::make_unique<testsupport::LockHolderProcess>(held.folder / ".processing.lock");
    const auto bareLease = std::make_unique<testsupport::LockHolderProcess>(bare / ".processing.lock");
    struct Case {
        fs::path session;
        std::vector<std::string> options;
        std::string message;
    };
    const std::string leaseHeld = "Another Murmel process is processing this session.";
    // The bare folder appears twice while its lease is held. Moving it reports the lease, but
    // deleting its audio reports the manifest, so for audio alone the manifest is read before the
    // lease is tried. Moving a whole folder does not need a readable manifest.
    const std::vector<Case> cases{
        {recording.folder, {"--yes"}, "This meeting is still recording. Stop it before deleting it."},
        {recording.folder,
         {"--audio-only", "--yes", "--json"},
         "This meeting is still recording. Stop it before deleting its audio."},
        {held.folder, {"--yes"}, leaseHeld},
        {held.folder, {"--audio-only", "--yes"}, leaseHeld},
        {bare, {"--yes", "--json"}, leaseHeld},
        {torn.folder,
         {"--audio-only", "--yes"},
         "The session's manifest cannot be read, so its audio cannot be deleted on its own. Delete the whole "
         "session instead (without --audio-only)."},
        {bare,
         {"--audio-only", "--yes"},
         "The session's manifest cannot be read, so its audio cannot be deleted on its own. Delete the whole "
         "session instead (without --audio-only)."},
    };
    for (const Case& c : cases) {
        const auto before = snapshot(c.session);
        const ToolRun run = home.run(c.session.string(), c.options);
        EXPECT_EQ(run.status, 1) << c.message << ": " << run.err;
        // Holds for the cases with --json too: a refusal gives no JSON.
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(run.err, "Error: " + c.message + "\n");
        EXPECT_EQ(snapshot(c.session), before) << c.message;
    }
    // Asked of the two sessions whose lease no child holds; the other two are still held on
    // purpose.
    EXPECT_FALSE(SessionArchive::isProcessing(recording.folder, testsupport::testEnv()));
    EXPECT_FALSE(SessionArchive::isProcessing(torn.folder, testsupport::testEnv()));
    // Looks for the content folder and not for the Trash itself, so an empty Trash folder would be
    // accepted here.
    EXPECT_FALSE(fs::exists(home.trash() / "files"));
}

// A folder that lost its manifest file goes to the Trash named by its
// folder; one whose manifest is there but torn goes the same way, under
// the lease.
TEST(SessionDelete, AFolderWithoutAReadableManifestStillGoesToTheTrash) {
    const CLIDeleteHome home;
    // With no manifest to read an ID from, the folder's name without ".auren" is expected as the
    // session ID.
    const std::string stem = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    const fs::path bare = home.folders.sessions() / (stem + ".auren");
    fs::create_directories(bare);
    testsupport::writeFile(bare / "notes.txt", "kept by hand\n");
    const ToolRun printed = home.run(bare.string(), {"--yes", "--json"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    // The name is empty in JSON, while the text output for such a folder falls back to the
    // folder's name, as the torn meeting below shows.
    EXPECT_EQ(json::parse(printed.out),
              (json{{"deleted", "meeting"}, {"name", ""}, {"path", bare.string()}, {"sessionID", stem}}));
    EXPECT_FALSE(fs::exists(bare));
    // Files that are not part of a normal session move along with the folder and are not lost.
    EXPECT_TRUE(fs::is_regular_file(home.trash() / "files" / bare.filename() / "notes.txt"));

    const auto torn = home.folders.damaged({.name = "Torn", .seconds = 5});
    const ToolRun moved = home.run(torn.folder.string(), {"--yes"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    // No quotation marks, because this is a folder name and not the meeting's own name: "Torn"
    // cannot be read from the damaged manifest.
    EXPECT_EQ(moved.out, "Moved " + torn.folder.filename().string() + " to the Trash.\n");
    EXPECT_FALSE(fs::exists(torn.folder));
    EXPECT_TRUE(fs::is_directory(home.trash() / "files" / torn.folder.filename()));
}

}  // namespace SessionDeleteTests
}  // namespace auren
