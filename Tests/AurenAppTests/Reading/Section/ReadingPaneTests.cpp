/*
 * Checks how the reading form takes links, files and pasted text, and how the list, the message
 * line and the footer answer. Input reaches the pane by typing, drop, paste, the file dialog or a
 * direct offer. It is parsed after the call returns, so the tests wait for the message or let the
 * loop settle before they read the field, the entries and the selection. Each test, and each row
 * of the drop and paste table, has a Pane of its own, so no reading or message carries over. Two
 * tests also make writes of the list fail, to see what is kept and what the user is told.
 */
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TitleBarFit.hpp"
#include "AurenApp/Reading/Row/ReadingDropView.hpp"
#include "AurenApp/Reading/Section/ReadingList.hpp"
#include "AurenApp/Reading/Section/ReadingPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenAppModelTests/Reading/ReadingControllerHarness.hpp"
#include "Reading/ReadingPaneHarness.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingPaneTests {

namespace fs = std::filesystem;
using ReadingControllerHarness::Controller;
using ReadingListHarness::WriteWatch;

// The refusal expected for a plain http link, whether it was typed or pasted.
const char* const httpsOnly = "Only https:// links can be read. Try the https:// form of the link.";

// The shown pane over a launched controller of its own (its readings'
// making scripted), with a folder of documents.
struct Pane : ReadingPaneHarness::ShownPane {
    // Lies inside the controller's home folder, so a path in it can be written in the short form
    // that starts from home.
    fs::path documents;

    Pane() {
        documents = controller.home.path / "documents";
        fs::create_directories(documents);
    }

    std::string fieldText() const { return pane->field()->text().toStdString(); }
    // Counts the controller's entries and not the table's rows, so it tells what was really added.
    std::size_t count() const { return controller.controller->entries().size(); }
    std::string document(const std::string& name) {
        const fs::path path = documents / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path) << "Some words to read.";
        return path.string();
    }
    static std::string fileURL(const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
    }
    void type(const std::string& text) {
        // Typing replaces what was there. The new text then arrives key by key, so the pane reacts
        // to each edit as it would for a user.
        pane->field()->clear();
        QTest::keyClicks(pane->field(), QString::fromStdString(text));
    }
};

TEST(ReadingPane, MakeAudioFollowsTheFieldAndParsesWhatWasTyped) {
    Pane shown;
    ReadingPane& pane = *shown.pane;
    EXPECT_FALSE(pane.makeButton()->isEnabled());
    shown.type("  \t ");
    EXPECT_FALSE(pane.makeButton()->isEnabled()) << "blanks only";
    // The field was cleared first, so this is one blank and one letter: a single character that
    // isn't blank is enough to enable the button.
    shown.type(" x");
    EXPECT_TRUE(pane.makeButton()->isEnabled());

    // A plain http link: the parser's message in orange, the field kept.
    shown.type("http://example.com/page");
    pane.makeAudio();
    // Has to be checked before the event loop runs again, since the parse's answer enables the
    // button once more.
    EXPECT_FALSE(pane.makeButton()->isEnabled()) << "disabled while it is parsed";
    ASSERT_TRUE(shown.until([&] { return shown.messageShown(); }));
    EXPECT_EQ(shown.message(), httpsOnly);
    EXPECT_TRUE(shown.messageOrange());
    EXPECT_EQ(shown.fieldText(), "http://example.com/page");
    EXPECT_TRUE(pane.makeButton()->isEnabled());
    EXPECT_EQ(shown.count(), 0U);

    // Any edit hides the line.
    QTest::keyClick(pane.field(), Qt::Key_Backspace);
    EXPECT_FALSE(shown.messageShown());

    // A valid link: one reading, selected, the field emptied.
    shown.type("https://example.com/moby");
    pane.makeAudio();
    // Waits for the entry and the message together, because the checks below read both.
    ASSERT_TRUE(shown.until([&] { return shown.count() == 1 && shown.messageShown(); }));
    EXPECT_EQ(shown.message(), ReadingPane::addedOne);
    EXPECT_FALSE(shown.messageOrange());
    EXPECT_EQ(shown.fieldText(), "");
    EXPECT_FALSE(pane.makeButton()->isEnabled());
    const std::optional<ReadingEntry> selected = shown.selected();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->source, ReadingSource::web("https://example.com/moby"));
    EXPECT_EQ(selected->speed, 1.0);
    EXPECT_TRUE(pane.list().emptyView()->isHidden());
}

TEST(ReadingPane, AnEditWhileTheLinkIsParsedAddsNothing) {
    Pane shown;
    shown.type("https://example.com/first");
    shown.pane->makeAudio();
    // The edit lands before the parse's answer is applied.
    QTest::keyClicks(shown.pane->field(), QStringLiteral("x"));
    // The expected outcome is that nothing happens, so there is no condition to wait for; settling
    // gives a late answer its chance to do harm.
    shown.settle();
    EXPECT_EQ(shown.count(), 0U);
    EXPECT_FALSE(shown.messageShown());
    EXPECT_EQ(shown.fieldText(), "https://example.com/firstx");
}

TEST(ReadingPane, DropsAndPastes) {
    enum class Via { drop, paste };
    // One drop or paste and what it should leave behind. Files, links and text go into a single
    // QMimeData.
    struct Case {
        const char* name;
        Via via;
        // Files made in the documents folder, then their URLs; links; text.
        std::vector<std::string> files;
        std::vector<std::string> links;
        // Without a value no text is set on the data at all, which is not the same as setting an
        // empty one.
        std::optional<std::string> text;
        // The sources added, in the order they were added.
        std::vector<std::string> added;
        // The field, the message and whether it is orange; "~file" is the
        // first file's path written from the home folder.
        std::string field;
        std::string message;
        bool orange;
    };
    // The number of usable sources decides the outcome. A single one only fills the field and
    // waits for the button, while two or more are added at once. In the case with a repeated link,
    // three addresses become two readings, and the message counts two. A refused line next to one
    // good link still leaves the good one in the field, but its message replaces the hint.
    const Case cases[] = {
        {"three files: three readings in drop order, the third selected", Via::drop, {"a.txt", "b.md", "c.txt"}, {},
         std::nullopt, {"a.txt", "b.md", "c.txt"}, "", "Added 3 readings; they are made one after another.", false},
        {"one file: its path in the field, nothing added yet", Via::drop, {"one.txt"}, {}, std::nullopt, {}, "~file",
         ReadingPane::chooseHint, false},
        {"a file with a link: the file only", Via::drop, {"only.txt"}, {"https://example.com/page"}, std::nullopt, {},
         "~file", ReadingPane::chooseHint, false},
        {"two links on two lines, one given twice, blank lines skipped", Via::paste, {}, {},
         "https://example.com/a\n\n  \nhttps://example.com/b\nhttps://example.com/a\n",
         {"https://example.com/a", "https://example.com/b"}, "",
         "Added 2 readings; they are made one after another.", false},
        {"one good and one bad: the good in the field, the bad's message", Via::paste, {}, {},
         "https://example.com/good\nhttp://example.com/bad", {}, "https://example.com/good", httpsOnly, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Pane shown;
        std::vector<std::string> paths;
        for (const std::string& name : test.files) paths.push_back(shown.document(name));
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        for (const std::string& link : test.links) urls.push_back(QUrl(QString::fromStdString(link)));
        // Without this check a paste of text alone would still be given a list of URLs, though an
        // empty one.
        if (!urls.isEmpty()) data->setUrls(urls);
        if (test.text) data->setText(QString::fromStdString(*test.text));
        if (test.via == Via::drop) {
            ASSERT_TRUE(shown.pane->dropView()->accepts(*data));
            ASSERT_TRUE(shown.pane->dropView()->onDrop(*data));
        } else {
            // The clipboard takes ownership of the data, hence release. In the drop branch the
            // data stays with the unique_ptr and is freed at the end of the turn.
            QGuiApplication::clipboard()->setMimeData(data.release());
            shown.pane->paste();
        }
        ASSERT_TRUE(shown.until([&] { return shown.messageShown(); }));
        // The message may come before the last effects of the input, so the loop settles before
        // entries and beeps are counted.
        shown.settle();
        std::vector<std::string> added;
        for (const ReadingEntry& entry : shown.controller.controller->entries()) {
            // Entries stand newest first. Putting each at the front turns them round: c, b, a is
            // read back as a, b, c, the order of adding. Files are compared by name, since their
            // full path depends on the test's home folder.
            added.insert(added.begin(), entry.source.which == ReadingSource::Case::file
                                            ? fs::path(entry.source.path()).filename().string()
                                            : entry.source.address);
        }
        EXPECT_EQ(added, test.added);
        const std::string field =
            test.field == "~file" ? ReadingOutput::homeAbbreviated(paths.front()) : test.field;
        EXPECT_EQ(shown.fieldText(), field);
        // Holds for each case: the button is enabled exactly when something is left in the field
        // to be made.
        EXPECT_EQ(shown.pane->makeButton()->isEnabled(), !field.empty());
        EXPECT_EQ(shown.message(), test.message);
        EXPECT_EQ(shown.messageOrange(), test.orange);
        EXPECT_EQ(shown.beeps, 0);
        if (!test.added.empty()) {
            ASSERT_TRUE(shown.selected());
            const ReadingEntry newest = shown.controller.controller->entries().front();
            EXPECT_EQ(shown.selected()->id, newest.id) << "the last added is selected";
        }
    }
}

// Choose File… opens a panel with a short title a title bar holds whole
// and its instruction in full inside it; the file chosen there fills the
// field.
TEST(ReadingPane, ChooseFileSaysWhatToChooseInsideItsPanelAndTheChoiceFillsTheField) {
    Pane shown;
    shown.pane->chooseFile();
    // Found by object name below the pane's window, so the dialog has to be a descendant of that
    // window and keep this name.
    auto* panel = shown.pane->window()->findChild<QFileDialog*>(QStringLiteral("readingFileDialog"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(shown.until([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->windowTitle().toStdString(), ReadingPane::fileDialogTitle);
    EXPECT_TRUE(apptests::titleFitsTitleBar(*panel)) << panel->width();
    const auto* instruction = panel->findChild<QLabel*>(QStringLiteral("instruction"));
    ASSERT_NE(instruction, nullptr);
    EXPECT_TRUE(instruction->isVisible());
    EXPECT_EQ(instruction->text().toStdString(),
              "Choose a PDF, Word, HTML, Markdown, RTF, OpenDocument, or text file to read aloud.");
    const std::string chosen = shown.document("Chosen notes.txt");
    // Emitting the signal takes the place of a user's choice and leaves the panel open, which is
    // why it is rejected at the end.
    Q_EMIT panel->filesSelected({QString::fromStdString(chosen)});
    EXPECT_TRUE(shown.until([&] { return !shown.fieldText().empty(); }));
    // The chosen path appears in full, while a dropped file is shown in its short form from the
    // home folder.
    EXPECT_EQ(shown.fieldText(), chosen);
    panel->reject();
}

TEST(ReadingPane, CtrlVOutsideTheFieldPastesIntoTheForm) {
    Pane shown;
    auto data = std::make_unique<QMimeData>();
    data->setText(QStringLiteral("https://example.com/pasted"));
    QGuiApplication::clipboard()->setMimeData(data.release());
    // The key goes to the table and not to the line edit, so the line edit's own paste can't be
    // what fills the field.
    QTest::keyClick(shown.pane->list().table(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(shown.until([&] { return shown.messageShown(); }));
    EXPECT_EQ(shown.fieldText(), "https://example.com/pasted");
    EXPECT_EQ(shown.message(), ReadingPane::chooseHint);
    EXPECT_TRUE(shown.pane->makeButton()->isEnabled());
}

TEST(ReadingPane, NothingUsableBeepsOrIsRefused) {
    Pane shown;
    // Text already in the field shows that a refused paste leaves it alone.
    shown.type("kept");
    auto blank = std::make_unique<QMimeData>();
    blank->setText(QStringLiteral("  \n\t"));
    EXPECT_FALSE(shown.pane->dropView()->accepts(*blank)) << "a drop of blanks is refused";
    QGuiApplication::clipboard()->setMimeData(blank.release());
    shown.pane->paste();
    shown.settle();
    // Only the paste beeps. Asking the drop view whether it accepts the blanks makes no sound, so
    // the count is one and not two.
    EXPECT_EQ(shown.beeps, 1);
    EXPECT_EQ(shown.fieldText(), "kept");
    EXPECT_FALSE(shown.messageShown());
    EXPECT_EQ(shown.count(), 0U);
}

TEST(ReadingPane, TheSecondOfThreeFailingKeepsTheFirstAndAddsNoMore) {
    Pane shown;
    WriteWatch& watch = *shown.controller.watch;
    // The armed gate is cleared from stall when a write picks it up, so null means that a write
    // has it. The mutex guards the field, as it does in Opener.
    const auto taken = [&watch] {
        std::lock_guard lock(watch.mutex);
        return watch.stall == nullptr;
    };
    // Every write of the list waits at a gate; the second reading's fails.
    std::shared_ptr<testsupport::TestGate> gate = watch.stallNext();
    // Whatever ends the test, no write is left waiting at a gate.
    struct Opener {
        WriteWatch& watch;
        // Held by reference because the loop below keeps replacing the gate; the destructor then
        // opens the one in use at the end. Opener is declared after gate and so is destroyed
        // before it.
        std::shared_ptr<testsupport::TestGate>& gate;
        ~Opener() {
            {
                // Disarming comes first, so that no later write picks up a gate nobody will open.
                // The lock ends before the gate opens, so a released write doesn't find the mutex
                // held. When the test runs to its end, this opens a gate that is already open.
                std::lock_guard lock(watch.mutex);
                watch.stall.reset();
            }
            gate->open();
        }
    } opener{watch, gate};
    // The three links are lines of one string, so a single offer has to be split into three
    // readings.
    ASSERT_TRUE(shown.pane->take(ReadingOffer{
        .files = {}, .urls = {}, .strings = {"https://example.com/1\nhttps://example.com/2\nhttps://example.com/3"}}));
    for (int write = 0;; ++write) {
        // Ends the test with a failure if the second reading's write has not turned up within ten
        // writes.
        ASSERT_LT(write, 10);
        ASSERT_TRUE(shown.until(taken));
        // A write that has taken the gate may not have reached its wait yet; after this call it
        // has, and it stays there until the gate opens.
        gate->awaitWaiter();
        // The writes before the one waiting have all ended and posted their
        // results; applied, they leave the waiting one right after the last
        // applied. It is the second reading's when that reading is in and
        // nothing came after.
        shown.controller.loop.main->runUntilIdle();
        const ReadingListWrites& writes = shown.controller.controller->writes();
        // With four writes applied and the fifth waiting, 5 == 4 + 1 holds. Had a sixth been asked
        // for already, 6 would not equal 5, and the waiting write could not be taken for the
        // newest.
        if (shown.count() == 2 && writes.writeSequence() == writes.appliedSequence() + 1) {
            // The failure is armed while the write is still held, so it falls on that write.
            watch.failNext(1);
            gate->open();
            break;
        }
        // The next gate is armed before the old one opens. In the other order, the released write
        // could be followed by another that passes with no gate to stop it.
        const std::shared_ptr<testsupport::TestGate> passed = std::exchange(gate, watch.stallNext());
        passed->open();
    }
    ASSERT_TRUE(shown.until([&] { return shown.messageShown(); }));
    shown.settle();
    std::vector<std::string> kept;
    for (const ReadingEntry& entry : shown.controller.controller->entries()) kept.push_back(entry.source.address);
    // The second reading is taken out again after its failed write, and the third is never added.
    EXPECT_EQ(kept, std::vector<std::string>{"https://example.com/1"});
    EXPECT_TRUE(shown.messageOrange());
    EXPECT_NE(shown.message().find("the disk is full."), std::string::npos) << shown.message();
    EXPECT_FALSE(shown.selected()) << "the selection does not move";
}

TEST(ReadingPane, SpeedAndFooterFollowThePreferences) {
    Pane shown;
    ReadingPane& pane = *shown.pane;
    std::vector<std::string> labels;
    // Goes through the slider's whole range, so the labels below also fix its ends and its number
    // of steps.
    for (int value = pane.speedSlider()->minimum(); value <= pane.speedSlider()->maximum(); ++value) {
        pane.speedSlider()->setValue(value);
        labels.push_back(pane.speedLabel()->text().toStdString());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"0.8×", "0.9×", "1.0×", "1.1×", "1.2×", "1.3×", "1.4×"}));

    // A change of the preferences resets the form's speed and voice.
    pane.speedSlider()->setValue(9);
    shown.controller.controller->preferences().setSpeed(1.3);
    EXPECT_EQ(pane.speed(), 1.3);
    EXPECT_EQ(pane.speedLabel()->text().toStdString(), "1.3×");

    const std::string folder = shown.controller.controller->preferences().folder();
    const std::string footer = pane.list().footer()->text().toStdString();
    // A search backwards from position 0 can only match at the start, so this tests the beginning
    // of the footer and leaves the rest of its text open.
    EXPECT_EQ(footer.rfind("Audio files are saved in " + ReadingOutput::homeAbbreviated(folder) + ". ", 0), 0U)
        << footer;
    EXPECT_FALSE(pane.list().emptyView()->isHidden()) << "the empty list shows its empty state";

    // While the list has a notice, the footer shows it in orange.
    shown.controller.watch->failNext(1, "the disk is full.");
    shown.controller.controller->save();
    ASSERT_TRUE(shown.until([&] { return shown.controller.controller->notice().has_value(); }));
    // The notice is known to the controller by now; the reload makes the list build its footer
    // from it.
    shown.pane->list().reload();
    EXPECT_EQ(pane.list().footer()->text().toStdString(), *shown.controller.controller->notice());
    EXPECT_EQ(pane.list().footer()->palette().color(QPalette::WindowText), QColor(ReadingPane::orange));
}

}  // namespace ReadingPaneTests
}  // namespace auren
