/*
 * Checks exporting a review's transcript: the suggested file name, the panel that ties the
 * extension to the chosen format, the save itself and the copy to the clipboard. The naming and
 * format tests call ReviewExport's functions directly, without a review window. The others build a
 * ReviewWindowRig, start the export and pump until its effect shows, because the work may still be
 * running when the call returns. Saves go into a temporary folder and are read back from disk, and
 * failures are read from the window's problem text.
 */
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AurenApp/Review/Window/ExportFormatChooser.hpp"
#include "AurenApp/Review/Window/ReviewExport.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "Review/Window/ReviewWindowFixture.hpp"

namespace auren {
namespace ReviewExportTests {

namespace fs = std::filesystem;
using apptests::ReviewWindowRig;

// Binary mode keeps the bytes as written. A file that can't be opened reads as an empty string, so
// a caller that needs content has to check for it separately.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lookup uses the object name inside Qt's own widget-drawn file dialog. It gives null when the
// panel has no such child, as a native dialog would not.
QLineEdit* nameField(QFileDialog& panel) { return panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

// The ends are trimmed before separators inside the title turn into hyphens: "\tPlan\tB\n" gives
// "Plan-B", with no hyphen at either end. Replacement is one for one, so "\r\n" becomes two
// hyphens. A title with nothing left falls back to "Transcript".
TEST(ReviewExport, SuggestsANameFromTheMeetingTitle) {
    const std::string longTitle(130, 'a');
    const struct {
        std::string title;
        std::string name;
    } cases[] = {
        {"Team: Q3/Q4 plan", "Team- Q3-Q4 plan"},
        {" \t \t ", "Transcript"},
        {"", "Transcript"},
        {"a\\b\r\nc\td", "a-b--c-d"},
        {"  Standup  ", "Standup"},
        {"\tPlan\tB\n", "Plan-B"},
        {longTitle, std::string(100, 'a')},
        // 100 user-perceived characters, each an e with a combining accent.
        {[] {
             // Each letter here is two UTF-16 units, so a limit counted in units would keep 50
             // letters where 100 are expected, and an odd limit could part a letter from its
             // accent.
             std::string accented;
             for (int i = 0; i < 120; ++i) accented += "e\u0301";
             return accented;
         }(),
         [] {
             std::string accented;
             for (int i = 0; i < 100; ++i) accented += "e\u0301";
             return accented;
         }()},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.title);
        EXPECT_EQ(ReviewExport::fileName(each.title).toStdString(), each.name);
    }
}

TEST(ReviewExport, TheFormatChoiceRewritesOnlyTheLastExtension) {
    // A QFileDialog is a widget, and widgets need the application object to exist first.
    apptests::testApplication();
    const QString json = QString::fromUtf8(ExportFormatChooser::choices[2].filter);
    const QString txt = QString::fromUtf8(ExportFormatChooser::choices[1].filter);
    const struct {
        const char* typed;
        QString filter;
        const char* shown;
    } cases[] = {
        {"Notes.md", json, "Notes.json"},
        {"Notes.draft.md", json, "Notes.draft.json"},
        {"Notes", txt, "Notes.txt"},
        {"Notes.json", QString::fromUtf8(ExportFormatChooser::choices[0].filter), "Notes.md"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typed);
        std::unique_ptr<QFileDialog> panel(ReviewExport::makePanel("Notes", nullptr));
        // The unique_ptr owns the panel, so it must not also delete itself when closed.
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(nameField(*panel), nullptr);
        EXPECT_EQ(nameField(*panel)->text().toStdString(), "Notes.md");
        nameField(*panel)->setText(QString::fromUtf8(each.typed));
        panel->selectNameFilter(each.filter);
        // Sent by hand to stand for the user's pick, so the rewriting runs without relying on
        // selectNameFilter to emit it. It works on the text already in the field: "Notes.draft.md"
        // loses just ".md", and "Notes" gains ".txt".
        Q_EMIT panel->filterSelected(each.filter);
        EXPECT_EQ(nameField(*panel)->text().toStdString(), each.shown);
    }
    EXPECT_EQ(ExportFormatChooser::choice(json).format, ExportFormat::json);
    EXPECT_EQ(ExportFormatChooser::choice(QStringLiteral("All files (*)")).format, ExportFormat::md)
        << "an unknown filter is Markdown's";
}

TEST(ReviewExport, SavesThroughALinkedFolderIntoItsTargetOwnerOnly) {
    ReviewWindowRig rig;
    testsupport::TemporaryFolder folder;
    fs::create_directory(folder / "target");
    fs::create_directory_symlink(folder / "target", folder / "link");
    {
        // The inner scope closes the stream, so the old text is on disk before the save replaces
        // it.
        std::ofstream old(folder / "target" / "Notes.md");
        old << "old text";
    }
    ReviewExport(*rig.window).save(ExportFormat::md, folder / "link" / "Notes.md");
    ASSERT_TRUE(rig.pumpUntil([&] { return readWhole(folder / "target" / "Notes.md") != "old text"; }));
    EXPECT_TRUE(fs::is_symlink(folder / "link")) << "the link itself is kept";
    // The mask leaves out the set-id and sticky bits. The mode has to be owner read and write even
    // though a file made with the default mode was there before.
    EXPECT_EQ(fs::status(folder / "target" / "Notes.md").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // An empty or unreadable file would also have ended the wait above, so content is checked on
    // its own.
    EXPECT_FALSE(readWhole(folder / "target" / "Notes.md").empty());
    EXPECT_FALSE(rig.window->problem().has_value());
}

TEST(ReviewExport, AFolderThatIsGoneShowsAsTheProblemAndWritesNothing) {
    ReviewWindowRig rig;
    testsupport::TemporaryFolder folder;
    ReviewExport(*rig.window).save(ExportFormat::txt, folder / "gone" / "Notes.txt");
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->problem().has_value(); }));
    // The message must name the missing folder, so the user can tell which place failed.
    EXPECT_NE(rig.window->problem()->find((folder / "gone").string()), std::string::npos) << *rig.window->problem();
    // The save must not create the missing folder on its way.
    EXPECT_FALSE(fs::exists(folder / "gone"));
}

TEST(ReviewExport, TheSavePanelWritesTheChosenFormat) {
    ReviewWindowRig rig;
    rig.window->setMeetingTitle("Team: Q3/Q4 plan");
    testsupport::TemporaryFolder folder;
    ReviewExport(*rig.window).saveAs();
    auto* panel = rig.window->surface().window()->findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(nameField(*panel)->text().toStdString(), "Team- Q3-Q4 plan.md");
    EXPECT_EQ(panel->nameFilters().size(), 3);

    const QString json = QString::fromUtf8(ExportFormatChooser::choices[2].filter);
    panel->setDirectory(QString::fromStdString(folder.path().string()));
    panel->selectNameFilter(json);
    nameField(*panel)->setText(QStringLiteral("Plan.json"));
    // QFileDialog declares accept() protected while QDialog has it public. The call through the
    // base still reaches the file dialog's override.
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(rig.pumpUntil([&] { return fs::exists(folder / "Plan.json"); }));
    const std::string saved = readWhole(folder / "Plan.json");
    EXPECT_TRUE(nlohmann::json::accept(saved)) << saved.substr(0, 200);
}

TEST(ReviewExport, CopiesTheMarkdownAsText) {
    ReviewWindowRig rig;
    QClipboard* clipboard = QApplication::clipboard();
    // Known text goes in first, so the wait below can tell the copy from whatever the shared
    // clipboard held.
    clipboard->setText(QStringLiteral("before"));
    ReviewExport(*rig.window).copyMarkdown();
    ASSERT_TRUE(rig.pumpUntil([&] { return clipboard->text() != QStringLiteral("before"); }));
    // Just the first word is looked for, so the check doesn't depend on how the Markdown lays out
    // the rest. Without a space, find gives npos and the whole text is used.
    const std::string firstWords = apptests::TurnListFixture::turns().front().words;
    EXPECT_NE(clipboard->text().toStdString().find(firstWords.substr(0, firstWords.find(' '))), std::string::npos)
        << clipboard->text().toStdString();

    // Rendered bytes that are not UTF-8 still give text.
    const QString text = ReviewExport::text("Caf\xe9 \xff\xfe ok");
    EXPECT_TRUE(text.startsWith(QStringLiteral("Caf")));
    // Undecodable bytes turn into the replacement character, while the readable text on both sides
    // survives.
    EXPECT_TRUE(text.contains(QChar(0xFFFD)));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" ok")));
}

}  // namespace ReviewExportTests
}  // namespace auren
