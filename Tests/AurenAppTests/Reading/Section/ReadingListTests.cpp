/*
 * Runs the reading list inside a shown pane on top of a working controller and checks its
 * selection, row heights, row views, dialogs, menus and messages. A test seeds or makes readings,
 * launches the controller, builds the pane and then acts through keys, buttons or `perform`. Much
 * of the work finishes later, so `until` waits for a condition before results are read, while a
 * check without a wait demands that the effect is immediate. The pane harness records beeps,
 * messages, opened folders and shown items. PlayingParts supplies a reading that is still being
 * made, Finished one whose audio file exists; in both, the controller outlives the pane.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Reading/Row/ReadingRowView.hpp"
#include "AurenApp/Reading/Section/ReadingList.hpp"
#include "AurenApp/Reading/Section/ReadingPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenContent/ReadingLibrary/Sharing/ReadingSharing.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenContent/ReadingPlayback/ReadPart.hpp"
#include "AurenContent/ReadingPlayer/ReadingFilePlayback.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenAppModelTests/Reading/ReadingMakingHarness.hpp"
#include "Reading/ReadingPaneHarness.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingListTests {

namespace fs = std::filesystem;
using ReadingControllerHarness::Controller;
using ReadingListHarness::entryAt;
using State = ReadingEntry::State;

using Shown = ReadingPaneHarness::ShownPane;

// With no row there is no selected entry, so Space, Delete and `playSelected` must each return
// quietly, with neither a beep nor a delete alert.
TEST(ReadingList, AnEmptyListShowsItsEmptyStateAndItsKeysDoNothing) {
    Controller controller;
    controller.launch();
    Shown shown(controller);
    ReadingList& list = shown.list();
    EXPECT_FALSE(list.emptyView()->isHidden());
    EXPECT_EQ(list.emptyView()->titleLabel()->text().toStdString(), ReadingList::emptyTitle);
    EXPECT_FALSE(list.footer()->text().isEmpty());
    list.table()->setFocus();
    QTest::keyClick(list.table(), Qt::Key_Space);
    QTest::keyClick(list.table(), Qt::Key_Delete);
    list.playSelected();
    // Lets anything the keys posted run before the counts are read; otherwise a late alert would
    // go unnoticed.
    QApplication::processEvents();
    EXPECT_EQ(shown.beeps, 0);
    EXPECT_EQ(shown.deleteAlert(), nullptr);
}

TEST(ReadingList, TheSelectionFollowsItsReadingAcrossReloads) {
    Controller controller;
    // The list puts the newest reading first, so the entry numbered 2 is row 0 and the one
    // numbered 1 is row 1.
    controller.seed({entryAt("older", 1, State::failed), entryAt("newer", 2, State::failed)});
    controller.launch();
    Shown shown(controller);
    ReadingList& list = shown.list();
    ASSERT_EQ(list.rows().size(), 2U);
    EXPECT_TRUE(list.emptyView()->isHidden());
    shown.selectRow(0);
    ASSERT_EQ(shown.selectedTitle(), "newer");
    // A reading added on top moves it down a row; it stays selected.
    (void)controller.add("Mail");
    controller.settle();
    // The list takes up the controller's change on a later event, so the row count is waited for
    // before the selection is judged.
    ASSERT_TRUE(shown.until([&] { return list.rows().size() == 3; }));
    EXPECT_EQ(shown.selectedTitle(), "newer");
    // Once it leaves the list, nothing is selected by its id.
    const UUID newer = list.selectedEntry()->id;
    (void)controller.loop.run(controller.controller->remove(newer));
    ASSERT_TRUE(shown.until([&] { return list.rows().size() == 2; }));
    // "older" now stands in the row that "newer" held, yet it must not inherit the selection: that
    // is kept by id, not by row number.
    EXPECT_FALSE(list.selectedEntry());
}

TEST(ReadingList, ProgressOfARowOutOfViewMakesNoView) {
    Controller controller;
    std::vector<ReadingEntry> many;
    for (int index = 0; index < 30; ++index) many.push_back(entryAt("Reading " + std::to_string(index), index, State::failed));
    controller.seed(many);
    controller.launch();
    // Thirty rows do not fit in a pane 520 pixels high, so the last one starts out of view.
    Shown shown(controller, {.size = QSize(760, 520)});
    ReadingList& list = shown.list();
    ASSERT_EQ(list.rows().size(), 30U);
    EXPECT_NE(list.viewAt(0), nullptr);
    EXPECT_EQ(list.viewAt(29), nullptr) << "no view for a row out of view";
    // Progress arrives by id for rows in or out of view. Reloading one without a view must not
    // create it, or a long list would build views nobody sees.
    list.reloadRow(list.rows().back().id);
    EXPECT_EQ(list.viewAt(29), nullptr);
    list.table()->verticalScrollBar()->setValue(list.table()->verticalScrollBar()->maximum());
    // Views for rows scrolled into sight are made while events are processed, so the check has to
    // come after this.
    QApplication::processEvents();
    ASSERT_NE(list.viewAt(29), nullptr) << "scrolling back makes it";
    // The new view must carry the id of the entry in its row.
    EXPECT_EQ(list.viewAt(29)->entryID(), list.rows().back().id);
}

TEST(ReadingList, AScreenReaderReadsEachCellAsItsRowSaysIt) {
    Controller controller;
    controller.seed({entryAt("one", 1, State::failed), entryAt("two", 2, State::failed)});
    controller.launch();
    Shown shown(controller);
    ReadingList& list = shown.list();
    QAccessibleInterface* const table = QAccessible::queryAccessibleInterface(list.table());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    for (int row = 0; row < 2; ++row) {
        // The name is compared with that of the row's view, so the view has to exist first.
        ASSERT_NE(list.viewAt(row), nullptr);
        QAccessibleInterface* const cell = table->tableInterface()->cellAt(row, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), list.viewAt(row)->accessibleName().toStdString());
        // Two empty names would pass the comparison above; finding the title in the name rules
        // that out.
        EXPECT_NE(cell->text(QAccessible::Name).toStdString().find(list.rows()[static_cast<std::size_t>(row)].title),
                  std::string::npos);
    }
}

TEST(ReadingList, StopOnAReadOnlyListLeavesTheQueueAlone) {
    Controller controller;
    // A list seeded this way is read-only to the controller, as the answer below shows, so its
    // queued entry is not started at launch.
    controller.seedNewer({entryAt("kept", 1, State::queued)});
    controller.launch();
    Shown shown(controller);
    ASSERT_EQ(shown.list().rows().size(), 1U);
    shown.list().perform(ReadingRowAction::stop(), shown.list().rows().front().id);
    EXPECT_EQ(shown.message(), ReadingController::readOnlyAnswer);
    EXPECT_TRUE(shown.messageOrange());
    // The refused Stop has neither started nor changed any work in the queue.
    EXPECT_TRUE(controller.controller->queue().isIdle());
}

TEST(ReadingList, OnlyTheNewestTextRequestOpensAWindow) {
    Controller controller;
    controller.launch();
    const UUID first = controller.add("Mail");
    const UUID second = controller.add("Notes");
    controller.settle();
    Shown shown(controller);
    ReadingList& list = shown.list();
    list.showText(first);
    // Asked before the first request could be answered, so the first answer is out of date when it
    // comes and must be dropped.
    list.showText(second);
    ASSERT_TRUE(shown.until([&] { return list.textWindow() != nullptr; }));
    // Runs whatever is still waiting, so that a late answer to the first request would replace the
    // window before the check.
    controller.loop.main->runUntilIdle();
    ReadingTextWindow* const window = list.textWindow();
    EXPECT_EQ(window->entryID(), second);
    // Asking again brings the same window forward.
    list.showText(second);
    // That nothing happens cannot be waited for, so both the executor and the Qt events get twenty
    // turns to bring up a second window.
    for (int round = 0; round < 20; ++round) {
        controller.loop.main->runUntilIdle();
        QApplication::processEvents();
    }
    EXPECT_EQ(list.textWindow(), window);
    // The first reading's window replaces it; the old one closing later
    // does not clear the new one.
    list.showText(first);
    // The old window stays in place until the new one is ready, so a non-null pointer is not
    // enough. From here on `window` is only compared, never dereferenced, as it may be gone.
    ASSERT_TRUE(shown.until([&] { return list.textWindow() != nullptr && list.textWindow() != window; }));
    ReadingTextWindow* const newer = list.textWindow();
    EXPECT_EQ(newer->entryID(), first);
    // Gives the replaced window's closing time to be handled, which is when it could wrongly clear
    // the pointer to the new one.
    QApplication::processEvents();
    EXPECT_EQ(list.textWindow(), newer);
    newer->close();
    QApplication::processEvents();
    // Closing the current window does clear the pointer, so the next request starts afresh.
    EXPECT_EQ(list.textWindow(), nullptr);
}

TEST(ReadingList, DeletingTheSelectedLastRowSelectsTheNewLastRow) {
    Controller controller;
    controller.seed({entryAt("first", 1, State::failed), entryAt("second", 2, State::failed),
                     entryAt("third", 3, State::failed)});
    controller.launch();
    Shown shown(controller);
    ReadingList& list = shown.list();
    // Newest first makes row 2 the entry numbered 1, titled "first".
    shown.selectRow(2);
    ASSERT_EQ(shown.selectedTitle(), "first");
    list.table()->setFocus();
    QTest::keyClick(list.table(), Qt::Key_Delete);
    QMessageBox* const alert = shown.deleteAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().toStdString(), "Delete \u201Cfirst\u201D?");
    EXPECT_EQ(alert->informativeText().toStdString(),
              "What was rendered so far is deleted, and the reading leaves this list.");
    QPushButton* deleteButton = nullptr;
    for (QAbstractButton* button : alert->buttons()) {
        // The button is found by its label. The cast gives null for another button type, which the
        // assertion after the loop catches before the click.
        if (button->text() == QStringLiteral("Delete")) deleteButton = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(deleteButton, nullptr);
    deleteButton->click();
    // Removal and the new selection need not arrive together, so both are waited for.
    ASSERT_TRUE(shown.until([&] { return list.rows().size() == 2 && list.selectedEntry(); }));
    // Row 2 no longer exists, so the selection falls back to row 1, the new last row, which holds
    // "second".
    EXPECT_EQ(shown.selectedTitle(), "second");
}

TEST(ReadingList, OpenFolderTellsWhyAFolderIsNotThere) {
    Controller controller;
    controller.launch();
    Shown shown(controller);
    const ReadingPreferences& preferences = controller.controller->preferences();
    // The default folder, not made yet.
    shown.list().openFolderButton()->click();
    ASSERT_TRUE(shown.until([&] { return shown.messageShown(); }));
    EXPECT_EQ(shown.message(), ReadingOutput::homeAbbreviated(preferences.folder()) +
                                   " does not exist yet; it is made with the first reading.");
    // A default folder that is not made yet is normal, so the message is plain; the missing chosen
    // folder below is a problem and shows in orange.
    EXPECT_FALSE(shown.messageOrange());
    // A chosen folder on a disk that is gone.
    const std::string chosen = (controller.home.path / "Unplugged" / "Books").string();
    preferences.setFolder(chosen);
    shown.list().openFolderButton()->click();
    // The first message is still up, so waiting for any message would end at once. These words
    // occur only in the second one.
    ASSERT_TRUE(shown.until([&] { return shown.message().find("chosen in Settings") != std::string::npos; }));
    EXPECT_EQ(shown.message(), ReadingOutput::homeAbbreviated(chosen) +
                                   ", chosen in Settings \u203A Reading, is not available. Connect its disk, or "
                                   "choose another folder there.");
    EXPECT_TRUE(shown.messageOrange());
    // A folder that is there opens.
    fs::create_directories(chosen);
    shown.list().openFolderButton()->click();
    ASSERT_TRUE(shown.until([&] { return !shown.openedFolders.empty(); }));
    // A list of exactly one folder also shows that the two earlier clicks opened nothing.
    EXPECT_EQ(shown.openedFolders, std::vector<std::string>{chosen});
}

// A reading being made with its three parts made, beside a failed one.
struct PlayingParts {
    // Declared before `shown`, so it is made before the pane that uses it and destroyed after it.
    Controller controller;
    UUID making;
    std::unique_ptr<Shown> shown;

    PlayingParts() {
        controller.seed({entryAt("failed", 1, State::failed)});
        controller.launch();
        // The parts exist before the pane is built, so the row can be played as soon as it is
        // shown.
        making = ReadingPlaybackHarness::beingMade(controller, "Editor", {0, 1, 2});
        shown = std::make_unique<Shown>(controller);
    }
    ~PlayingParts() { shown.reset(); }
    // Looks the row up by id, because row numbers shift as readings come and go. An id that is not
    // listed gives -1, which equals no real height.
    int height(const UUID& id) const {
        const ReadingList& list = shown->list();
        for (std::size_t index = 0; index < list.rows().size(); ++index) {
            if (list.rows()[index].id == id) return list.table()->rowHeight(static_cast<int>(index));
        }
        return -1;
    }
    // The failed entry was seeded first and the list is newest first, so it is the last row.
    UUID failed() const { return shown->list().rows().back().id; }
    // Space acts on the selected row of the focused table, so both are set first. Playback may
    // start only after this returns, so callers wait for the player.
    void playByKey() {
        shown->list().select(making);
        shown->list().table()->setFocus();
        QTest::keyClick(shown->list().table(), Qt::Key_Space);
    }
};

TEST(ReadingListPlayer, TheLoadedRowGrowsAndSpacePausesIt) {
    PlayingParts parts;
    Shown& shown = *parts.shown;
    EXPECT_EQ(parts.height(parts.making), ReadingList::rowHeight);
    parts.playByKey();
    ASSERT_TRUE(shown.until([&] { return shown.player->entryID() == parts.making && shown.player->isPlaying(); }));
    EXPECT_TRUE(shown.player->playsParts());
    // Only the loaded row takes the larger height, which makes room for its seek bar; the failed
    // row keeps the ordinary one.
    EXPECT_EQ(parts.height(parts.making), ReadingList::loadedRowHeight);
    EXPECT_EQ(parts.height(parts.failed()), ReadingList::rowHeight);
    ASSERT_NE(shown.list().viewAt(0), nullptr);
    EXPECT_TRUE(shown.list().viewAt(0)->content().showsSeekBar);

    // Space pauses and resumes the loaded one.
    QTest::keyClick(shown.list().table(), Qt::Key_Space);
    // Checked without a wait: pausing takes effect within the key press, as does resuming below.
    EXPECT_FALSE(shown.player->isPlaying());
    QTest::keyClick(shown.list().table(), Qt::Key_Space);
    EXPECT_TRUE(shown.player->isPlaying());

    // A reading played part by part is never taken off by the file check.
    shown.list().reload();
    EXPECT_EQ(shown.player->entryID(), parts.making);

    shown.player->unload();
    // The row shrinks when the list hears of the unload, which may be on a later event.
    ASSERT_TRUE(shown.until([&] { return parts.height(parts.making) == ReadingList::rowHeight; }));
    EXPECT_FALSE(shown.list().viewAt(0)->content().showsSeekBar);
    EXPECT_EQ(shown.beeps, 0);
}

TEST(ReadingListPlayer, TryAgainAndDeleteUnloadTheReadingPlayedByParts) {
    const struct {
        const char* name;
        std::function<void(PlayingParts&)> act;
    } cases[] = {
        {"Try Again", [](PlayingParts& p) { p.shown->list().perform(ReadingRowAction::retry(), p.making); }},
        {"Delete",
         [](PlayingParts& p) {
             p.shown->list().confirmDelete(p.making);
             QMessageBox* const alert = p.shown->deleteAlert();
             // An assertion inside a lambda leaves only the lambda. The test then goes on and
             // fails at its check that the reading was unloaded.
             ASSERT_NE(alert, nullptr);
             for (QAbstractButton* button : alert->buttons()) {
                 if (button->text() == QStringLiteral("Delete")) button->click();
             }
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case needs a new fixture, since both actions change or remove the reading that the
        // other would need.
        PlayingParts parts;
        Shown& shown = *parts.shown;
        parts.playByKey();
        ASSERT_TRUE(shown.until([&] { return shown.player->entryID() == parts.making; }));
        std::optional<UUID> unloaded;
        // Set only once the reading is loaded, so what it records comes from the action under
        // test.
        shown.player->onUnloaded = [&](const UUID& id) { unloaded = id; };
        test.act(parts);
        // There is no wait between the action and this check: the unload must have happened by the
        // time the action returns, not after the controller has worked on the reading.
        EXPECT_EQ(unloaded, parts.making) << "unloaded before the controller acts";
        EXPECT_FALSE(shown.player->entryID());
        // The callback refers to the local `unloaded`, which is destroyed before `parts`. Left in
        // place, an unload during teardown would write to a dead variable.
        shown.player->onUnloaded = nullptr;
    }
}

TEST(ReadingListPlayer, ASeekOnAReadingNotLoadedStartsIt) {
    PlayingParts parts;
    Shown& shown = *parts.shown;
    // Nothing is loaded yet, so the list has to load the reading before the seek can apply.
    shown.list().perform(ReadingRowAction::seek(2), parts.making);
    ASSERT_TRUE(shown.until([&] { return shown.player->entryID() == parts.making; }));
    // A reading that cannot play beeps.
    shown.list().perform(ReadingRowAction::play(), parts.failed());
    EXPECT_EQ(shown.beeps, 1);
    // The refused play leaves the reading that was already loaded where it is.
    EXPECT_EQ(shown.player->entryID(), parts.making);
}

// A finished file's playback that plays a minute without sound.
class QuietFile final : public ReadingFilePlayback {
public:
    bool isPlaying() const override { return playing_; }
    double currentTime() const override { return time_; }
    // The same minute for any file, whatever the length of the audio on disk.
    double duration() const override { return 60; }
    // An assignment, not a comparison: it sets the flag and returns true, so starting always
    // succeeds.
    bool play() override { return playing_ = true; }
    void pause() override { playing_ = false; }
    void stop() override { playing_ = false; }
    // Stores the time unclamped. Nothing else changes `time_`, so the position stands still while
    // playing.
    void seek(double time) override { time_ = time; }
    // The listener is dropped, so no end of playback is ever reported and a loaded reading stays
    // until a test or the list takes it off.
    void setListener(Listener) override {}

private:
    bool playing_ = false;
    double time_ = 0;
};

// A finished reading made with espeak-ng, shown in the list; its file
// plays without sound.
struct Finished {
    ReadingMakingHarness::Making making;
    // The entry as it was when making ended. Its output path and hash are optional and are
    // dereferenced later, so each test first asserts that the state is done.
    ReadingEntry made;
    std::unique_ptr<Shown> shown;

    Finished() {
        made = making.madeFrom(ReadingSource::file(ReadingMakingHarness::threeChapters(making.reading).string()),
                               ReadingMakingHarness::Making::espeakEnglish());
        // Replaces the opening of audio files: the descriptor is not read, and each opening gets
        // its own QuietFile, so two readings never share a playing state.
        shown = std::make_unique<Shown>(making.reading, Shown::Request{.open = [](UniqueFD) {
                                            return OpenedPlayback{std::make_shared<QuietFile>()};
                                        }});
        // Whether a file can be played, shown or shared depends on its check, so the tests begin
        // once the checks raised by showing the pane are over.
        shown->until([&] { return !making.reading.controller->fileChecks().isChecking(); });
    }
    ~Finished() { shown.reset(); }
    std::string quoted() const { return "\u201C" + made.title + "\u201D"; }
    // Removes the file before writing, so the path then names a new file with other content
    // instead of the old one overwritten. The stream is a temporary and closes at the end of its
    // statement, so the text is written when this returns.
    void replaceFile() const {
        const fs::path output = *made.output;
        fs::remove(output);
        std::ofstream(output) << "another file of the same name";
    }
};

TEST(ReadingListFinished, PlayingAnotherReadingMovesTheLoadedRow) {
    Finished finished;
    ASSERT_EQ(finished.made.state, State::done) << finished.made.message.value_or("");
    Shown& shown = *finished.shown;
    const ReadingEntry second = finished.making.madeFrom(ReadingSource::web("https://example.com/second"),
                                                         ReadingMakingHarness::Making::espeakEnglish(),
                                                         ReadableDocument("Second", {}, {}, {}));
    ASSERT_TRUE(shown.until([&] { return shown.list().rows().size() == 2; }));
    // A new file counts as playable only after its check, which ends later than its row appears.
    ASSERT_TRUE(shown.until([&] {
        return finished.making.reading.controller->canPlay(finished.made.id) &&
               finished.making.reading.controller->canPlay(second.id);
    }));
    // Finds the row by id, since the second reading's arrival moves the first one's row.
    const auto height = [&](const UUID& id) {
        for (std::size_t index = 0; index < shown.list().rows().size(); ++index) {
            if (shown.list().rows()[index].id == id) return shown.list().table()->rowHeight(static_cast<int>(index));
        }
        return -1;
    };
    shown.list().play(finished.made.id, std::nullopt);
    ASSERT_TRUE(shown.until([&] { return shown.player->entryID() == finished.made.id; }));
    EXPECT_EQ(height(finished.made.id), ReadingList::loadedRowHeight);
    EXPECT_EQ(height(second.id), ReadingList::rowHeight);
    shown.list().play(second.id, std::nullopt);
    ASSERT_TRUE(shown.until([&] { return shown.player->entryID() == second.id; }));
    // Loading the second reading must shrink the first row as well as grow the second; two tall
    // rows would mean the old one was not reloaded.
    EXPECT_EQ(height(finished.made.id), ReadingList::rowHeight);
    EXPECT_EQ(height(second.id), ReadingList::loadedRowHeight);
    for (std::size_t index = 0; index < 2; ++index) {
        ReadingRowView* const view = shown.list().viewAt(static_cast<int>(index));
        ASSERT_NE(view, nullptr);
        // Holds for both rows, so exactly one of them shows a seek bar.
        EXPECT_EQ(view->content().showsSeekBar, shown.list().rows()[index].id == second.id);
    }
    // A file found gone takes it off the player at the next reload.
    fs::remove(*second.output);
    finished.making.reading.controller->refreshFiles();
    // Waits for the problem to be found and for checking to end, so the reload below acts on a
    // settled result.
    ASSERT_TRUE(shown.until([&] { return finished.making.reading.controller->fileProblem(second).has_value() &&
                                         !finished.making.reading.controller->fileChecks().isChecking(); }));
    shown.list().reload();
    // Unlike a reading played by parts, one played from its file is unloaded by `reload` itself,
    // so no wait is needed.
    EXPECT_FALSE(shown.player->entryID());
}

TEST(ReadingListFinished, RevealShowsTheFileOnlyWhileItIsTheOneMade) {
    Finished finished;
    ASSERT_EQ(finished.made.state, State::done) << finished.made.message.value_or("");
    Shown& shown = *finished.shown;
    shown.list().perform(ReadingRowAction::reveal(), finished.made.id);
    ASSERT_TRUE(shown.until([&] { return !shown.shownItems.empty(); }));
    EXPECT_EQ(shown.shownItems, std::vector<std::string>{*finished.made.output});
    EXPECT_EQ(shown.beeps, 0);

    finished.replaceFile();
    shown.list().perform(ReadingRowAction::reveal(), finished.made.id);
    ASSERT_TRUE(shown.until([&] { return shown.beeps == 1; }));
    // The replaced file brings a beep and no second item, although a file still exists at that
    // path.
    EXPECT_EQ(shown.shownItems.size(), 1U);
}

TEST(ReadingListFinished, ShareOffersAPrivateCopy) {
    Finished finished;
    ASSERT_EQ(finished.made.state, State::done) << finished.made.message.value_or("");
    Shown& shown = *finished.shown;
    ASSERT_NE(shown.list().viewAt(0), nullptr);
    EXPECT_EQ(shown.list().viewAt(0)->third()->toolTip().toStdString(),
              "Copy the audio file or send it by email (Ctrl+Shift+S)");
    // True means only that the request was taken up. The menu comes later, once the copy has been
    // prepared.
    ASSERT_TRUE(shown.list().share(finished.made.id, shown.list().table()));
    ASSERT_TRUE(shown.until([&] { return shown.list().shareMenu() != nullptr; }));
    QMenu* const menu = shown.list().shareMenu();
    std::vector<std::string> titles;
    for (QAction* action : menu->actions()) titles.push_back(action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Copy File", "Send by Email\u2026", "Show in File Manager"}));
    // The first action is Copy File, as the titles compared above show.
    menu->actions().front()->trigger();
    const QMimeData* const copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->urls().size(), 1);
    const std::string copy = copied->urls().front().toLocalFile().toStdString();
    const std::string share =
        ReadingLibrary::sharingFolder((finished.making.reading.home.path / "share").string());
    // `rfind` from position 0 can match only at the very start, so 0 means that the path begins
    // with the sharing folder.
    EXPECT_EQ(copy.rfind(share, 0), 0U) << copy;
    // The copy lies at another path but has the bytes recorded when the reading was made.
    EXPECT_EQ(ReadingMakingHarness::fileSHA256(copy), *finished.made.outputSHA256);
    // File managers read this format as the operation on the first line and the address on the
    // next. The address must be fully encoded, so a space becomes %20.
    EXPECT_EQ(copied->data(QStringLiteral("x-special/gnome-copied-files")).toStdString(),
              "copy\n" + copied->urls().front().toString(QUrl::FullyEncoded).toStdString());
    menu->close();

    // A file that is no longer the one made is not shared.
    finished.replaceFile();
    // Still true for the replaced file: the refusal is found during preparation and arrives as a
    // message, not as the return value.
    ASSERT_TRUE(shown.list().share(finished.made.id, shown.list().table()));
    ASSERT_TRUE(shown.until([&] { return shown.messageShown(); }));
    EXPECT_EQ(shown.message(), finished.quoted() + " could not be shared: Its file is no longer the one it made.");
    EXPECT_TRUE(shown.messageOrange());
}

TEST(ReadingListFinished, ChapterFilesGoToTheChosenFolderWhichIsRemembered) {
    Finished finished;
    ASSERT_EQ(finished.made.state, State::done) << finished.made.message.value_or("");
    Shown& shown = *finished.shown;
    const fs::path folder = finished.making.reading.home.path / "Chapters";
    fs::create_directories(folder);
    shown.list().perform(ReadingRowAction::chapterFiles(), finished.made.id);
    // Found by object name right after the action, so the dialog has to be opened within
    // `perform`.
    auto* const dialog = shown.pane->window()->findChild<QFileDialog*>(QStringLiteral("readingChapterDialog"));
    ASSERT_NE(dialog, nullptr);
    // Emitting the signal stands in for the user's choice, so no file has to be picked in the
    // dialog itself.
    Q_EMIT dialog->fileSelected(QString::fromStdString(folder.string()));
    EXPECT_EQ(shown.message(), "Making chapter files of " + finished.quoted() + "\u2026");
    EXPECT_FALSE(shown.messageOrange());
    // These words are in the closing message but not in the progress message, so the wait ends
    // only when the files are made.
    ASSERT_TRUE(shown.until([&] { return shown.message().find(" are in ") != std::string::npos; }));
    ASSERT_EQ(shown.shownItems.size(), 1U);
    const fs::path made = shown.shownItems.front();
    // The files go into a new folder inside the chosen one, so several readings can share the same
    // choice.
    EXPECT_EQ(made.parent_path(), folder);
    EXPECT_TRUE(fs::exists(made / "Playlist.m3u8"));
    EXPECT_EQ(shown.message(), "Chapter files of " + finished.quoted() + " are in " + made.string() + ".");
    // What is remembered is the folder chosen, not the one made inside it; otherwise the next
    // export would nest in this one.
    EXPECT_EQ(finished.making.reading.controller->preferences().chapterFolder(), folder.string());
    dialog->close();
}

}  // namespace ReadingListTests
}  // namespace auren
