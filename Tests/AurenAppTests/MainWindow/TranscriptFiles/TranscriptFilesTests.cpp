/*
 * Exercises saving, previewing, opening, updating and cleaning up a meeting's transcript files,
 * against real folders on disk. A rig puts a real Meetings pane over a temporary sessions folder
 * and routes each claim on a meeting through a real registry, which reports back into the pane's
 * list of running work. A test shows the pane, waits for its read to settle, starts an operation
 * on a listed row, settles again and then looks at the files, the boxes and the claims. File work
 * finishes only while the rig pumps the main executor, so checks made before settling see an
 * operation still holding its meeting.
 */
#include "AurenApp/MainWindow/TranscriptFiles/TranscriptFiles.hpp"

#include <errno.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppDisplay.hpp"
#include "AurenApp/MainWindow/TranscriptFiles/TranscriptPreviewWindow.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRun.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/LockHolderProcess.hpp"

namespace auren {
namespace TranscriptFilesTests {

namespace fs = std::filesystem;
using apptests::MeetingsPaneFixture;
using apptests::paneHour;

const std::string idA = "00000000-0000-4000-8000-0000000001A1";
const std::string idB = "00000000-0000-4000-8000-0000000001B1";
// The same words serve as the name of a claim, as the work shown in the meeting's row and inside
// the text of a refusal, so the tests compare all three with this one string.
const std::string savingText = "Saving the transcript\u2026";
const std::string cleaningText = "Cleaning up\u2026";

std::string readWhole(const fs::path& path) {
    // A file that cannot be opened gives an empty string, so callers check for content and not
    // just for the absence of an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    // Makes the folders above the file first; a stream does not create them and would fail without
    // a word.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    // Hidden names are listed too, so a leftover temporary file shows up in a comparison whatever
    // it is called.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Finds the field by the object name Qt gives it inside its own file dialog. A platform's native
// dialog has no such child, so the result is null unless the panel uses Qt's.
QLineEdit* nameField(QFileDialog& panel) { return panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// A box the side class showed, as the user reads it.
struct Sheet {
    std::string title;
    std::string text;
    bool windowModal = false;
};

// A Meetings pane over a real sessions folder whose uses go through a real
// registry of sessions in use (its changes pushed into the pane's running
// operations, as the app does), with the transcript files' side class
// installed on it.
class FilesRig {
public:
    // Only a pointer to the environment is kept, and it is first used when the pane is built. An
    // environment passed in must outlive the rig, so tests declare it before the rig.
    explicit FilesRig(const SystemEnv* env = nullptr) : env_(env != nullptr ? env : &testsupport::testEnv()) {}
    ~FilesRig() {
        files_ = nullptr;
        pane_.reset();
        // Work still queued for the main executor runs here, while the fixture and the registry
        // exist. Claims that end now reach onChanged, which finds no pane and does nothing.
        fixture.main().runUntilIdle();
    }
    FilesRig(const FilesRig&) = delete;
    FilesRig& operator=(const FilesRig&) = delete;

    MeetingsPaneFixture fixture;
    // Declared before `pane_`, so it is destroyed after it and the pane can still release claims
    // on its way out. The check for a pane is needed because claims can end before one is built or
    // after it is dropped.
    SessionUses uses{SessionUses::Setup{.onChanged = [this] {
        if (pane_) pane_->setRunning(uses.sessionsInUse());
    }}};
    std::vector<std::pair<std::string, MeetingRenameRequest>> renames;
    // Runs after a rename is recorded.
    std::function<void(const SessionSummary&, const MeetingRenameRequest&)> onRename;
    std::vector<QUrl> opened;

    // Built at the first call, so a test can fill the sessions folder first. Nearly every helper
    // goes through here, which means that calling one after dropPane() makes a new pane.
    MeetingsPane& pane() {
        if (!pane_) {
            MeetingsPane::Request request = fixture.request();
            request.beginUsing = [this](const std::string& id, const std::string& use) {
                return uses.beginUsing(id, use);
            };
            request.endUsing = [this](const std::string& id) { uses.endUsing(id); };
            pane_ = std::make_unique<MeetingsPane>(std::move(request));
            files_ = TranscriptFiles::install(
                *pane_, TranscriptFiles::Request{
                            .env = *env_,
                            .people = pane_->request().catalog.people,
                            .runRename =
                                [this](const SessionSummary& meeting, const MeetingRenameRequest& asked) {
                                    // Recording is all that happens by default: no tool runs and
                                    // no file changes. A test that wants the real effect sets
                                    // onRename.
                                    renames.emplace_back(meeting.id, asked);
                                    if (onRename) onRename(meeting, asked);
                                },
                            .openUrl =
                                [this](const QUrl& url) {
                                    opened.push_back(url);
                                    // Reports success for every address without opening anything
                                    // on the desktop.
                                    return true;
                                },
                        });
        }
        return *pane_;
    }
    TranscriptFiles& files() {
        pane();
        return *files_;
    }
    // The pane goes, with the side class it holds.
    void dropPane() {
        // The pane owns the side class, so this pointer is cleared before the reset and never left
        // pointing at a deleted object.
        files_ = nullptr;
        pane_.reset();
    }

    // Runs the main executor until no read and no file work runs.
    bool settle() {
        pane();
        return testsupport::waitUntil([&] {
            fixture.main().runUntilIdle();
            // All three are needed. A read or a piece of file work can be over while its follow-up
            // still waits in the executor, and such a follow-up can start another read.
            return !pane_->loading() && files_->working() == 0 && fixture.main().pendingCount() == 0;
        });
    }
    bool showAndSettle() {
        pane().sectionDidShow();
        return settle();
    }
    SessionSummary row(const std::string& id) {
        for (const auto& session : pane().sessions()) {
            // Returned by value, so the summary stays good when the list is read again in the
            // middle of a test.
            if (session.id == id) return session;
        }
        // Marks the test as failed but does not stop it; the caller goes on with an empty summary.
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    // The boxes shown on the pane's window, oldest first.
    std::vector<Sheet> sheets() {
        std::vector<Sheet> shown;
        // Looked up on the window and by the name the side class gives its boxes, so alerts of the
        // pane itself are not counted.
        for (QMessageBox* box : pane().window()->findChildren<QMessageBox*>(QString::fromUtf8(TranscriptFiles::sheetName))) {
            shown.push_back(Sheet{box->text().toStdString(), box->informativeText().toStdString(),
                                  box->windowModality() == Qt::WindowModal});
        }
        return shown;
    }

private:
    const SystemEnv* env_;
    std::unique_ptr<MeetingsPane> pane_;
    TranscriptFiles* files_ = nullptr;
};

// A finished, labelled meeting "Standup" in the rig's sessions folder; its ID.
std::string labelledMeeting(FilesRig& rig) {
    // Built in the rig's own sessions folder, so the pane lists it at its next read. Call this
    // before showAndSettle(), or row() will not find the ID.
    testsupport::LabelledSession session(rig.fixture.root());
    session.label({"S1", "S2", "S1"});
    session.close();
    return session.id();
}

TEST(TranscriptFiles, SuggestsANameStemAndTellsWhatHoldsAMeeting) {
    std::string accentAtHundred(99, 'a');
    // Makes 99 letters, an "e" and a combining accent: 100 characters as a reader sees them, but
    // 101 code points. A cut after 100 code points would leave a bare "e".
    accentAtHundred += "e\u0301";
    const struct {
        std::string title;
        std::string name;
    } names[] = {
        {"Team sync: Q3/Q4", "Team sync- Q3-Q4"},
        {"     ", "Transcript"},
        {std::string(150, 'x'), std::string(100, 'x')},
        // The 100th character is an e with a combining accent: kept whole.
        {accentAtHundred + "bbb", accentAtHundred},
    };
    for (const auto& each : names) {
        SCOPED_TRACE(each.title);
        EXPECT_EQ(TranscriptFiles::fileName(each.title).toStdString(), each.name);
    }

    const struct {
        std::optional<std::string> operation;
        std::string text;
    } uses[] = {
        {savingText, "Murmel is working on this meeting (Saving the transcript\u2026). Try again when it finishes."},
        {std::nullopt, "Murmel is working on this meeting. Try again when it finishes."},
    };
    for (const auto& each : uses) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(TranscriptFiles::inUseText(each.operation), each.text);
    }
}

TEST(TranscriptFiles, OnlyARegularFileItselfCountsAsATranscriptFile) {
    testsupport::TemporaryFolder folder;
    writeText(folder.path() / "file.md", "# Notes\n");
    // The link points to a file that would pass by itself. It has to be refused all the same, so
    // the check looks at the entry and does not follow it.
    fs::create_symlink(folder.path() / "file.md", folder.path() / "link.md");
    fs::create_directory(folder.path() / "folder.md");
    const struct {
        const char* name;
        bool regular;
    } cases[] = {{"file.md", true}, {"link.md", false}, {"folder.md", false}, {"missing.md", false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(TranscriptFiles::isRegularFile(folder.path() / each.name), each.regular);
    }
}

TEST(TranscriptFiles, TheSavePanelOffersMarkdownAndPlainTextAndSwapsTheTypedExtension) {
    FilesRig rig;
    rig.fixture.meeting(idA, "Team sync: Q3/Q4", paneHour);
    ASSERT_TRUE(rig.showAndSettle());
    QFileDialog* panel = rig.files().saveTranscript(rig.row(idA));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->parentWidget(), rig.pane().window());
    // Qt's own dialog is required here, as the test and the extension swap work on its name field.
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(panel->testOption(QFileDialog::ReadOnly)) << "folders may be made";
    EXPECT_EQ(panel->nameFilters(),
              (QStringList{QStringLiteral("Markdown (.md) (*.md)"), QStringLiteral("Plain text (.txt) (*.txt)")}));
    ASSERT_NE(nameField(*panel), nullptr);
    EXPECT_EQ(nameField(*panel)->text().toStdString(), "Team sync- Q3-Q4.md");

    // A name typed by the user takes the place of the suggested one. The swap below has to keep
    // the stem "Notes" and change only the ending.
    nameField(*panel)->setText(QStringLiteral("Notes.md"));
    const struct {
        int filter;
        const char* shown;
    } choices[] = {{1, "Notes.txt"}, {0, "Notes.md"}};
    for (const auto& each : choices) {
        SCOPED_TRACE(each.shown);
        const QString filter = panel->nameFilters().at(each.filter);
        panel->selectNameFilter(filter);
        // Qt sends this signal when a user picks a filter. Selecting one from code is only half of
        // that, so the test sends it by hand.
        Q_EMIT panel->filterSelected(filter);
        EXPECT_EQ(nameField(*panel)->text().toStdString(), each.shown);
    }
    // Opening the panel takes no claim on the meeting. A claim begins with the write, so a panel
    // left open does not block other work.
    panel->reject();
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.uses.sessionsInUse().empty()) << "a cancelled panel claims nothing";
}

TEST(TranscriptFiles, TheAcceptedPanelWritesTheChosenFormat) {
    FilesRig rig;
    const std::string id = labelledMeeting(rig);
    ASSERT_TRUE(rig.showAndSettle());
    testsupport::TemporaryFolder folder;
    const struct {
        int filter;
        const char* file;
        bool markdown;
    } cases[] = {{1, "Standup.txt", false}, {0, "Standup.md", true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file);
        QFileDialog* panel = rig.files().saveTranscript(rig.row(id));
        // The panel is pointed at the scratch folder, because the name typed below carries no
        // path.
        panel->setDirectory(QString::fromStdString(folder.path().string()));
        const QString filter = panel->nameFilters().at(each.filter);
        panel->selectNameFilter(filter);
        Q_EMIT panel->filterSelected(filter);
        nameField(*panel)->setText(QString::fromUtf8(each.file));
        // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
        // call is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(panel)->accept();
        // Waiting here also ends the first save's claim. Without it the second round could be
        // refused as a meeting in use.
        ASSERT_TRUE(rig.settle());
        const std::string saved = readWhole(folder.path() / each.file);
        EXPECT_FALSE(saved.empty());
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the text begins with a Markdown heading. The plain text form must not.
        EXPECT_EQ(saved.rfind("# ", 0) == 0, each.markdown) << saved.substr(0, 200);
        EXPECT_TRUE(rig.sheets().empty());
    }
}

TEST(TranscriptFiles, SavingReplacesAFileOwnerOnlyAndWritesThroughALinkedFolder) {
    FilesRig rig;
    const std::string id = labelledMeeting(rig);
    ASSERT_TRUE(rig.showAndSettle());
    testsupport::TemporaryFolder folder;
    fs::create_directory(folder.path() / "target");
    fs::create_directory_symlink(folder.path() / "target", folder.path() / "link");
    writeText(folder.path() / "target" / "Notes.md", "old text");
    // The old file can be read by everyone. The saved transcript has to end up readable and
    // writable by its owner only, so this wider mode must not carry over to it.
    fs::permissions(folder.path() / "target" / "Notes.md", fs::perms::owner_all | fs::perms::group_read |
                                                               fs::perms::others_read);
    const struct {
        const char* name;
        fs::path chosen;
        fs::path written;
    } cases[] = {
        {"over an existing file", folder.path() / "target" / "Notes.md", folder.path() / "target" / "Notes.md"},
        {"through a linked folder", folder.path() / "link" / "Plan.md", folder.path() / "target" / "Plan.md"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        rig.files().write(ExportFormat::md, rig.row(id), each.chosen);
        ASSERT_TRUE(rig.settle());
        const std::string saved = readWhole(each.written);
        EXPECT_NE(saved, "old text");
        EXPECT_EQ(saved.rfind("# ", 0), 0U) << saved.substr(0, 200);
        EXPECT_EQ(fs::symlink_status(each.written).type(), fs::file_type::regular);
        EXPECT_EQ(fs::status(each.written).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link")) << "the link itself is kept";
    // Exactly the two saved files: no temporary file is left from either write, and the second did
    // not disturb the first.
    EXPECT_EQ(entries(folder.path() / "target"), (std::set<std::string>{"Notes.md", "Plan.md"}));
    EXPECT_TRUE(rig.sheets().empty());
    EXPECT_TRUE(rig.uses.sessionsInUse().empty());
}

TEST(TranscriptFiles, AFailedWriteIsToldWithItsSentenceAndLeavesNoPartialFile) {
    // A folder that refuses the new file as a read-only one does (the
    // refusal is also injected, for a run as the superuser).
    const SystemEnv refusing = testsupport::envWithHooks(FileHooks{.failCall = [](const std::string& call) {
        // Fails only the rename that involves Notes.md; 0 lets every other call through. The
        // refusal thus comes at the last step, when a temporary file may already have been written
        // and has to be cleaned up.
        return call.rfind("rename ", 0) == 0 && call.find("Notes.md") != std::string::npos ? EROFS : 0;
    }});
    FilesRig rig(&refusing);
    const std::string id = labelledMeeting(rig);
    ASSERT_TRUE(rig.showAndSettle());
    testsupport::TemporaryFolder folder;
    fs::create_directory(folder.path() / "locked");
    // Readable and searchable but not writable, so no entry can be added. The superuser is not
    // held back by this mode, which is why the hook above is needed too.
    fs::permissions(folder.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    rig.files().write(ExportFormat::md, rig.row(id), folder.path() / "locked" / "Notes.md");
    ASSERT_TRUE(rig.settle());
    const std::vector<Sheet> sheets = rig.sheets();
    // Put back before the first fatal assertion. An early return would otherwise leave a folder
    // that the temporary folder's clean-up cannot empty.
    fs::permissions(folder.path() / "locked", fs::perms::owner_all);
    ASSERT_EQ(sheets.size(), 1U);
    EXPECT_EQ(sheets[0].title, "Murmel could not save the transcript.");
    // These are the system's own words for EROFS, the code the hook returns, so the user is told
    // the actual cause and not just that saving failed.
    EXPECT_NE(sheets[0].text.find("Read-only file system"), std::string::npos) << sheets[0].text;
    EXPECT_TRUE(sheets[0].windowModal);
    EXPECT_TRUE(entries(folder.path() / "locked").empty()) << "nothing written, no temporary file left";
    EXPECT_TRUE(rig.uses.sessionsInUse().empty()) << "the claim ends with the failure";
}

TEST(TranscriptFiles, AMeetingSavedOrCleanedUpRefusesTheOtherWithTheOperationThatHoldsIt) {
    const struct {
        const char* name;
        bool saveFirst;
        std::string holding;
        std::string refusedTitle;
    } cases[] = {
        {"clean up during a save", true, savingText, "Murmel could not clean up this meeting."},
        {"save during a clean-up", false, cleaningText, "Murmel could not save the transcript."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        FilesRig rig;
        const std::string id = labelledMeeting(rig);
        ASSERT_TRUE(rig.showAndSettle());
        testsupport::TemporaryFolder folder;
        const SessionSummary meeting = rig.row(id);
        if (each.saveFirst) {
            // Not followed by settle() on purpose. The claim is taken before the call returns,
            // while the end of the work needs the main executor to run, so the meeting is certain
            // to be in use at the next step.
            rig.files().write(ExportFormat::md, meeting, folder.path() / "Notes.md");
        } else {
            rig.files().cleanUp(meeting);
        }
        // The first operation runs: the list shows it as the meeting's work.
        ASSERT_EQ(rig.pane().work().running.count(id), 1U);
        EXPECT_EQ(rig.pane().work().running.at(id), each.holding);
        if (each.saveFirst) {
            // Refused on the spot with a box. The title names what was asked for now, and the text
            // names the work that holds the meeting. For a clean-up during a save that reads
            // "could not clean up" above "(Saving the transcript…)".
            rig.files().cleanUp(meeting);
        } else {
            rig.files().write(ExportFormat::md, meeting, folder.path() / "Notes.md");
        }
        const std::vector<Sheet> sheets = rig.sheets();
        ASSERT_EQ(sheets.size(), 1U);
        EXPECT_EQ(sheets[0].title, each.refusedTitle);
        EXPECT_EQ(sheets[0].text, "Murmel is working on this meeting (" + each.holding +
                                      "). Try again when it finishes.");

        ASSERT_TRUE(rig.settle());
        EXPECT_TRUE(rig.pane().work().running.empty()) << "the claim ends with the operation";
        // True only where the save came first. In the other case the refused save must not be
        // queued and carried out after the clean-up.
        EXPECT_EQ(fs::exists(folder.path() / "Notes.md"), each.saveFirst) << "the refused save wrote nothing";
        // Still the one refusal: the operation that held the meeting finished without a box of its
        // own.
        EXPECT_EQ(rig.sheets().size(), 1U);
    }
}

TEST(TranscriptFiles, TheClaimEndsWhenTheWorkComesBackAfterThePaneWent) {
    FilesRig rig;
    const std::string id = labelledMeeting(rig);
    ASSERT_TRUE(rig.showAndSettle());
    testsupport::TemporaryFolder folder;
    rig.files().write(ExportFormat::md, rig.row(id), folder.path() / "Notes.md");
    ASSERT_EQ(rig.uses.use(id), savingText);
    // The pane and its side class go while the save is still counted as running, so the claim's
    // end must not depend on either being there.
    rig.dropPane();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // settle() cannot be used here: it asks for the pane and would build a new one. The
        // executor is run by hand until the registry is empty.
        rig.fixture.main().runUntilIdle();
        return rig.uses.sessionsInUse().empty();
    })) << "the meeting would stay in use for good";
}

TEST(TranscriptFiles, ShowTranscriptFileReloadsTheOpenWindowWithTheNextMeeting) {
    FilesRig rig;
    const fs::path alpha = rig.fixture.meeting(idA, "Alpha", paneHour);
    const fs::path beta = rig.fixture.meeting(idB, "Beta", 2 * paneHour);
    // The headings differ from the meetings' titles, so finding "Alpha review" shows that the
    // file's text is on view and not just the name from the list.
    writeText(alpha / "exports" / "transcript.md", "# Alpha review\n\nFirst words.\n");
    writeText(beta / "exports" / "transcript.md", "# Beta planning\n\nOther words.\n");
    // The cast picks QWidget's show() by name. The pane itself goes on screen, since leaving the
    // section is part of the test.
    static_cast<QWidget&>(rig.pane()).show();
    ASSERT_TRUE(rig.showAndSettle());

    rig.files().preview(rig.row(idA));
    TranscriptPreviewWindow* window = rig.files().previewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->browser()->isReadOnly());
    // Checked right after the call without settling, so the preview reads the file before it
    // returns.
    EXPECT_NE(window->browser()->toPlainText().toStdString().find("Alpha review"), std::string::npos);
    EXPECT_EQ(rig.files().previewURL(), alpha / "exports" / "transcript.md");

    rig.files().preview(rig.row(idB));
    EXPECT_EQ(rig.files().previewWindow(), window) << "the open window is reloaded in place";
    EXPECT_TRUE(window->isVisible());
    const std::string shown = window->browser()->toPlainText().toStdString();
    EXPECT_NE(shown.find("Beta planning"), std::string::npos) << shown;
    // The first meeting's text has to be replaced, not added to.
    EXPECT_EQ(shown.find("Alpha"), std::string::npos) << shown;
    EXPECT_EQ(rig.files().previewURL(), beta / "exports" / "transcript.md");
    EXPECT_EQ(window->windowTitle().toStdString(), "Beta \u2014 transcript.md");

    // Leaving the section hides it.
    rig.pane().sectionDidHide();
    EXPECT_FALSE(window->isVisible());
}

TEST(TranscriptFiles, ATranscriptFileThatIsNoRegularFileIsNeitherShownNorOpened) {
    enum class Kind { regular, link, folder, none };
    const struct {
        const char* name;
        Kind kind;
        bool shown;
    } cases[] = {
        {"a regular file", Kind::regular, true},
        {"a symbolic link to a Markdown file", Kind::link, false},
        {"a folder", Kind::folder, false},
        {"no file", Kind::none, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        FilesRig rig;
        // Each kind gets a rig of its own, as a preview window opened for the regular file would
        // still be there in the next round.
        const fs::path session = rig.fixture.meeting(idA, "Alpha", paneHour);
        const fs::path file = session / "exports" / "transcript.md";
        fs::create_directories(file.parent_path());
        testsupport::TemporaryFolder elsewhere;
        // Lies outside the session folder and is perfectly readable. When the link to it is
        // refused, the reason is the link and not a broken target.
        writeText(elsewhere.path() / "other.md", "# Somebody else's file\n");
        switch (each.kind) {
            case Kind::regular: writeText(file, "# Alpha\n"); break;
            case Kind::link: fs::create_symlink(elsewhere.path() / "other.md", file); break;
            case Kind::folder: fs::create_directory(file); break;
            case Kind::none: break;
        }
        ASSERT_TRUE(rig.showAndSettle());
        rig.files().preview(rig.row(idA));
        EXPECT_EQ(rig.files().previewWindow() != nullptr, each.shown);
        EXPECT_EQ(rig.files().previewURL().has_value(), each.shown);
        // Showing inside the app and opening in another program apply the same rule, and the
        // result tells the caller whether the file was handed over. For the three refused kinds no
        // address may reach openUrl.
        EXPECT_EQ(rig.files().viewTranscript(rig.row(idA)), each.shown);
        if (each.shown) {
            ASSERT_EQ(rig.opened.size(), 1U);
            EXPECT_EQ(rig.opened[0], QUrl::fromLocalFile(QString::fromStdString(file.string())));
        } else {
            EXPECT_TRUE(rig.opened.empty());
        }
    }
}

TEST(TranscriptFiles, UpdateTranscriptFilesAsksTheToolToKeepTheNamingOfAListedRenameableMeeting) {
    FilesRig rig;
    rig.fixture.meeting(idA, "Standup", paneHour);
    // A folder whose manifest does not read: listed, but never renamed.
    const fs::path damaged = rig.fixture.root() / (idB + ".auren");
    // The folder ends in .auren, so the list takes it up and counts two rows, though its manifest
    // is not valid JSON. With no readable naming to keep, it must not be sent to the tool.
    writeText(damaged / "manifest.json", "{ not json");
    ASSERT_TRUE(rig.showAndSettle());
    ASSERT_EQ(rig.pane().sessions().size(), 2U);

    const struct {
        const char* name;
        std::string id;
        std::optional<MeetingRenameRequest> asked;
    } cases[] = {
        {"a meeting the user named", idA, MeetingRenameRequest::user("Standup")},
        {"a damaged meeting", idB, std::nullopt},
        {"a meeting no longer listed", "00000000-0000-4000-8000-0000000001C1", std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The rig is shared by the cases, so the record is emptied; the first case's request would
        // otherwise count in the next ones.
        rig.renames.clear();
        rig.files().updateTranscriptFiles(each.id);
        if (each.asked) {
            ASSERT_EQ(rig.renames.size(), 1U);
            EXPECT_EQ(rig.renames[0].first, each.id);
            EXPECT_EQ(rig.renames[0].second, *each.asked);
        } else {
            EXPECT_TRUE(rig.renames.empty());
        }
    }
}

TEST(TranscriptFiles, UpdateTranscriptFilesThroughTheToolClearsTheOutOfDateNoteAtTheNextRead) {
    ASSERT_TRUE(fs::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    const std::string staleNote =
        "The transcript files are out of date; choose Update Transcript Files from the \u00B7\u00B7\u00B7 at the "
        "top of the Meetings section.";
    FilesRig rig;
    // A labelled meeting whose transcript files were never written.
    const std::string id = labelledMeeting(rig);
    ASSERT_TRUE(rig.showAndSettle());
    // The list's read already finds the files out of date, before any command is given. Without
    // this the check at the end would prove nothing.
    ASSERT_TRUE(rig.pane().staleFiles().contains(id));
    rig.pane().reloadRows({id}, false);
    ASSERT_NE(rig.pane().views().statusLabel->text().toStdString().find(staleNote), std::string::npos);

    testsupport::TemporaryFolder scratch;
    apptests::RunResult run;
    // Runs the real tool and waits for it inside the callback, so the files are there when
    // updateTranscriptFiles() returns. It gets a fresh home folder, which keeps the user's own
    // settings out of the test.
    rig.onRename = [&](const SessionSummary& meeting, const MeetingRenameRequest& asked) {
        run = apptests::runProgram(AUREN_MURMEL_PATH, MeetingRenameRun::arguments(meeting.directory, asked, meeting.id),
                                   apptests::AppDisplay::shared().freshHome("update-files"),
                                   scratch.path() / "printed.json");
    };
    rig.files().updateTranscriptFiles(id);
    ASSERT_EQ(rig.renames.size(), 1U);
    // The tool's output is added to the failure message, as its exit status alone would not tell
    // what went wrong.
    ASSERT_EQ(run.status, 0) << run.output;
    // The row is looked up by ID again, which also shows that the update left the meeting in the
    // list.
    const fs::path session = rig.row(id).directory;
    for (const char* extension : {"md", "json", "txt"}) {
        SCOPED_TRACE(extension);
        EXPECT_TRUE(TranscriptFiles::isRegularFile(session / "exports" / (std::string("transcript.") + extension)));
    }

    // The rename's end reads the list again.
    rig.pane().refresh();
    ASSERT_TRUE(rig.settle());
    EXPECT_FALSE(rig.pane().staleFiles().contains(id));
    EXPECT_EQ(rig.pane().views().statusLabel->text().toStdString().find(staleNote), std::string::npos)
        << rig.pane().views().statusLabel->text().toStdString();
}

TEST(TranscriptFiles, CleanUpRemovesOnlyTheDerivedFilesAndRefreshesTheListEitherWay) {
    const struct {
        const char* name;
        bool leaseHeldElsewhere;
    } cases[] = {{"a free meeting", false}, {"a meeting another process works on", true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        FilesRig rig;
        const fs::path session = rig.fixture.meeting(idA, "Standup", paneHour);
        writeText(session / "derived" / "cache" / "words.json", "{}");
        writeText(session / "exports" / "transcript.md", "# Standup\n");
        ASSERT_TRUE(rig.showAndSettle());
        // Taken after the first read has settled, so a higher count later can only come from the
        // clean-up.
        const int readsBefore = rig.pane().readsStarted();
        std::optional<testsupport::LockHolderProcess> holder;
        // The lock is held by a second process, as a real conflict would have it. It is taken only
        // after the list was read, and it lasts until the end of this round, so it is still held
        // while the clean-up tries.
        if (each.leaseHeldElsewhere) holder.emplace(session / ".processing.lock");

        rig.files().cleanUp(rig.row(idA));
        // The claim inside this app is granted in both cases. The other process is found out only
        // when the work tries for the lock, so the meeting shows as being cleaned up even when
        // that then fails.
        EXPECT_EQ(rig.pane().work().running.at(idA), cleaningText);
        ASSERT_TRUE(rig.settle());

        EXPECT_GT(rig.pane().readsStarted(), readsBefore) << "the list is read again";
        EXPECT_TRUE(rig.pane().work().running.empty());
        // With the lock held elsewhere, derived/ must be left whole, since the other process may
        // be using it.
        EXPECT_EQ(fs::exists(session / "derived"), each.leaseHeldElsewhere);
        EXPECT_TRUE(fs::exists(session / "exports" / "transcript.md")) << "only derived/ goes";
        const std::vector<Sheet> sheets = rig.sheets();
        if (each.leaseHeldElsewhere) {
            ASSERT_EQ(sheets.size(), 1U);
            EXPECT_EQ(sheets[0].title, "Murmel could not clean up this meeting.");
            // A different sentence from the one for a meeting in use within the app, because here
            // the registry knows nothing of who holds it.
            EXPECT_EQ(sheets[0].text, "Another Murmel process is processing this session.");
        } else {
            EXPECT_TRUE(sheets.empty());
        }
    }
}

}  // namespace TranscriptFilesTests
}  // namespace auren
