/*
 * Gives a reading's row prepared inputs and checks the texts, buttons, menus, widths and colours
 * it shows and the actions it sends back. Small builders make an entry, wrap it in an input and
 * add playback, so a test changes just the fields it is about. The row is shown alone in a window
 * of exact size, since its layout depends on the width. Several tests pass one input after another
 * to the same row, so what an earlier reading left behind would show up as a failure. The last
 * test compares four rows with a stored picture.
 */
#include <QAction>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Reading/Row/ReadingRowLabel.hpp"
#include "AurenApp/Reading/Row/ReadingRowView.hpp"
#include "AurenApp/Reading/Row/ReadingSeekBar.hpp"
#include "AurenApp/Reading/Row/SeekSlider.hpp"
#include "AurenSynthesis/Voices/ReadingSpeed.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingRowViewTests {

using Action = ReadingRowView::Action;
using Activity = ReadingController::Activity;
using FileProblem = ReadingController::FileProblem;
using State = ReadingEntry::State;

// Both the primary button and the transport carry these titles, so the checks compare the whole
// text, symbol included.
const std::string play = "\u25B6 Play";
const std::string pause = "\u275A\u275A Pause";

// The default source gives the label "example.com" with which many of the expected status texts
// begin. The id is random, so an action can be traced to the reading it was sent for.
ReadingEntry rowEntry(State state, ReadingSource source = ReadingSource::web("https://example.com/moby")) {
    ReadingEntry entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(1'700'000'000), std::move(source),
                                            std::nullopt, 1.0);
    entry.title = "Moby Dick";
    entry.state = state;
    return entry;
}

// The other fields keep their defaults: no activity, no playback, no file problem and no size.
ReadingRowInput inputOf(ReadingEntry entry) {
    ReadingRowInput input;
    input.entry = std::move(entry);
    return input;
}

// Held by the player, which knows no position yet.
ReadingRowPlayback heldBy(bool playing) {
    ReadingRowPlayback playback;
    playback.playing = playing;
    return playback;
}

// The duration is in seconds. 754 s are 12 minutes and 34 seconds, which the status rounds to "13
// min" and the seek bar writes as "12:34"; 30 s stay "30 s".
ReadingEntry finished(double duration, std::optional<std::int64_t> chapters) {
    ReadingEntry entry = rowEntry(State::done);
    entry.duration = duration;
    entry.chapters = chapters;
    return entry;
}

ReadingRowPlayback playbackAt(double current, double duration, bool playing = true) {
    // Filled by position, so the values have to follow the order of the struct's fields. Having a
    // current time is what makes the row show its playback line.
    return ReadingRowPlayback{playing, false, current, duration, false};
}

// A row alone in a window `width` pixels wide, the actions it sends recorded.
struct ShownRow {
    // Declared before the window because a QApplication has to exist before the first QWidget is
    // constructed. The comma expression makes it and then yields true.
    bool applicationMade = (apptests::testApplication(), true);
    QWidget window;
    // Created without a parent; adding it to the layout hands it to the window, which deletes it.
    ReadingRowView* row = new ReadingRowView("reading");
    std::vector<std::pair<UUID, Action>> sent;

    // 56 pixels hold a row without a playback line. Tests that give a position use 86.
    explicit ShownRow(int width = 720, int height = 56) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row);
        row->onAction = [this](const UUID& id, const Action& action) { sent.emplace_back(id, action); };
        // Without a frame and past the window manager, the window gets exactly the size asked for,
        // on which the compact layout depends.
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        resize(width, height);
        window.show();
        settle();
    }
    void resize(int width, int height) {
        // Stored first, because settle() waits until the window has this size. Before the window
        // is shown there is nothing to wait for, so the constructor settles after show().
        asked = QSize(width, height);
        window.resize(asked);
        if (window.isVisible()) settle();
    }
    void settle() {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QGuiApplication::sync();
        // Waits for the row's width as well as the window's, since the layout may pass the new
        // size on later. Measuring a button before that could give its old width.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == asked && row->width() == asked.width(); }, 30000));
    }
    // The visible buttons in row order: the primary's title, "Show Text",
    // the third's label and "More".
    std::vector<std::string> buttons() const {
        // Uses isHidden(), which tells whether the row itself hid the button, whatever the state
        // of the window around it. The names of the second and third buttons do not come from
        // their texts, because those are empty in the compact layout.
        std::vector<std::string> shown;
        if (!row->primary()->isHidden()) shown.push_back(row->primary()->text().toStdString());
        if (!row->textButton()->isHidden()) shown.push_back("Show Text");
        if (!row->third()->isHidden()) shown.push_back(ReadingRowContent::label(row->content().thirdAction));
        if (!row->moreButton()->isHidden()) shown.push_back("More");
        return shown;
    }
    std::vector<std::string> maintenance() const {
        std::vector<std::string> titles;
        for (const auto& [title, action] : row->content().maintenance) titles.push_back(title);
        return titles;
    }
    // Drops the ids, for tests that care only about which actions came and in what order.
    std::vector<Action> actions() const {
        std::vector<Action> kinds;
        for (const auto& [id, action] : sent) kinds.push_back(action);
        return kinds;
    }
    std::string status() const { return row->status()->text().toStdString(); }
    // Reads the colour from the label's palette, so no pixels have to be compared.
    bool orange() const { return row->status()->palette().color(QPalette::WindowText) == QColor(0xd97a0b); }

    QSize asked;
};

TEST(ReadingRowView, EachStateShowsItsStatusProgressButtonsAndMoreMenu) {
    // The row shortens paths below the home folder to `~`, so the expected path has to be built
    // from the same HOME the process sees.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
    struct Case {
        std::string name;
        ReadingRowInput input;
        std::string status;
        bool orange;
        // The bar's value out of 1000; none while it is hidden.
        std::optional<int> progress;
        std::vector<std::string> buttons;
        std::vector<std::string> maintenance;
    };
    // The activity may be missing: a reading can be in the making before it has reported one. The
    // status then depends on the source, "Loading the page…" for a web page and "Preparing…" for a
    // selection.
    auto rendering = [](std::optional<Activity> activity,
                        ReadingSource source = ReadingSource::web("https://example.com/moby")) {
        ReadingRowInput input = inputOf(rowEntry(State::rendering, std::move(source)));
        input.activity = activity;
        return input;
    };
    // Takes the input by value, changes the copy and returns it, so that a case can be written as
    // one expression.
    auto with = [](ReadingRowInput input, auto change) {
        change(input);
        return input;
    };
    const std::vector<std::string> finishedMenu{"Show in File Manager", "Delete\u2026"};
    const std::vector<std::string> deleteOnly{"Delete\u2026"};
    // The bar counts the parts already made: (part − 1) / parts × 1000. Part 2 of 4 gives 250,
    // part 3 of 4 gives 500 and part 1 of 12 gives 0. A count of 0 must not be divided by and
    // gives 0; part 6 of 4 would be 1250 and stops at 1000. Joining shows the full bar.
    const std::vector<Case> cases{
        {"queued", inputOf(rowEntry(State::queued)), "Waiting \u2014 starts when the reading before it is made", false,
         std::nullopt, {"Stop"}, {}},
        {"a web page not loaded yet", rendering(std::nullopt), "Loading the page\u2026", false, std::nullopt, {"Stop"},
         {}},
        {"a file loading", rendering(Activity::loading(), ReadingSource::file("/home/ann/Moby Dick.pdf")),
         "Reading the file\u2026", false, std::nullopt, {"Stop"}, {}},
        {"a selection", rendering(std::nullopt, ReadingSource::selection(std::nullopt)), "Preparing\u2026", false,
         std::nullopt, {"Stop"}, {}},
        {"part 1 of 12", rendering(Activity::rendering(1, 12)), "Making \u00B7 part 1 of 12", false, 0, {"Stop"}, {}},
        {"part 1 of 0", rendering(Activity::rendering(1, 0)), "Making \u00B7 part 1 of 0", false, 0, {"Stop"}, {}},
        {"a part past the count", rendering(Activity::rendering(6, 4)), "Making \u00B7 part 6 of 4", false, 1000,
         {"Stop"}, {}},
        {"joining one part", rendering(Activity::joining(1)), "Joining 1 part into one file\u2026", false, 1000,
         {"Stop"}, {}},
        {"joining parts", rendering(Activity::joining(3)), "Joining 3 parts into one file\u2026", false, 1000,
         {"Stop"}, {}},
        {"playable", with(rendering(Activity::rendering(2, 4)), [](auto& input) { input.playable = true; }),
         "Making \u00B7 part 2 of 4 \u00B7 playable from the start", false, 250, {play, "Stop"}, {}},
        {"held by the player without a position",
         with(rendering(Activity::rendering(2, 4)), [](auto& input) { input.playback = heldBy(true); }),
         "Making \u00B7 part 2 of 4 \u00B7 playable from the start", false, 250, {pause, "Stop"}, {}},
        {"waiting for a part",
         with(rendering(Activity::rendering(3, 4)),
              [](auto& input) {
                  input.playback = playbackAt(40, 60);
                  // Waiting replaces the usual making text. As a position is known, the primary
                  // button is hidden and Stop is the one button left beside the playback line.
                  input.playback->waiting = true;
              }),
         "Waiting for part 3 of 4\u2026", false, 500, {"Stop"}, {}},
        {"finished", inputOf(finished(754, 5)), "example.com \u00B7 13 min \u00B7 5 chapters", false, std::nullopt,
         {play, "Show Text", "Share\u2026", "More"}, {"Show in File Manager", "Chapter Files\u2026", "Delete\u2026"}},
        {"one chapter, a voice, speed 1.0005",
         with(inputOf(finished(754, 1)),
              [](auto& input) {
                  input.entry.voiceName = "Samantha";
                  // So close to 1 that no speed is listed; 1.2 in the next case is. With a single
                  // chapter the menu also leaves out "Chapter Files…".
                  input.entry.speed = 1.0005;
              }),
         "example.com \u00B7 13 min \u00B7 1 chapter \u00B7 Samantha", false, std::nullopt,
         {play, "Show Text", "Share\u2026", "More"}, finishedMenu},
        {"speed 1.2 and a message",
         with(inputOf(finished(30, 0)),
              [](auto& input) {
                  // A finished reading can carry a message too, and it follows the details after a
                  // dash. Zero chapters are left out of the status, not written as "0 chapters".
                  input.entry.speed = 1.2;
                  input.entry.message = "Two pages had no text.";
              }),
         "example.com \u00B7 30 s \u00B7 " + ReadingSpeed::label(1.2) + " \u2014 Two pages had no text.", false,
         std::nullopt, {play, "Show Text", "Share\u2026", "More"}, finishedMenu},
        {"its file being checked",
         with(inputOf(finished(754, 5)), [](auto& input) { input.fileProblem = FileProblem::checking(); }),
         "example.com \u00B7 Checking its file\u2026", false, std::nullopt, {"More"}, deleteOnly},
        {"its file checked while it plays",
         with(inputOf(finished(754, 5)),
              [](auto& input) {
                  input.fileProblem = FileProblem::checking();
                  // The player already holds the reading, so its Play button stays while the file
                  // is checked. Show Text and Share are still withheld, as in the case before.
                  input.playback = heldBy(false);
              }),
         "example.com \u00B7 Checking its file\u2026", false, std::nullopt, {play, "More"}, deleteOnly},
        {"gone without an output",
         with(inputOf(finished(754, 5)), [](auto& input) { input.fileProblem = FileProblem::gone(); }),
         "example.com \u00B7 The file made for it is no longer at its place.", true, std::nullopt, {"More"},
         deleteOnly},
        {"gone from the home folder",
         with(inputOf(finished(754, 5)),
              [&](auto& input) {
                  input.fileProblem = FileProblem::gone();
                  // With an output the text names the place, and the home folder is cut to `~`.
                  // The case before has no output and speaks of "its place".
                  input.entry.output = home + "/Music/Moby Dick.m4a";
              }),
         "example.com \u00B7 The file made for it is no longer at ~/Music/Moby Dick.m4a.", true, std::nullopt,
         {"More"}, deleteOnly},
        {"unavailable",
         with(inputOf(finished(754, 5)),
              [](auto& input) { input.fileProblem = FileProblem::unavailable("the drive Books is not connected"); }),
         "example.com \u00B7 Unavailable \u2014 the drive Books is not connected.", true, std::nullopt, {"More"},
         deleteOnly},
        {"failed without a message", inputOf(rowEntry(State::failed)), "example.com \u00B7 The reading failed.", true,
         std::nullopt, {"Try Again", "More"}, deleteOnly},
        {"failed while it plays",
         with(inputOf(rowEntry(State::failed)),
              [](auto& input) {
                  input.entry.message = "The voice could not be loaded.";
                  // Being held by the player brings Pause in place of Try Again, though the
                  // reading failed. The error stays as the status.
                  input.playback = heldBy(true);
              }),
         "example.com \u00B7 The voice could not be loaded.", true, std::nullopt, {pause, "More"}, deleteOnly},
        {"stopped", inputOf(rowEntry(State::stopped)), "example.com \u00B7 Stopped", false, std::nullopt,
         {"Resume", "More"}, deleteOnly},
        {"stopped at a part with a message",
         with(inputOf(rowEntry(State::stopped)),
              [](auto& input) {
                  // Where the making stopped is told only if the entry has a part; the message
                  // follows as a sentence of its own.
                  input.entry.part = 3;
                  input.entry.parts = 10;
                  input.entry.message = "The computer went to sleep.";
              }),
         "example.com \u00B7 Stopped at part 3 of 10. The computer went to sleep.", false, std::nullopt,
         {"Resume", "More"}, deleteOnly},
        {"stopped while it plays",
         with(inputOf(rowEntry(State::stopped)), [](auto& input) { input.playback = heldBy(false); }),
         "example.com \u00B7 Stopped", false, std::nullopt, {play, "Resume", "More"}, deleteOnly},
    };
    // One row for every case, as the list reuses its rows.
    ShownRow shown;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        shown.row->show(test.input);
        EXPECT_EQ(shown.row->title()->text().toStdString(), "Moby Dick");
        EXPECT_EQ(shown.status(), test.status);
        EXPECT_EQ(shown.orange(), test.orange);
        // The bar has to be hidden where no value is expected. A reused row could otherwise keep
        // the bar of the case before.
        EXPECT_EQ(shown.row->progress()->isHidden(), !test.progress.has_value());
        if (test.progress) {
            EXPECT_EQ(shown.row->progress()->value(), *test.progress);
            ASSERT_TRUE(shown.row->content().progress.has_value());
            // The content holds a fraction and the bar a whole number out of 1000, so they may
            // differ by rounding, up to 0.5. The fraction is capped here because it may pass 1
            // when the part is past the count.
            EXPECT_NEAR(std::min(*shown.row->content().progress, 1.0) * 1000, *test.progress, 0.5);
        }
        EXPECT_EQ(shown.buttons(), test.buttons);
        EXPECT_EQ(shown.maintenance(), test.maintenance);
        // Being held by the player is not enough: without a current time there is no position to
        // draw, and the playback line stays hidden.
        const bool seekBar = test.input.playback && test.input.playback->current.has_value();
        EXPECT_EQ(shown.row->playbackLine()->isHidden(), !seekBar);
    }
}

TEST(ReadingRowView, ButtonsMenusAndTheSeekBarSendTheirActionsWithTheReadingsID) {
    ShownRow shown;
    // Nothing is sent before a reading is shown.
    shown.row->send(Action::play());
    EXPECT_TRUE(shown.sent.empty());
    EXPECT_EQ(shown.row->contextMenu(), nullptr) << "a row without buttons or items has no context menu";

    ReadingRowInput queued = inputOf(rowEntry(State::queued));
    shown.row->show(queued);
    // For a queued reading the primary button is Stop; for a finished one, below, the same button
    // plays. Its action follows the content shown last.
    QTest::mouseClick(shown.row->primary(), Qt::LeftButton);
    ASSERT_EQ(shown.sent.size(), 1U);
    EXPECT_EQ(shown.sent[0].first, queued.entry.id);
    EXPECT_EQ(shown.sent[0].second, Action::stop());

    ReadingRowInput done = inputOf(finished(754, 5));
    shown.row->show(done);
    shown.sent.clear();
    QTest::mouseClick(shown.row->primary(), Qt::LeftButton);
    QTest::mouseClick(shown.row->textButton(), Qt::LeftButton);
    QTest::mouseClick(shown.row->third(), Qt::LeftButton);
    std::unique_ptr<QMenu> more = shown.row->moreMenu();
    // Triggers the items without popping the menu up. Together with the three clicks above this
    // makes six actions, in the order compared below.
    for (QAction* item : more->actions()) item->trigger();
    EXPECT_EQ(shown.actions(), (std::vector<Action>{Action::play(), Action::showText(), Action::share(),
                                                    Action::reveal(), Action::chapterFiles(),
                                                    Action::deleteReading()}));
    for (const auto& [id, action] : shown.sent) EXPECT_EQ(id, done.entry.id);
    // The last menu has three items with the tags 0 to 2, so −1 and 3 lie just outside on either
    // side.
    shown.row->menuItemChosen(-1);
    shown.row->menuItemChosen(3);
    EXPECT_EQ(shown.sent.size(), 6U) << "a tag outside the last menu does nothing";

    // The More button pops its menu up under itself.
    QTest::mouseClick(shown.row->moreButton(), Qt::LeftButton);
    // The menu is looked for as the application's active popup, since the row does not hand out
    // the one it opens itself.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 30000));
    auto* popped = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_EQ(popped->actions().size(), 3);
    QPushButton* moreButton = shown.row->moreButton();
    // In screen coordinates, the menu's top must not lie above the button's lower edge.
    EXPECT_GE(popped->pos().y(), moreButton->mapToGlobal(QPoint(0, 0)).y() + moreButton->height());
    // Closed before the next clicks, because an open popup takes the mouse.
    popped->close();

    // Playing with a position: the transport plays and pauses, the seek bar seeks.
    done.playback = playbackAt(65, 754);
    // Made higher before the input is shown, to leave room for the playback line.
    shown.resize(720, 86);
    shown.row->show(done);
    shown.sent.clear();
    EXPECT_EQ(shown.row->transport()->text().toStdString(), pause);
    EXPECT_EQ(shown.row->seekBar()->elapsed()->text().toStdString(), "1:05");
    EXPECT_EQ(shown.row->seekBar()->total()->text().toStdString(), "12:34\u2026");
    QTest::mouseClick(shown.row->transport(), Qt::LeftButton);
    shown.row->seekBar()->arrow(true);
    // The transport sends play although the reading is playing: one action serves for both
    // directions, and the receiver decides. The arrow moves 15 seconds forward, from 65 to 80.
    EXPECT_EQ(shown.actions(), (std::vector<Action>{Action::play(), Action::seek(80)}));

    // No callback: nothing is sent, nothing breaks.
    shown.row->onAction = nullptr;
    QTest::mouseClick(shown.row->transport(), Qt::LeftButton);
    // The count stays at the two actions from before the callback was taken away.
    EXPECT_EQ(shown.sent.size(), 2U);
}

TEST(ReadingRowView, TheContextMenuStartsWithTheTransportAndShowsTheKeys) {
    ShownRow shown(720, 86);
    ReadingRowInput making = inputOf(rowEntry(State::rendering));
    making.activity = Activity::rendering(2, 4);
    making.playback = playbackAt(10, 30);
    shown.row->show(making);
    EXPECT_TRUE(shown.row->primary()->isHidden()) << "the transport plays and pauses instead";
    std::unique_ptr<QMenu> menu = shown.row->contextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> titles;
    for (QAction* item : menu->actions()) titles.push_back(item->isSeparator() ? "-" : item->text().toStdString());
    // No separator here: it stands between the buttons' items and the maintenance items, and a
    // reading in the making has none of the latter.
    EXPECT_EQ(titles, (std::vector<std::string>{pause, "Stop"}));
    // The actions stand in the same order as the titles, so an item's place leads to its action.
    EXPECT_EQ(shown.row->menuActions(), (std::vector<Action>{Action::play(), Action::stop()}));

    ReadingRowInput done = inputOf(finished(754, 2));
    // Paused but still with a position, so the transport stays in the menu and now reads Play.
    done.playback = playbackAt(10, 754, false);
    shown.row->show(done);
    menu = shown.row->contextMenu();
    ASSERT_NE(menu, nullptr);
    titles.clear();
    std::vector<QKeySequence> keys;
    for (QAction* item : menu->actions()) {
        titles.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        keys.push_back(item->shortcut());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{play, "Show Text", "Share\u2026", "-", "Show in File Manager",
                                                "Chapter Files\u2026", "Delete\u2026"}));
    // The separator takes index 3, which puts Share at 2 and Delete at 6. The lists of titles and
    // keys both count it.
    EXPECT_EQ(keys[2], QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_EQ(keys[6], QKeySequence(Qt::Key_Backspace));
    shown.sent.clear();
    // Triggers Share and Delete by their places in the menu, to show that the separator does not
    // shift the actions behind it.
    menu->actions()[2]->trigger();
    menu->actions()[6]->trigger();
    EXPECT_EQ(shown.actions(), (std::vector<Action>{Action::share(), Action::deleteReading()}));
    EXPECT_EQ(shown.row->moreButton()->toolTip().toStdString(),
              "Show in File Manager, Chapter Files\u2026, Delete\u2026");
}

TEST(ReadingRowView, BelowSixHundredPixelsTheRowTurnsCompact) {
    // The limit itself still belongs to the wide layout; anything less is compact.
    EXPECT_TRUE(ReadingRowView::isCompact(599.9));
    EXPECT_FALSE(ReadingRowView::isCompact(600));

    ShownRow shown(600);
    shown.row->show(inputOf(finished(754, 5)));
    // Kept as a copy from the wide layout, to measure the compact and the restored row against.
    // The columns are the primary, text and third buttons.
    const std::vector<int> widths = shown.row->columnWidths();
    ASSERT_EQ(widths.size(), 3U);
    EXPECT_FALSE(shown.row->compact());
    EXPECT_EQ(shown.row->textButton()->text().toStdString(), "Show Text");
    EXPECT_EQ(shown.row->third()->text().toStdString(), "Share\u2026");
    EXPECT_EQ(shown.row->textButton()->width(), widths[1]);
    EXPECT_EQ(shown.row->third()->width(), widths[2]);
    // The first column has to hold the longer title, Pause, even while the button reads Play.
    // Otherwise the columns would move whenever playing starts or stops.
    EXPECT_GE(widths[0], shown.row->primary()->fontMetrics().horizontalAdvance(QStringLiteral("\u275A\u275A Pause")));

    // One pixel less than before is enough to switch.
    shown.resize(599, 56);
    EXPECT_TRUE(shown.row->compact());
    EXPECT_TRUE(shown.row->textButton()->text().isEmpty());
    EXPECT_FALSE(shown.row->textButton()->icon().isNull());
    EXPECT_TRUE(shown.row->third()->text().isEmpty());
    EXPECT_FALSE(shown.row->third()->icon().isNull());
    EXPECT_LT(shown.row->textButton()->width(), widths[1]) << "the column widths are off";
    // The labels stay for assistive technology.
    EXPECT_EQ(shown.row->third()->accessibleName().toStdString(), "Share\u2026 \u2014 Moby Dick");
    // Hidden buttons give up their place.
    EXPECT_FALSE(shown.row->primary()->sizePolicy().retainSizeWhenHidden());

    // Going back must undo all of it: texts return, icons go, and hidden buttons keep their places
    // again.
    shown.resize(600, 56);
    EXPECT_FALSE(shown.row->compact());
    EXPECT_EQ(shown.row->textButton()->text().toStdString(), "Show Text");
    EXPECT_TRUE(shown.row->textButton()->icon().isNull());
    EXPECT_TRUE(shown.row->primary()->sizePolicy().retainSizeWhenHidden());

    // A queued row keeps its columns' places while the other buttons hide.
    shown.row->show(inputOf(rowEntry(State::queued)));
    // Stop is shorter than Pause, yet the button keeps the full column width, so the rows of a
    // list stay aligned.
    EXPECT_EQ(shown.row->primary()->width(), widths[0]);
}

TEST(ReadingRowView, ToolTipsAndAccessibilityNamesNameTheReading) {
    // Sizes are written in the default locale, so it is fixed here and put back at the end, to
    // keep it from later tests in the same process.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ShownRow shown(720, 86);
    ReadingRowInput done = inputOf(finished(754, 5));
    // Sizes count in powers of ten: 12,345,678 bytes read as 12.3 MB. Divided by 1,048,576 they
    // would read as 11.8.
    done.size = 12'345'678;
    done.playback = playbackAt(10, 754);
    shown.row->show(done);
    const std::string status = "example.com \u00B7 13 min \u00B7 5 chapters";
    // The source and the size stand on a line of their own above the full status, which may be cut
    // off in a narrow row.
    EXPECT_EQ(shown.row->status()->toolTip().toStdString(), "example.com \u00B7 12.3 MB\n" + status);
    EXPECT_EQ(shown.row->accessibleName().toStdString(), "Moby Dick, example.com, " + status);
    EXPECT_EQ(shown.row->transport()->accessibleName().toStdString(), pause + " \u2014 Moby Dick");
    EXPECT_EQ(shown.row->textButton()->accessibleName().toStdString(), "Show Text \u2014 Moby Dick");
    EXPECT_EQ(shown.row->third()->accessibleName().toStdString(), "Share\u2026 \u2014 Moby Dick");
    EXPECT_EQ(shown.row->moreButton()->accessibleName().toStdString(), "More actions \u2014 Moby Dick");
    EXPECT_EQ(shown.row->seekBar()->slider()->accessibleName().toStdString(), "Playback position \u2014 Moby Dick");

    // Without a size, the source's label alone; a reused row loses the old texts.
    ReadingRowInput stopped = inputOf(rowEntry(State::stopped));
    // Another title on the same row, so a name still saying "Moby Dick" would show that an old
    // text was kept.
    stopped.entry.title = "Notes";
    shown.row->show(stopped);
    EXPECT_EQ(shown.row->status()->toolTip().toStdString(), "example.com\nexample.com \u00B7 Stopped");
    EXPECT_EQ(shown.row->primary()->accessibleName().toStdString(), "Resume \u2014 Notes");
    EXPECT_EQ(shown.row->moreButton()->toolTip().toStdString(), "Delete\u2026");
    EXPECT_TRUE(shown.row->playbackLine()->isHidden());
    EXPECT_TRUE(shown.row->third()->isHidden());
    QLocale::setDefault(QLocale::c());
}

TEST(ReadingRowView, TheSelectedLookTurnsTheSeekTrackWhite) {
    ShownRow shown;
    SeekSlider* slider = shown.row->seekBar()->slider();
    // Read before the look changes, because the usual colour comes from the palette in use and the
    // row has to return to exactly that.
    const QColor usual = slider->palette().color(QPalette::Highlight);
    shown.row->setEmphasized(true);
    EXPECT_EQ(slider->palette().color(QPalette::Highlight), QColor(Qt::white));
    shown.row->setEmphasized(false);
    EXPECT_EQ(slider->palette().color(QPalette::Highlight), usual);
}

TEST(ReadingRowViewScreenshot, QueuedMakingDoneAndGoneLookAsStored) {
    apptests::testApplication();
    // Set before the widgets are made, so that they are built with the look the stored picture
    // has.
    apptests::useFixedLook();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ReadingRowInput making = inputOf(rowEntry(State::rendering));
    // Part 4 of 12 puts the bar at 3/12, or 250 of 1000, so a partly filled bar is in the picture.
    making.activity = Activity::rendering(4, 12);
    making.playable = true;
    ReadingRowInput gone = inputOf(finished(754, 5));
    gone.fileProblem = FileProblem::gone();
    const std::vector<ReadingRowInput> inputs{inputOf(rowEntry(State::queued)), making, inputOf(finished(754, 5)),
                                              gone};
    for (const ReadingRowInput& input : inputs) {
        auto* row = new ReadingRowView("reading");
        // Fixed, so that the four rows share the window without stretching.
        row->setFixedHeight(56);
        row->show(input);
        layout->addWidget(row);
    }
    // Four rows of 56 pixels make 224. The 4 has to follow the number of inputs, or the rows no
    // longer fill the window exactly and the picture changes.
    const QSize size(720, 4 * 56);
    window.resize(size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QGuiApplication::sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }, 30000));
    // Carries out layout and paint work still waiting, so the picture is not taken of a
    // half-arranged window.
    layout->activate();
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/reading-row-states.png.
    apptests::expectLooksAsStored(window.grab().toImage(), "reading-row-states");
    QLocale::setDefault(QLocale::c());
}

}  // namespace ReadingRowViewTests
}  // namespace auren
