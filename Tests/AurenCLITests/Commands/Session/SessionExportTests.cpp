/*
 * Exports a labelled meeting through the tool and compares the result with what the session
 * exports render directly in the test process. ExportMeeting supplies the meeting, the people
 * store and the environment, and its rendered() gives the expected text and notes for the same
 * session. The tests follow the possible targets, which are standard output, a new file and the
 * exports folder, then the ways a session is found or refused. Exported text goes to standard
 * output or a file, while notes and errors go to standard error, so the two streams are checked
 * apart.
 */
#include "AurenCLI/Commands/Session/SessionExport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Commands/Speakers/SpeakerToolSession.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionExportTests {

namespace fs = std::filesystem;
using namespace testsupport;

// A labelled meeting whose first speaker's voice was recognised as the known
// person Ada Lovelace, with one edit that no longer applies, so that
// its exports carry a name only the people store gives and its snapshot a note.
class ExportMeeting {
public:
    // The order builds the meeting up in layers: the person must be known before a match can point
    // at P1, and the labels give the match its speaker S1. The match holds the person's ID and not
    // the name, so "Ada Lovelace" reaches an export through the people store. The journal renames
    // S9, a speaker that is not among the labels S1 and S2, which is what leaves a note.
    ExportMeeting() {
        tool.people({samplePerson("P1", "Ada Lovelace", {}, labelledSessionMade)});
        tool.meeting.label({"S1", "S2", "S1"});
        tool.meeting.recognize({SpeakerMatch{"S1", "P1", "", 0.2, RecognitionTier::likely}});
        tool.meeting.journal({SpeakerEditAction{SpeakerEditAction::Rename{"S9", "Nobody"}}});
    }

    const fs::path& session() const { return tool.meeting.session(); }
    fs::path home() const { return tool.environment().at("HOME"); }

    // The session goes before the options, and may be an ID or a path. The overload below passes
    // the path.
    ToolRun exportWith(std::vector<std::string> options, const std::string& session) const {
        std::vector<std::string> arguments{"session", "export", session};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runMurmel(arguments, tool.environment());
    }
    ToolRun exportWith(std::vector<std::string> options) const {
        return exportWith(std::move(options), session().string());
    }

    // The format as the session exports render it with the store's people.
    RenderedExport rendered(ExportFormat format) const {
        // Read anew for each call, so the names and the permission to use recognised voices come
        // from the store as it is on disk at that moment.
        const SpeakerProfileStore store = tool.store();
        return SessionExports::renderChecked(format, session(), VoiceProfileService::profileNames(store),
                                             VoiceProfileService::recognitionAllowed(store), {.summaries = {}, .env = testsupport::testEnv()});
    }

    // Public because the tests also need its environment, its support folder and the meeting's ID.
    SpeakerToolSession tool;
};

std::string noteLines(const SpeakerSnapshotDiagnostics& diagnostics) {
    // Joins the notes in the form the tool prints them, each ending in a line break, so that
    // standard error can be compared whole.
    std::string lines;
    for (const auto& note : diagnostics.notes()) lines += note + "\n";
    return lines;
}

std::vector<std::string> exportNames(const fs::path& session) {
    std::vector<std::string> names;
    // Iterating a missing folder would throw, and a session that was never exported may have none;
    // both cases count as no names.
    if (!fs::exists(SessionPaths::exports(session))) return names;
    for (const auto& entry : fs::directory_iterator(SessionPaths::exports(session))) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SessionExport, RefusesAMissingOrMixedChoiceOfTargetAsAUsageError) {
    const ExportMeeting meeting;
    const std::string allAlone = "Error: --all rewrites every format in exports/; use it without --format or --output.";
    const struct {
        std::string what;
        std::vector<std::string> options;
        std::string firstLine;
    } cases[] = {
        {"no option", {}, "Error: Choose --format md, json, or txt, or use --all."},
        {"--all with --format", {"--all", "--format", "md"}, allAlone},
        {"--all with -o", {"--all", "-o", (meeting.home() / "x.md").string()}, allAlone},
        {"--all with --output", {"--output", (meeting.home() / "x.md").string(), "--all"}, allAlone},
        {"a format that is not one", {"--format", "docx"}, ""},
    };
    // The cases share one meeting, so a refused run that wrote something would also show up in the
    // cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = meeting.exportWith(c.options);
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_EQ(run.out, "");
        const auto lines = linesOf(run.err);
        // Two lines are needed because the usage line is read at index 1 below.
        ASSERT_GE(lines.size(), 2u) << run.err;
        // An empty firstLine leaves the wording unchecked, as for the unknown format; the status
        // and the usage line are still compared.
        if (!c.firstLine.empty()) EXPECT_EQ(lines[0], c.firstLine);
        EXPECT_EQ(lines[1], "Usage: murmel session export [OPTIONS] session");
        // The target named by the --output cases must not have been made before the options were
        // refused.
        EXPECT_FALSE(fs::exists(meeting.home() / "x.md"));
        EXPECT_TRUE(exportNames(meeting.session()).empty());
    }
    // --all alone is accepted.
    EXPECT_EQ(meeting.exportWith({"--all"}).status, 0);
}

TEST(SessionExport, EachFormatGoesToStandardOutputAsRenderedWithItsNotesAfter) {
    const ExportMeeting meeting;
    for (const auto& [format, raw] : {std::pair{ExportFormat::md, "md"}, std::pair{ExportFormat::json, "json"},
                                      std::pair{ExportFormat::txt, "txt"}}) {
        SCOPED_TRACE(raw);
        // Rendered from the same session and store as the tool reads, so the output can be
        // compared byte for byte.
        const RenderedExport expected = meeting.rendered(format);
        // By the session's ID, found in the sessions folder.
        const ToolRun run = meeting.exportWith({"--format", raw}, meeting.tool.meeting.id());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected.data);
        EXPECT_NE(run.out.find("Ada Lovelace"), std::string::npos) << run.out;
        // Without a note, the comparison below would hold for two empty texts and show nothing
        // about where notes go.
        ASSERT_FALSE(expected.diagnostics.notes().empty());
        EXPECT_EQ(run.err, noteLines(expected.diagnostics));
    }
    // Nothing is written to the session.
    EXPECT_TRUE(exportNames(meeting.session()).empty());
}

TEST(SessionExport, AnOutputFileIsMadeNewAndNeverReplacesAnEntry) {
    const ExportMeeting meeting;
    const fs::path home = meeting.home();
    // The tool writes into this folder through "~", so the test makes sure it is there first.
    fs::create_directories(home);
    const std::string json = meeting.rendered(ExportFormat::json).data;

    // "~" is the home folder; the path printed is the one written.
    const ToolRun made = meeting.exportWith({"--format", "json", "-o", "~/out.json"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, (home / "out.json").string() + "\n");
    EXPECT_EQ(readFile(home / "out.json"), json);
    struct stat status {};
    ASSERT_EQ(::stat((home / "out.json").c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 lets the owner read and
    // write and gives nobody else access.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The link's target does not exist, so a check that follows links would take the name to be
    // free. The entry itself still occupies the name and has to be refused.
    fs::create_symlink(home / "nowhere.json", home / "dangling.json");
    writeFile(home / "taken.json", "mine");
    const struct {
        std::string what;
        fs::path target;
    } taken[] = {
        {"the file it made", home / "out.json"},
        {"a file of the user's", home / "taken.json"},
        {"a dangling link", home / "dangling.json"},
    };
    // Each target is tried with valid options and a session that exports well, so the taken name
    // is the one reason left for status 1.
    for (const auto& c : taken) {
        SCOPED_TRACE(c.what);
        const ToolRun again = meeting.exportWith({"--format", "json", "--output", c.target.string()});
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.out, "");
        EXPECT_EQ(again.err, "Error: " + c.target.string() +
                                 " already exists; Murmel never replaces a file here. Choose another name.\n");
    }
    // Besides the message, the entries themselves must be untouched: the same contents, and a link
    // that is still a link to the same place.
    EXPECT_EQ(readFile(home / "out.json"), json);
    EXPECT_EQ(readFile(home / "taken.json"), "mine");
    EXPECT_TRUE(fs::is_symlink(home / "dangling.json"));
    EXPECT_EQ(fs::read_symlink(home / "dangling.json"), home / "nowhere.json");
    // A write that followed the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(home / "nowhere.json"));
}

TEST(SessionExport, AllRewritesTheExportsFolderAndKeepsAHandEditedCopy) {
    const ExportMeeting meeting;
    const fs::path exports = SessionPaths::exports(meeting.session());
    const ToolRun first = meeting.exportWith({"--all"});
    EXPECT_EQ(first.status, 0) << first.err;
    // With --all, standard output names the folder and carries none of the transcript.
    EXPECT_EQ(first.out, exports.string() + "\n");
    EXPECT_EQ(readFile(exports / "transcript.txt"), meeting.rendered(ExportFormat::txt).data);
    // Several formats are written, yet the notes are expected a single time, as one format alone
    // reports them.
    EXPECT_EQ(first.err, noteLines(meeting.rendered(ExportFormat::txt).diagnostics));

    // Changes a file the first run wrote, so that the second run finds contents that are not its
    // own.
    writeFile(exports / "transcript.md", "# My own notes\n");
    const ToolRun second = meeting.exportWith({"--all"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, exports.string() + "\n");
    std::vector<std::string> kept;
    // The copy's full name is not fixed here, so it is found by its prefix. Exactly one is
    // expected, since transcript.md is the one file that was edited; the other formats are
    // rewritten without a copy.
    for (const auto& name : exportNames(meeting.session())) {
        if (name.starts_with("edited-")) kept.push_back(name);
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ends_with(".md")) << kept[0];
    EXPECT_EQ(readFile(exports / kept[0]), "# My own notes\n");
    // The usual name holds the fresh export again, while the user's text lives on under the kept
    // name.
    EXPECT_EQ(readFile(exports / "transcript.md"), meeting.rendered(ExportFormat::md).data);
    const auto lines = linesOf(second.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Your edited transcript.md was kept as exports/" + kept[0] + ".");
    // The message about the kept copy comes first and the usual notes follow, with nothing else in
    // between or after.
    EXPECT_EQ(second.err, lines[0] + "\n" + noteLines(meeting.rendered(ExportFormat::md).diagnostics));
}

TEST(SessionExport, ASessionIDIsLookedUpOnlyInTheSessionsFolder) {
    const ExportMeeting meeting;
    TemporaryFolder elsewhere;
    auto environment = meeting.tool.environment();
    // Points the tool at an empty sessions folder while the meeting stays where it was, so its ID
    // can no longer be found there.
    environment["AUREN_DATA_DIR"] = elsewhere.path().string();
    const ToolRun byID =
        runMurmel({"session", "export", meeting.tool.meeting.id(), "--format", "txt"}, environment);
    EXPECT_EQ(byID.status, 1);
    EXPECT_EQ(byID.err, "Error: There is no session " + meeting.tool.meeting.id() + " in " +
                            elsewhere.path().string() + ". Give the path to its .auren folder instead.\n");
    // The same environment with the full path works, because a path does not depend on the
    // sessions folder.
    const ToolRun byPath =
        runMurmel({"session", "export", meeting.session().string(), "--format", "txt"}, environment);
    EXPECT_EQ(byPath.status, 0) << byPath.err;
    EXPECT_EQ(byPath.out, meeting.rendered(ExportFormat::txt).data);
}

TEST(SessionExport, AMeetingWithoutATranscriptIsRefusedWithWhatMakesOne) {
    const SessionFolders folders;
    const BuiltSession killed = folders.interrupted({.seconds = 2});
    const BuiltSession recording = folders.interrupted({.seconds = 2});
    // Both interrupted sessions are built alike, and this writer is what sets them apart. It must
    // stay in scope until the loop ends, or the second case would no longer be one that is still
    // recording.
    const auto writer = SessionFolders::childWriter(recording.folder);
    const BuiltSession unspoken = folders.finished({.seconds = 2});
    struct Case {
        const char* name;
        BuiltSession session;
        std::string error;
    };
    // Each case is run with two choices of format and two ways to name the session, which makes
    // four runs, and all four must give the same message. The reason for a refusal therefore
    // depends on the session's state and not on how it was asked for.
    const std::vector<Case> cases{
        {"killed", killed,
         "This session was not finished properly, so it has no transcript to export yet; run murmel session recover " +
             killed.id + " first to make one."},
        {"still recording", recording,
         "This meeting is still recording or being saved, so it has no transcript to export yet; try again once it "
         "is saved."},
        // A finished meeting is not one to recover.
        {"finished", unspoken, "This meeting has no transcript yet. Transcribe it before labelling speakers."},
    };
    for (const Case& c : cases) {
        // Taken before the four runs and compared after them, so a refusal that changed the
        // session's files would be caught.
        const auto before = sessionFiles(c.session.folder);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"--format", "md"}, std::vector<std::string>{"--all"}}) {
            for (const std::string& named : {c.session.folder.string(), c.session.id}) {
                std::vector<std::string> arguments{"session", "export", named};
                arguments.insert(arguments.end(), options.begin(), options.end());
                const ToolRun run = runMurmel(arguments, folders.environment());
                EXPECT_EQ(run.status, 1) << c.name << " " << options.front();
                EXPECT_EQ(run.out, "") << c.name;
                EXPECT_EQ(run.err, "Error: " + c.error + "\n") << c.name << " " << options.front();
            }
        }
        EXPECT_EQ(sessionFiles(c.session.folder), before) << c.name;
    }
}

TEST(SessionExport, APeopleStoreThatCannotBeReadNamesNobody) {
    const ExportMeeting meeting;
    // Cut off after the key, so the file is there but cannot be parsed as JSON.
    writeFile(meeting.tool.support() / "Speakers" / "profiles.json", "{\"schemaVersion\":");
    const ToolRun run = meeting.exportWith({"--format", "txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Expects what is rendered with no profile names and with recognition not allowed. The export
    // still succeeds with status 0; a broken store costs the names but not the transcript.
    EXPECT_EQ(run.out, SessionExports::renderChecked(ExportFormat::txt, meeting.session(), {}, false, {.summaries = {}, .env = testsupport::testEnv()}).data);
    EXPECT_EQ(run.out.find("Ada Lovelace"), std::string::npos) << run.out;
}

}  // namespace SessionExportTests
}  // namespace auren
