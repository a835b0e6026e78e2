/*
 * Drives a shown turn list with synthetic mouse and key input and checks when its word editor
 * opens, widens, moves, saves or gives up its text field. An EditingList makes the application,
 * shows and activates the window, loads the content and only then turns word editing on. The
 * editor's callbacks append to three records: edits sent, edits kept aside and messages. A test
 * acts through click, type and key, then reads those records and range(), which puts the open edit
 * into a short text. SavingMeeting stands in for the plain fixture where saves must really change
 * the words, so that an open field can be followed through them.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/TurnList/WordEditRules.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenMeetingTests/Workspace/Review/WordSavingReview.hpp"
#include "Review/TurnList/TurnListFixture.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"
#include "WindowActivation.hpp"

namespace auren {
namespace TurnWordEditorTests {

using apptests::TurnListFixture;

// One edit the list sent.
struct Sent {
    std::vector<ReviewWord> words;
    std::string text;
    // Stays false for an edit in the kept list, because the keep callback passes no such flag.
    bool addTerm = false;
    // The content revision handed over with the edit, which tells the receiver which state of the
    // words the text was typed against.
    ReviewRevision seen;
};

// A turn list on screen in word-editing mode, with what its word editor
// reported.
struct EditingList {
    // Must stay the first member. Members are initialized in the order they are declared, and the
    // list below is a widget, which needs the application to exist. The comma expression runs both
    // calls and then yields true.
    bool applicationMade = (apptests::testApplication(), apptests::useFixedLook(), true);
    std::unique_ptr<TurnListView> list = std::make_unique<TurnListView>();
    std::vector<Sent> edits;
    // Text the editor gave up without sending. A test that expects a save checks edits, and one
    // that expects a rescue checks this.
    std::vector<Sent> kept;
    // An entry can be nullopt, since the callback takes an optional text, so back() is the last
    // report and not necessarily a visible message.
    std::vector<std::optional<std::string>> messages;

    // The callbacks are set before the first update, so whatever the editor reports from then on
    // is recorded. They capture this, so an EditingList has to stay where it was built and must
    // not be moved.
    explicit EditingList(const TurnListContent& content, int width = 700, int height = 500) {
        TurnWordEditor& editor = list->wordEditor();
        editor.onEditWords = [this](const std::vector<ReviewWord>& words, const std::string& text, bool addTerm,
                                    const ReviewRevision& seen) { edits.push_back({words, text, addTerm, seen}); };
        editor.onKeepWordEdit = [this](const std::vector<ReviewWord>& words, const std::string& text,
                                       const ReviewRevision& seen) { kept.push_back({words, text, false, seen}); };
        editor.onEditMessage = [this](const std::optional<std::string>& text) { messages.push_back(text); };
        // Keeps an X11 window manager from resizing or placing the window. It comes before show()
        // because changing window flags hides a widget that is already visible.
        list->setWindowFlag(Qt::X11BypassWindowManagerHint, true);
        list->resize(width, height);
        list->show();
        QGuiApplication::sync();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        // The window system may apply a resize later than the call. Waiting here keeps line
        // wrapping and word rectangles from being computed for another size.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->width() == width && list->height() == height; }));
        EXPECT_TRUE(apptests::activateWindow(*list)) << "the list's window never became the active one";
        list->update(content);
        list->setEditingWords(true);
        // Lets pending layout and focus events run before a test asks where a word lies.
        QCoreApplication::processEvents();
    }

    TurnWordEditor& editor() { return list->wordEditor(); }
    WordEditField& field() { return editor().field(); }
    TurnTableView& table() { return list->table(); }
    TurnTextView* text(int row) {
        // The cast gives null both when the row has no view and when its view is not a turn cell,
        // so callers get nullptr in either case.
        auto* cell = dynamic_cast<TurnCellView*>(table().viewForRow(row, false));
        return cell ? cell->bodyText() : nullptr;
    }
    // The word number counts through the whole row, across its turns, and does not restart at each
    // turn. The point is worked out at the time of the call, so it fits the layout of that moment.
    // The row must have a cell and the word must exist in it.
    QPoint wordPoint(int row, std::size_t word) {
        TurnTextView* view = text(row);
        EXPECT_NE(view, nullptr);
        const std::optional<QRectF> rect = view->rectOfWord(word);
        EXPECT_TRUE(rect);
        return view->mapTo(table().viewport(), rect->center().toPoint());
    }
    void click(int row, std::size_t word, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        clickAt(wordPoint(row, word), modifiers);
    }
    // A click at a viewport point, through whatever widget lies there.
    void clickAt(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* viewport = table().viewport();
        QWidget* target = viewport->childAt(point);
        // Only the field itself gets the event directly. A point over a cell or one of its
        // children goes to the viewport, where the table handles its presses. The position is then
        // mapped into the receiver's own coordinates.
        QWidget* receiver = target == &field() ? target : viewport;
        const QPoint at = receiver == viewport ? point : receiver->mapFrom(viewport, point);
        QTest::mouseClick(receiver, Qt::LeftButton, modifiers, at);
        QCoreApplication::processEvents();
    }
    // The open edit's range as "first-last", or "closed".
    std::string range() {
        const std::optional<WordEditTarget>& edit = editor().wordEdit();
        if (!edit) return "closed";
        // The row comes first: words 2 to 5 of row 0 give "0:2-5", and word 3 alone gives "0:3-3".
        return std::to_string(rowOfEdit()) + ":" + std::to_string(edit->first) + "-" + std::to_string(edit->last);
    }
    // Finds the row by paragraph id, so the answer stays right after an update has added or
    // removed rows. Gives -1 when nothing is open or the paragraph is no longer listed.
    int rowOfEdit() {
        const std::optional<WordEditTarget>& edit = editor().wordEdit();
        const std::vector<ReviewParagraph>& rows = list->paragraphs();
        for (std::size_t row = 0; edit && row < rows.size(); ++row) {
            if (rows[row].id() == edit->paragraphID) return static_cast<int>(row);
        }
        return -1;
    }
    void type(const QString& text) {
        // With everything selected, the first typed character replaces the old text, so the field
        // ends up holding exactly the given text.
        field().selectAll();
        QTest::keyClicks(&field(), text);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The field's edit ends when its window stops being the active one.
        EXPECT_TRUE(list->isActiveWindow()) << "another window took the activation before the key";
        QTest::keyClick(&field(), key, modifiers);
        QCoreApplication::processEvents();
    }
};

// The fixture's content with a words stamp of its own.
TurnListContent stamped(const TurnListFixture& meeting) {
    TurnListContent content = meeting.content();
    // The epoch and run id are distinctive so that a test can tell a stamp copied from the content
    // from a default one.
    content.wordsEpoch = 3;
    content.runID = "run-7";
    return content;
}

TEST(TurnWordEditor, AClickOpensTheFieldOverTheWordSelectedAndReturnSendsTheTypedTextOnce) {
    const TurnListFixture meeting;
    EditingList shown(stamped(meeting));
    shown.click(0, 3);
    ASSERT_EQ(shown.range(), "0:3-3");
    const ReviewWord word = meeting.words.at("T00")[3];
    EXPECT_TRUE(shown.field().isVisible());
    EXPECT_TRUE(shown.field().hasFocus());
    EXPECT_EQ(shown.field().text().toStdString(), word.shown);
    EXPECT_EQ(shown.field().selectedText(), shown.field().text()) << "the word is selected in full";
    EXPECT_EQ(shown.editor().fieldsOpened(), 1);

    shown.type("Kubernetes 1.29");
    shown.key(Qt::Key_Return);

    // A second save, for instance from the field losing focus as it closes, would make this 2.
    ASSERT_EQ(shown.edits.size(), 1u);
    EXPECT_EQ(shown.edits[0].words, std::vector<ReviewWord>{word});
    EXPECT_EQ(shown.edits[0].text, "Kubernetes 1.29");
    EXPECT_FALSE(shown.edits[0].addTerm);
    EXPECT_EQ(shown.edits[0].seen, (ReviewRevision{0, 3, "run-7"})) << "the stamp taken when the field opened";
    EXPECT_EQ(shown.range(), "closed");
    EXPECT_FALSE(shown.field().isVisible());
}

TEST(TurnWordEditor, TextUnchangedOrChangedOnlyInSpacingSendsNothing) {
    const TurnListFixture meeting;
    struct Case {
        std::string name;
        QString typed;
        // A function and not a key, because one of the ways to end the edit is a click in another
        // row.
        std::function<void(EditingList&)> end;
    };
    const std::vector<Case> cases{
        {"Return, unchanged", "", [](EditingList& s) { s.key(Qt::Key_Return); }},
        {"Return, spacing", "  the   Kubernetes ", [](EditingList& s) { s.key(Qt::Key_Return); }},
        {"Tab, spacing", " the Kubernetes", [](EditingList& s) { s.key(Qt::Key_Tab); }},
        {"a click elsewhere, spacing", "the  Kubernetes", [](EditingList& s) { s.click(1, 0); }},
    };
    for (const Case& c : cases) {
        EditingList shown(meeting.content());
        shown.click(0, 2);
        // Words 2 and 3 read "the Kubernetes". The typed cases hold the same two words with other
        // spacing, so they count as unchanged once runs of spaces are collapsed and the ends
        // trimmed.
        shown.click(0, 3, Qt::ShiftModifier);
        ASSERT_EQ(shown.range(), "0:2-3") << c.name;
        // An empty entry means nothing is typed and the field keeps the text it opened with.
        if (!c.typed.isEmpty()) shown.type(c.typed);
        c.end(shown);
        EXPECT_TRUE(shown.edits.empty()) << c.name;
        EXPECT_TRUE(shown.kept.empty()) << c.name;
    }
}

TEST(TurnWordEditor, TabAndShiftTabSaveAndMoveBetweenWordsAndRowsAndStopAtTheListsStart) {
    const TurnListFixture meeting;
    EditingList probe(meeting.content());
    // Counts the words of the whole row, over all its turns, so last is the number of the word
    // from which Tab has to leave the row.
    const std::size_t firstRowWords = probe.list->words(meeting.paragraphs[0]).size();
    const std::size_t last = firstRowWords - 1;
    struct Case {
        std::string name;
        int row;
        std::size_t word;
        Qt::KeyboardModifiers modifiers;
        std::string opened;
    };
    const std::vector<Case> cases{
        {"Tab to the next word", 0, 3, Qt::NoModifier, "0:4-4"},
        {"Tab on a row's last word", 0, last, Qt::NoModifier, "1:0-0"},
        {"Shift-Tab to the previous word", 0, 3, Qt::ShiftModifier, "0:2-2"},
        {"Shift-Tab on a row's first word", 1, 0, Qt::ShiftModifier, "0:" + std::to_string(last) + "-" +
                                                                            std::to_string(last)},
        {"Shift-Tab on the first row's first word", 0, 0, Qt::ShiftModifier, "closed"},
    };
    for (const Case& c : cases) {
        EditingList shown(meeting.content());
        shown.click(c.row, c.word);
        ASSERT_NE(shown.range(), "closed") << c.name;
        shown.type("changed");
        // Qt reports Shift-Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        shown.key(c.modifiers == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, c.modifiers);
        // Holds for the case that ends closed too: having no word to move to does not stop the
        // save.
        EXPECT_EQ(shown.edits.size(), 1u) << c.name << ": the field was saved";
        EXPECT_EQ(shown.range(), c.opened) << c.name;
        if (c.opened == "closed") {
            EXPECT_TRUE(shown.table().hasFocus()) << c.name << ": the focus stays in the list";
        } else {
            EXPECT_TRUE(shown.field().hasFocus()) << c.name;
        }
    }
    // Tab on the last row's last word just closes the field.
    EditingList shown(meeting.content());
    const int lastRow = static_cast<int>(meeting.paragraphs.size()) - 1;
    const std::size_t words = shown.list->words(meeting.paragraphs.back()).size();
    // Opens by row and word number, so no point on screen is needed for the last row. Both ends
    // are the same word, which makes a range of one.
    shown.editor().beginEditing(lastRow, words - 1, words - 1, false);
    ASSERT_EQ(shown.range(), std::to_string(lastRow) + ":" + std::to_string(words - 1) + "-" +
                                 std::to_string(words - 1));
    shown.key(Qt::Key_Tab);
    EXPECT_EQ(shown.range(), "closed");
    EXPECT_TRUE(shown.table().hasFocus());
}

TEST(TurnWordEditor, AltReturnAddsToTheWordListAndEscapeDropsTheTextLeavingTheTableFocused) {
    const TurnListFixture meeting;
    EditingList shown(meeting.content());
    shown.click(0, 3);
    shown.type("K8s");
    shown.key(Qt::Key_Return, Qt::AltModifier);
    ASSERT_EQ(shown.edits.size(), 1u);
    EXPECT_TRUE(shown.edits[0].addTerm);

    shown.click(0, 4);
    shown.type("dropped");
    shown.key(Qt::Key_Escape);
    // The one edit is still the Alt-Return save from above.
    EXPECT_EQ(shown.edits.size(), 1u) << "Escape sends nothing";
    EXPECT_EQ(shown.range(), "closed");
    EXPECT_TRUE(shown.table().hasFocus());
}

TEST(TurnWordEditor, AShiftClickWidensFromTheAnchorCarryingTheTypedText) {
    const TurnListFixture meeting;
    const std::vector<ReviewWord>& words = meeting.words.at("T00");
    {
        EditingList shown(meeting.content());
        shown.click(0, 2);
        shown.type("changed");
        shown.click(0, 5, Qt::ShiftModifier);
        EXPECT_EQ(shown.range(), "0:2-5");
        EXPECT_EQ(shown.field().text(), "changed") << "the changed text moves into the wider field";
        // "changed" has seven characters, so the caret stands at the end of the carried text.
        EXPECT_EQ(shown.field().cursorPosition(), 7);
        EXPECT_TRUE(shown.edits.empty());
        // The anchor is still word 2, the first one clicked, and not an end of the widened range.
        // From 2-5 the result is therefore 1-2 and not 1-5.
        shown.click(0, 1, Qt::ShiftModifier);
        EXPECT_EQ(shown.range(), "0:1-2") << "from the anchor the other way";
        shown.click(1, 0, Qt::ShiftModifier);
        EXPECT_EQ(shown.range(), "1:0-0") << "in another row a Shift-click opens a field of its own";
        ASSERT_EQ(shown.edits.size(), 1u) << "after saving the open one";
        EXPECT_EQ(shown.edits[0].text, "changed");
        // The save covers the range as it stood last, words 1 and 2, not the single word over
        // which the text was typed.
        EXPECT_EQ(shown.edits[0].words.size(), 2u);
    }
    {
        EditingList shown(meeting.content());
        shown.click(0, 2);
        shown.click(0, 5, Qt::ShiftModifier);
        // Nothing was typed, so the wider field shows the words of its new range, joined by single
        // spaces.
        EXPECT_EQ(shown.field().text().toStdString(),
                  words[2].shown + " " + words[3].shown + " " + words[4].shown + " " + words[5].shown);
    }
    {
        // The field over word 2 is at least 90 pixels wide and covers word
        // 3; a Shift-click there goes through the field to the table.
        EditingList shown(meeting.content());
        shown.click(0, 2);
        const QPoint over = shown.wordPoint(0, 3);
        // Checks the premise: if the field did not cover word 3, the click would reach the table
        // directly and the case would prove nothing.
        ASSERT_EQ(shown.table().viewport()->childAt(over), &shown.field());
        shown.clickAt(over, Qt::ShiftModifier);
        EXPECT_EQ(shown.range(), "0:2-3");
    }
}

TEST(TurnWordEditor, ADragAcrossATurnStopsAtTheAnchorsTurnAndAShiftClickOnNoWordSaves) {
    const TurnListFixture meeting;
    // Word numbers run on from one turn to the next, so this is also the number of the second
    // turn's first word. Were it 9, the drag would aim at word 10 and the range would have to end
    // at word 8.
    const std::size_t inFirstTurn = meeting.words.at("T00").size();
    {
        EditingList shown(meeting.content());
        QWidget* viewport = shown.table().viewport();
        // Both points are taken before the press, while no field is open and the layout is at
        // rest.
        const QPoint from = shown.wordPoint(0, 5);
        const QPoint to = shown.wordPoint(0, inFirstTurn + 1);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_EQ(shown.range(), "0:5-" + std::to_string(inFirstTurn - 1));
        ASSERT_FALSE(shown.messages.empty());
        EXPECT_EQ(shown.messages.back(), WordEditRules::oneTurnMessage);
    }
    {
        EditingList shown(meeting.content());
        shown.click(0, 2);
        shown.type("changed");
        // Right of the time column, below the last line of the row's text.
        const QRect rowRect = shown.table().rectOfRow(0);
        const QPoint nowhere(shown.table().viewport()->width() - 6, rowRect.bottom() - 2);
        // The point must lie outside the field, or the click would be delivered to the field and
        // not to the empty part of the row.
        ASSERT_EQ(shown.table().viewport()->childAt(nowhere) == &shown.field(), false);
        shown.clickAt(nowhere, Qt::ShiftModifier);
        ASSERT_EQ(shown.edits.size(), 1u) << "the widening ended by saving";
        EXPECT_EQ(shown.edits[0].text, "changed");
        EXPECT_EQ(shown.range(), "closed");
    }
}

TEST(TurnWordEditor, TheFieldSpansTheRestOfTheFirstLineOverTwoLinesAndIsAtLeast90Wide) {
    const TurnListFixture meeting;
    // The narrow window makes the first row wrap, which the search below depends on.
    EditingList shown(meeting.content(), 360, 400);
    TurnTextView* view = shown.text(0);
    ASSERT_NE(view, nullptr);
    // A word of a turn of the first row whose next word of that turn begins
    // the next line.
    std::size_t first = 0;
    // Zero means not found. It cannot be a real result, since the search starts at word 1 at the
    // earliest.
    std::size_t second = 0;
    std::size_t start = 0;
    for (const char* turn : {"T00", "T01", "T02"}) {
        const std::size_t end = start + meeting.words.at(turn).size();
        // Starting at the turn's second word keeps both words of a pair in the same turn. A range
        // cannot cross turns, so a line break between two turns would be of no use here.
        for (std::size_t i = start + 1; i < end && second == 0; ++i) {
            // The extra pixel keeps small differences in height within one line from passing for a
            // new line.
            if (view->rectOfWord(i)->top() > view->rectOfWord(i - 1)->top() + 1) second = i;
        }
        start = end;
    }
    ASSERT_GT(second, 0u) << "the row wraps inside a turn";
    first = second - 1;  // the last word of a line
    shown.click(0, first);
    shown.click(0, second, Qt::ShiftModifier);
    ASSERT_EQ(shown.range(), "0:" + std::to_string(first) + "-" + std::to_string(second));
    const QRectF word = *view->rectOfWord(first);
    const QRect frame = shown.field().geometry();
    // The field starts 4 pixels left of the word and ends 4 past the text view, hence the 8. In a
    // view 300 wide, a word at 100 gives 208, while a word at 250 gives 58 and so gets the minimum
    // of 90.
    EXPECT_NEAR(frame.width(), std::max(view->width() - word.left() + 8, 90.0), 1);
    // The 6 is 3 pixels above the word and 3 below, which agrees with the top edge checked further
    // down.
    EXPECT_NEAR(frame.height(), word.height() + 6, 1) << "one line high";
    const QPoint wordInViewport = view->mapTo(shown.table().viewport(), word.topLeft().toPoint());
    EXPECT_NEAR(frame.left(), wordInViewport.x() - 4, 1);
    EXPECT_NEAR(frame.top(), wordInViewport.y() - 3, 1);

    shown.key(Qt::Key_Escape);
    // "on" in "upgrade on Friday".
    shown.click(0, 5);
    ASSERT_EQ(shown.field().text(), "on");
    EXPECT_EQ(shown.field().width(), 90);
}

TEST(TurnWordEditor, ReopeningPutsTheTypedTextBackWithTheCaretInsideIt) {
    const TurnListFixture meeting;
    const std::vector<ReviewWord>& words = meeting.words.at("T00");
    struct Case {
        std::optional<int> caret;
        int placed;
    };
    // "fixed" has five characters, so a caret of 100 is held to 5 and one of -3 to 0, while 2 is
    // used as it is. Without a caret the end of the text is taken.
    for (const Case& c : {Case{100, 5}, Case{std::nullopt, 5}, Case{2, 2}, Case{-3, 0}}) {
        EditingList shown(meeting.content());
        const bool opened = shown.editor().reopen({.words = {words[2], words[3]},
                                                   .typed = "fixed",
                                                   .message = "Saving failed.",
                                                   .seen = ReviewRevision{},
                                                   .caret = c.caret});
        ASSERT_TRUE(opened);
        EXPECT_EQ(shown.range(), "0:2-3");
        EXPECT_EQ(shown.field().text(), "fixed");
        EXPECT_EQ(shown.field().cursorPosition(), c.placed);
        EXPECT_EQ(shown.messages.back(), "Saving failed.");
    }
    EditingList shown(meeting.content());
    EXPECT_FALSE(shown.editor().reopen({.words = {words[2]}, .typed = "x", .seen = ReviewRevision{0, 9, {}}}))
        << "another words epoch";
    // Words 2 and 4 leave out word 3, so they do not form the unbroken stretch that a range needs.
    EXPECT_FALSE(shown.editor().reopen({.words = {words[2], words[4]}, .typed = "x"})) << "the words differ";
}

// A meeting with one long turn whose words are saved for real, shown in a
// turn list.
struct SavingMeeting {
    // In T1 each word names its own position, so until the first save word 4 is "four", which
    // makes shifted ranges easy to read.
    testsupport::WordSavingReview review{std::vector<testsupport::SpokenTurn>{
        {.id = "T1", .start = 0, .end = 9, .speakerID = "S1", .words = "zero one two three four five six seven"},
        {.id = "T2", .start = 20, .end = 23, .speakerID = "S2", .words = "and then more"}}};
    apptests::TurnListRows rows;

    SavingMeeting() { review.open(); }

    // Builds the content afresh from what the session shows now. Call it again after each save,
    // since content taken earlier does not show the new words.
    TurnListContent content() {
        const ReviewShownTurns shown = review.session->shown();
        // The maps are filled per turn id, so without clearing them a turn no longer shown would
        // leave its old text and words behind.
        rows.texts.clear();
        rows.words.clear();
        for (const ProjectedTurn& turn : shown.shownTurns()) {
            rows.texts[turn.id] = shown.text(turn);
            rows.words[turn.id] = shown.words(turn);
        }
        rows.paragraphs = ReviewParagraphs::group(shown.shownTurns(), {}, {}, ReviewParagraphs::gapSeconds);
        TurnListContent content = rows.content();
        // The moves go in together with the epoch and run id of the same shown state, so the list
        // can relate an open field's older stamp to the new words.
        content.wordMoves = shown.shownWordMoves();
        content.wordsEpoch = shown.revision().wordsEpoch;
        content.runID = shown.revision().runID;
        return content;
    }
    // Replaces the words from first up to but not including end: save(1, 2, ...) rewrites word 1
    // alone. A failed check returns from this helper only, and the calling test carries on.
    void save(std::int64_t first, std::int64_t end, const std::string& text) {
        const auto op = review.edit("seg-T1", first, end, text);
        ASSERT_TRUE(op && review.settle(op));
        ASSERT_EQ(testsupport::WordSavingReview::errorOf(*op), std::nullopt);
    }
};

TEST(TurnWordEditor, AnOpenFieldFollowsItsWordsThroughSavesAndSetsTheTextAsideWhenTheyAreRewritten) {
    SavingMeeting meeting;
    EditingList shown(meeting.content());
    shown.click(0, 4);
    shown.click(0, 6, Qt::ShiftModifier);
    ASSERT_EQ(shown.range(), "0:4-6");
    shown.type("four 5 six");

    meeting.save(1, 2, "one and a");  // two words more before the field's
    shown.list->update(meeting.content());
    // One word became three, so what follows moved up by two and 4-6 turned into 6-8.
    EXPECT_EQ(shown.range(), "0:6-8");
    EXPECT_EQ(shown.field().text(), "four 5 six") << "the typed text is intact";
    EXPECT_EQ(shown.editor().wordEdit()->words.front().text, "four");
    // The stamp moves forward with the save the field has followed, so a later save of this text
    // would carry the current revision and not the one it opened with.
    EXPECT_EQ(shown.editor().wordEdit()->seen.moves, 1);
    TurnTextView* view = shown.text(0);
    ASSERT_NE(view, nullptr);
    const QPoint word = view->mapTo(shown.table().viewport(), view->rectOfWord(6)->topLeft().toPoint());
    EXPECT_NEAR(shown.field().x(), word.x() - 4, 1) << "the field moved over its words";

    // After the first save the row reads "zero one and a two three four five six seven", so word 7
    // is "five", inside the field's 6-8.
    meeting.save(7, 8, "FIVE");  // the field's middle word rewritten
    shown.list->update(meeting.content());
    EXPECT_EQ(shown.range(), "closed");
    ASSERT_EQ(shown.kept.size(), 1u) << "the typed text is kept aside";
    EXPECT_EQ(shown.kept[0].text, "four 5 six");
    EXPECT_EQ(shown.kept[0].words.size(), 3u);
    EXPECT_TRUE(shown.edits.empty());
}

TEST(TurnWordEditor, LeavingEditingModeOrLosingTheRowSetsTheChangedTextAside) {
    const TurnListFixture meeting;
    struct Case {
        std::string name;
        std::function<void(EditingList&)> change;
    };
    const std::vector<Case> cases{
        {"editing mode left", [](EditingList& s) { s.list->setEditingWords(false); }},
        {"the row gone",
         [&meeting](EditingList& s) {
             // The edited word is in row 0, so dropping the first paragraph takes away the very
             // row the field lies over.
             TurnListContent content = meeting.content();
             content.paragraphs.erase(content.paragraphs.begin());
             s.list->update(content);
         }},
        {"the review read-only",
         [&meeting](EditingList& s) {
             TurnListContent content = meeting.content();
             content.editable = false;
             s.list->update(content);
         }},
    };
    for (const Case& c : cases) {
        EditingList shown(meeting.content());
        shown.click(0, 3);
        shown.type("K8s");
        c.change(shown);
        EXPECT_EQ(shown.range(), "closed") << c.name;
        // Exactly one entry: closing the field must not set the same text aside twice.
        ASSERT_EQ(shown.kept.size(), 1u) << c.name;
        EXPECT_EQ(shown.kept[0].text, "K8s") << c.name;
        EXPECT_TRUE(shown.edits.empty()) << c.name;
    }
}

TEST(TurnWordEditor, ARefusalOpensNothingAndARefusedWideningKeepsTheFieldAsItWas) {
    const TurnListFixture meeting;
    const std::string refusal = "Those words are being saved.";
    {
        EditingList shown(meeting.content());
        // A returned text refuses the edit and is reported as the message, while nullopt allows
        // it.
        shown.editor().editRefusal = [&](const std::vector<ReviewWord>&) { return std::optional(refusal); };
        shown.click(0, 3);
        EXPECT_EQ(shown.range(), "closed");
        // Zero shows that the refusal came before the field opened, not that a field was opened
        // and closed again.
        EXPECT_EQ(shown.editor().fieldsOpened(), 0);
        EXPECT_EQ(shown.messages.back(), refusal);
    }
    {
        EditingList shown(meeting.content());
        shown.click(0, 2);
        shown.type("changed");
        // Selects "han" in "changed". A partial selection differs from both a full one and a bare
        // caret, so finding it again proves that it was put back.
        shown.field().setSelection(1, 3);
        shown.editor().editRefusal = [&](const std::vector<ReviewWord>& words) {
            // One word is allowed and more are refused, so the open field on word 2 stays valid
            // and only the widening to words 2-5 is turned down.
            return words.size() > 1 ? std::optional(refusal) : std::nullopt;
        };
        shown.click(0, 5, Qt::ShiftModifier);
        EXPECT_EQ(shown.range(), "0:2-2");
        EXPECT_EQ(shown.field().text(), "changed");
        EXPECT_TRUE(shown.field().hasFocus());
        EXPECT_EQ(shown.field().selectionStart(), 1) << "the selection before the press is back";
        EXPECT_EQ(shown.field().selectionLength(), 3);
        EXPECT_EQ(shown.messages.back(), refusal);
        EXPECT_TRUE(shown.edits.empty());
    }
}

TEST(TurnWordEditor, ANewWordsEpochClosesTheFieldQuotingWhatWasTyped) {
    const TurnListFixture meeting;
    EditingList shown(meeting.content());
    shown.click(0, 3);
    shown.type("  Kubernetes   cluster ");
    TurnListContent later = meeting.content();
    // Must differ from the epoch the field was opened under. The words themselves are unchanged,
    // so the epoch alone closes the field.
    later.wordsEpoch = 1;
    shown.list->update(later);
    EXPECT_EQ(shown.range(), "closed");
    ASSERT_FALSE(shown.messages.empty());
    // The quoted text has its spacing tidied: the ends are trimmed and the three spaces in the
    // middle become one.
    EXPECT_EQ(shown.messages.back(), std::string(WordEditRules::changedElsewhereMessage) +
                                         " What you typed: \u201CKubernetes cluster\u201D.");
    EXPECT_TRUE(shown.edits.empty());
    // Unlike a lost row or a rewritten word, a new epoch does not hand the text to the keep
    // callback, so the message is the one place where it is still reported.
    EXPECT_TRUE(shown.kept.empty());
}

TEST(TurnWordEditorScreenshot, TheFieldLooksAsStored) {
    // The stored picture: Tests/Fixtures/AurenApp/word-field.png.
    const TurnListFixture meeting;
    // Applies to the whole application and is not set back here. It is set before the field opens,
    // so the caret is steady from the start.
    QApplication::setCursorFlashTime(0);  // a caret that does not blink
    // The size is part of the stored picture: another width or height would move the wrapping and
    // the field.
    EditingList shown(meeting.content(), 640, 300);
    shown.click(0, 2);
    shown.click(0, 4, Qt::ShiftModifier);
    shown.type("the Kubernetes");
    QCoreApplication::processEvents();
    // grab() renders the list together with its child widgets, so the open field is in the image.
    apptests::expectLooksAsStored(shown.list->grab().toImage(), "word-field");
}

}  // namespace TurnWordEditorTests
}  // namespace auren
