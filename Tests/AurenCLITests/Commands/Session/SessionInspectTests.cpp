/*
 * Runs the `session inspect` command on session folders built for each test and compares its exit
 * status, standard output and standard error with exact expected text. The usual path is to build
 * a folder, damage it, take a snapshot with everyEntry, run the command, then compare the snapshot
 * again, because inspecting must leave the folder as it was. Damage and any writer process
 * therefore have to be in place before the snapshot is taken. Status 0 goes with an empty standard
 * error, 1 with a failed check or lookup, and 64 with a missing argument.
 */
#include "AurenCLI/Commands/Session/SessionInspect.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/SessionFolders.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionInspectTests {

namespace fs = std::filesystem;
using testsupport::BuiltSession;
using testsupport::linesOf;
using testsupport::MeetingRequest;
using testsupport::runMurmel;
using testsupport::SessionFolders;
using testsupport::ToolRun;

// The whole of standard error when a check has findings; the findings themselves go to standard
// output.
const std::string needsAttention = "Error: Archive needs attention; no files were changed.\n";
// Ends the report of a full check without findings. The cases with a finding leave it out, so its
// absence is tested as well.
const std::string passed = "Archive checks passed.";

// Every entry under a folder, hidden ones and lock files included, with its
// kind, permissions and (for a file) its bytes.
std::map<std::string, std::string> everyEntry(const fs::path& folder) {
    // Keyed by path, so two snapshots compare equal whatever order the directory walk returned.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // lstat describes a symbolic link itself, not its target, so swapping a file for a link to
        // an identical file would still show.
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        // The mode holds both the kind and the permission bits: a regular file with permissions
        // 0644 is octal 100644, so its entry starts with "33188:" and its bytes follow. Times are
        // not recorded.
        std::string seen = std::to_string(status.st_mode);
        if (S_ISREG(status.st_mode)) seen += ":" + testsupport::readFile(entry.path());
        entries[fs::relative(entry.path(), folder).string()] = seen;
    }
    return entries;
}

// For runs that name a folder by path. Lookups by ID call runMurmel directly with the environment
// of the built folders, since they depend on where the sessions folder is.
ToolRun inspect(const fs::path& folder, const std::map<std::string, std::string>& environment = {}) {
    return runMurmel({"session", "inspect", folder.string()}, environment);
}

TEST(SessionInspect, ReportsEachKindOfFolderAndChangesNothing) {
    struct Case {
        const char* name;
        // Its status chooses how the folder is built and is also the word expected at the end of
        // the heading.
        MeetingRequest request;
        // Spoils the built folder; gives the lines it expects after the
        // chunk count, with "{id}" for the session's ID.
        std::function<std::vector<std::string>(const BuiltSession&)> spoil;
        // Also settles standard error: 0 expects none, anything else expects needsAttention.
        int status;
    };
    // Two seconds give one chunk on each track, audio/mic/000001.caf and audio/system/000001.caf,
    // hence "2 finalized chunks" in every case.
    const MeetingRequest call{.seconds = 2};
    const std::vector<Case> cases{
        {"healthy", call, [](const BuiltSession&) { return std::vector<std::string>{passed}; }, 0},
        {"unreadable journal lines alone pass", call,
         [](const BuiltSession& built) {
             // Skipped journal lines are reported but are no finding: the checks still pass with
             // status 0. Two lines here and one in the next case cover the plural and the singular
             // wording.
             SessionFolders::appendUnreadableJournalLines(built.folder, 2);
             return std::vector<std::string>{"2 unreadable journal lines were skipped.", passed};
         },
         0},
        {"one unreadable journal line", call,
         [](const BuiltSession& built) {
             SessionFolders::appendUnreadableJournalLines(built.folder, 1);
             return std::vector<std::string>{"1 unreadable journal line was skipped.", passed};
         },
         0},
        {"deleted audio is not missing", call,
         [](const BuiltSession& built) {
             // The chunk count stays at 2 although the audio is gone, and the deletion turns what
             // would be "Missing:" findings into one explanatory line.
             SessionFolders::deleteAudio(built.folder);
             return std::vector<std::string>{
                 "The audio was deleted (murmel session delete --audio-only); its chunks are expected to be missing.",
                 passed};
         },
         0},
        {"a missing chunk", call,
         [](const BuiltSession& built) {
             // The count comes from what the session has recorded, not from the files on disk, so
             // it still says 2 with one file removed.
             fs::remove(built.folder / "audio/system/000001.caf");
             return std::vector<std::string>{"Missing: audio/system/000001.caf"};
         },
         1},
        {"a stray chunk", call,
         [](const BuiltSession& built) {
             const std::string stray = SessionFolders::strayChunk(built.folder);
             return std::vector<std::string>{"Unindexed audio: " + stray};
         },
         1},
        {"a chunk record without its checksum", call,
         [](const BuiltSession& built) {
             // A record with no checksum at all is reported just like one whose checksum differs.
             // The helper returns the chunk's path, which the finding must name.
             const std::string path = SessionFolders::dropChecksum(built.folder, 1);
             return std::vector<std::string>{"Checksum mismatch: " + path};
         },
         1},
        {"a torn journal, unreadable lines and two findings in order", call,
         [](const BuiltSession& built) {
             // The unreadable lines go in before the tear, so that the incomplete entry is the
             // last one in the journal, as the first expected line says.
             SessionFolders::appendUnreadableJournalLines(built.folder, 3);
             SessionFolders::tearJournal(built.folder);
             const std::string stray = SessionFolders::strayChunk(built.folder, "system");
             const std::string unsummed = SessionFolders::dropChecksum(built.folder, 0);
             // The report has its own order, whatever order the damage was done in: journal state
             // first, then skipped lines, then findings. The stray chunk was made before the
             // checksum was dropped, yet it is listed after it.
             return std::vector<std::string>{"Incomplete final journal entry (earlier entries remain readable).",
                                             "3 unreadable journal lines were skipped.",
                                             "Checksum mismatch: " + unsummed, "Unindexed audio: " + stray};
         },
         1},
        {"an interrupted recording whose chunks are sound", MeetingRequest{.seconds = 2, .status = "recording"},
         [](const BuiltSession&) { return std::vector<std::string>{passed}; }, 0},
    };
    for (const auto& c : cases) {
        // A new set of folders for each case, so damage from one cannot reach the next.
        SessionFolders folders;
        const BuiltSession built = c.request.status == "recording" ? folders.interrupted(c.request)
                                                                     : folders.finished(c.request);
        // The heading is name, ID and status, such as "Standup (ID) — recording" for the
        // interrupted case.
        std::vector<std::string> expected{"Standup (" + built.id + ") \u2014 " + c.request.status,
                                          "2 finalized chunks"};
        // This call does the damage as well as returning the expected lines, so it must come
        // before the snapshot and the run.
        for (std::string line : c.spoil(built)) expected.push_back(line);
        const auto before = everyEntry(built.folder);

        const ToolRun run = inspect(built.folder);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_EQ(linesOf(run.out), expected) << c.name;
        EXPECT_EQ(run.err, c.status == 0 ? "" : needsAttention) << c.name;
        // An extra file left behind by the run, even a lock file, would make the maps differ.
        EXPECT_EQ(everyEntry(built.folder), before) << c.name;
        // The same again: nothing changed in between.
        EXPECT_EQ(inspect(built.folder).out, run.out) << c.name;
    }
}

// With no manifest to read there is no heading and no chunk count, and no chunk counts as indexed,
// so both audio files become findings after the manifest error.
TEST(SessionInspect, AFolderWithoutAReadableManifestListsItsAudioAsUnindexed) {
    SessionFolders folders;
    const BuiltSession built = folders.damaged({.seconds = 2});
    const auto before = everyEntry(built.folder);
    const ToolRun run = inspect(built.folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, needsAttention);
    const auto lines = linesOf(run.out);
    // Stops the test here if the count is wrong, since the lines below are read by index.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("Manifest error: ")) << lines[0];
    // The reason after the prefix may have any wording but must not be empty.
    EXPECT_GT(lines[0].size(), std::string("Manifest error: ").size()) << lines[0];
    EXPECT_EQ(lines[1], "Unindexed audio: audio/mic/000001.caf");
    EXPECT_EQ(lines[2], "Unindexed audio: audio/system/000001.caf");
    EXPECT_EQ(everyEntry(built.folder), before);
}

// While a writer is active, the journal and audio may be changing, so the command gives a short
// status from the manifest and succeeds even though a full check would fail.
TEST(SessionInspect, WhileAnotherProcessWritesOnlyTheManifestIsRead) {
    SessionFolders folders;
    const BuiltSession built = folders.interrupted({.seconds = 2});
    // Damage it would report without the writer.
    SessionFolders::strayChunk(built.folder);
    SessionFolders::tearJournal(built.folder);
    // Held in a variable until the test ends, as both runs below need the writer to be there. The
    // snapshot follows it, so anything the writer adds to the folder is already included.
    const auto writer = SessionFolders::childWriter(built.folder);
    const auto before = everyEntry(built.folder);

    const ToolRun run = inspect(built.folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Compared as a whole, so neither the stray chunk nor the torn journal may be mentioned. This
    // form of the heading carries no ID.
    EXPECT_EQ(run.out,
              "Standup \u2014 recording; writer active, 2 finalized chunks.\n"
              "Run the full integrity check after processing stops.\n");
    EXPECT_EQ(everyEntry(built.folder), before);

    // A manifest that does not read while the writer holds the session.
    testsupport::writeFile(SessionPaths::manifest(built.folder), "{");
    // Without a writer, a broken manifest is a finding on standard output. Here it is a plain
    // error, with nothing on standard output.
    const ToolRun unreadable = inspect(built.folder);
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_TRUE(unreadable.err.starts_with("Error: ")) << unreadable.err;
}

TEST(SessionInspect, TheNameIsMeetingJSONsUnlessItIsBlank) {
    SessionFolders folders;
    // Built without a request, the session has no audio, which gives "0 finalized chunks" below.
    const BuiltSession built = folders.finished();
    SessionFolders::nameMeeting(built.folder, "Design review");
    EXPECT_EQ(linesOf(inspect(built.folder).out).front(), "Design review (" + built.id + ") \u2014 complete");
    // Only a space, a newline and a tab: blank after trimming, so the name falls back to
    // "Standup".
    SessionFolders::nameMeeting(built.folder, " \n\t");
    EXPECT_EQ(linesOf(inspect(built.folder).out).front(), "Standup (" + built.id + ") \u2014 complete");
    // An unusable meeting.json names nothing.
    testsupport::writeFile(SessionPaths::meetingInfo(built.folder), "{");
    // A broken meeting.json is not a finding either: the status stays 0 and the checks pass.
    const ToolRun damagedInfo = inspect(built.folder);
    EXPECT_EQ(damagedInfo.status, 0) << damagedInfo.err;
    EXPECT_EQ(linesOf(damagedInfo.out),
              (std::vector<std::string>{"Standup (" + built.id + ") \u2014 complete", "0 finalized chunks", passed}));

    // Under a writer too.
    SessionFolders::nameMeeting(built.folder, "Design review");
    const auto writer = SessionFolders::childWriter(built.folder);
    EXPECT_EQ(linesOf(inspect(built.folder).out).front(),
              "Design review \u2014 complete; writer active, 0 finalized chunks.");
}

TEST(SessionInspect, APathThatIsNoFolderIsTheLayoutErrorAndASessionIDIsLookedUp) {
    SessionFolders folders;
    const BuiltSession built = folders.finished();
    const std::string layout = "Error: Archive contains an unsafe or incomplete directory layout.\n";
    // A path that does not exist and a path to a regular file get the same answer.
    for (const std::string& path : {std::string("/nope"), SessionPaths::manifest(built.folder).string()}) {
        const ToolRun run = runMurmel({"session", "inspect", path}, folders.environment());
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_EQ(run.out, "") << path;
        EXPECT_EQ(run.err, layout) << path;
    }
    // The ID session list prints, in any case and with blanks around it,
    // names the folder in the sessions folder.
    for (const std::string& id : {built.id, " " + Unicode::lowercased(built.id) + "\n"}) {
        const ToolRun byID = runMurmel({"session", "inspect", id}, folders.environment());
        EXPECT_EQ(byID.status, 0) << byID.err;
        // The heading shows the ID as the session stores it, not in the lowercase form that was
        // typed.
        EXPECT_EQ(linesOf(byID.out),
                  (std::vector<std::string>{"Standup (" + built.id + ") \u2014 complete", "0 finalized chunks", passed}));
    }
    // Well formed as an ID but belonging to no session, so the error names the sessions folder
    // that was searched instead of the layout.
    const std::string elsewhere = newUUIDString();
    const ToolRun missing = runMurmel({"session", "inspect", elsewhere}, folders.environment());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: There is no session " + elsewhere + " in " + folders.sessions().string() +
                               ". Give the path to its .auren folder instead.\n");
    // A folder path: "~" is the home folder, "." and ".." are resolved.
    std::map<std::string, std::string> home = folders.environment();
    home["HOME"] = folders.path().string();
    // With HOME set to the parent of Sessions, this resolves step by step to Sessions, back up, to
    // Sessions again, and ends at the built folder.
    const std::string tilde = "~/Sessions/../Sessions/./" + built.folder.filename().string();
    const ToolRun run = runMurmel({"session", "inspect", tilde}, home);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(linesOf(run.out).back(), passed);
}

TEST(SessionInspect, TheSessionGroupListsItsCommandsInTheirHelpOrder) {
    const ToolRun group = runMurmel({"session"});
    EXPECT_EQ(group.status, 0) << group.err;
    EXPECT_EQ(group.err, "");
    std::vector<std::string> listed;
    bool inSubcommands = false;
    for (const std::string& line : linesOf(group.out)) {
        if (line.starts_with("Subcommands:")) inSubcommands = true;
        // A command's row is indented by exactly two spaces; a deeper indent is wrapped help text
        // and is skipped, as is everything before the "Subcommands:" heading.
        if (!inSubcommands || !line.starts_with("  ") || line[2] == ' ') continue;
        // Takes the word after the indent: in "  inspect  Validate" the next space is at 9, so 7
        // characters from position 2 give "inspect". With no later space, substr takes the rest of
        // the line.
        listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"inspect", "list", "recover", "retranscribe", "diarize",
                                              "echo-analyze", "import", "export", "delete", "clean-audio",
                                              "languages", "fix-words", "deep-transcribe", "summarize", "rename"}))
        << group.out;
    EXPECT_NE(group.out.find("Validate an archive and report interrupted or"), std::string::npos)
        << group.out;

    const ToolRun help = runMurmel({"session", "inspect", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Path to a .auren folder, or a session ID."), std::string::npos) << help.out;
    // Leaving out the path is a usage error with status 64, distinct from the 1 of a failed check.
    EXPECT_EQ(runMurmel({"session", "inspect"}).status, 64);
}

}  // namespace SessionInspectTests
}  // namespace auren
